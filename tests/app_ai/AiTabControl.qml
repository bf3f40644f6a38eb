// A tab control for the AI view's tests: tabs with a real tab state that
// record the addresses they are asked to open.
import QtQuick 2.15
import Tarnolix 1.0

Item {
    id: control

    property var presentationRequest: null
    property bool presentationBusy: false
    property var tabs: []
    property int currentIndex: -1
    readonly property QtObject currentTab: currentIndex >= 0 && currentIndex < tabs.length ? tabs[currentIndex] : null

    function addTab() {
        var tab = tabComponent.createObject(control)
        tabs = tabs.concat([tab])
        currentIndex = tabs.length - 1
        return tab
    }

    Component {
        id: tabComponent

        Item {
            id: tab

            property bool languageTransitionActive: false
            property bool selectBooksButtonChecked: false
            property var opened: []
            readonly property TabStatus status: TabStatus {
                tabItem: tab
                language: TarnolixConstants.Russian
                catalog: TarnolixConstants.RussianCatalog
                catalogLanguage: TarnolixConstants.Russian
            }

            function openUrl(url) { opened = opened.concat([String(url)]) }
            function selectBookCatalog(catalog, language) {}
            function selectSearchCatalog(catalog, language, resultType) {}
            function changeBookMode() {}
            function runScript(script) {}
        }
    }
}
