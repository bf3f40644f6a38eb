import QtQuick 2.15
import QtQuick.Controls 2.15
import QtWebEngine 1.10
import QtWebChannel 1.0
import Tarnolix 1.0
import "qrc:/"

// A tab of the program and, below it, a bare web view with a copy of
// the same document: a right click there asks the page for the selection's
// position itself and opens a plain menu of the context menu's entries, with
// no queue, no loader and no transition.
TarnolixWindow {
    id: root
    width: 1280
    height: 1000
    visible: false

    property alias tabs: tabs
    property alias plainMenu: plainMenu
    property alias bare: bare
    property bool canAddFavorite: false
    // When the engine's last context menu request reached the tab's view.
    property double requestArrival: 0

    Connections {
        target: tabs.currentTab ? tabs.currentTab.webView : null
        function onContextMenuRequested(request) { root.requestArrival = Date.now() }
    }

    function openPlainMenu() {
        bare.runJavaScript("getSelectionTextPosition()", function (result) {
            root.canAddFavorite = !!(result && result.startPosition && result.selectedText
                                     && result.selectedText.length < 50000)
            plainMenu.popup()
        })
    }

    TabControl {
        id: tabs
        width: parent.width
        height: 500
    }

    // Below the tab, the size of the tab's web view.
    WebEngineView {
        id: bare
        // The current tab's web view; null while there is none (a tab being
        // made or closed).
        readonly property Item tabView: tabs.currentTab ? tabs.currentTab.webView : null
        x: tabView ? tabView.mapToItem(null, 0, 0).x : 0
        y: 500
        width: tabView ? tabView.width : 0
        height: tabView ? tabView.height : 0
        zoomFactor: tabView ? tabView.zoomFactor : 1
        profile: WebEngineProfile { id: bareProfile; offTheRecord: true }
        webChannel: WebChannel { id: bareChannel }
        userScripts: bareScripts.item ? bareScripts.item.scripts : []
        onContextMenuRequested: {
            request.accepted = true
            root.openPlainMenu()
        }
        Component.onCompleted: {
            bareChannel.registerObjects({ "tabWebChannel": bareStatus.webChannel })
            bareStatus.setUpProfile(bareProfile)
        }
    }
    Loader {
        id: bareScripts
        source: "qrc:/TabItem/WebEngineScriptsQt5.qml"
    }
    TabStatus { id: bareStatus }

    Menu {
        id: plainMenu
        MenuItem { text: "Открыть в новой вкладке"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Назад"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Вперёд"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Отменить"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Повторить"; visible: false; height: visible ? implicitHeight : 0 }
        MenuSeparator { visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Вырезать"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Копировать" }
        MenuItem { text: "Копировать с источником" }
        MenuItem { text: "Вставить"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Выделить всё"; visible: false; height: visible ? implicitHeight : 0 }
        MenuSeparator { visible: root.canAddFavorite; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Добавить в избранное"; visible: root.canAddFavorite; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Экспорт всего избранного"; visible: false; height: visible ? implicitHeight : 0 }
        MenuItem { text: "Перевести онлайн" }
        MenuItem { text: "Убрать выделение" }
        MenuItem { text: "Сохранить страницу"; visible: false; height: visible ? implicitHeight : 0 }
    }

    Binding {
        target: Tarnolix
        property: "curTabStatus"
        value: tabs.currentTab ? tabs.currentTab.status : null
    }

    Component.onCompleted: {
        Tarnolix.mainWindowDPCalculate = root.dpCalculate
        Tarnolix.tabControl = tabs
        var tab = tabs.addTab()
        tab.status.openBasePage()
    }
}
