// The bar under a tab's page: on an open book the book information button,
// the other-language and other-editions buttons and the section, chapter
// and verse pickers; in reading mode the colour modes; always the zoom.
// Everything reads the open-book page kind and follows its
// currentSectionChanged through bindings.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarnolix 1.0
import "../controls"

Rectangle {
    id: root
    objectName: "viewControl"

    property var tarnolix: Tarnolix
    property var tabStatus: null
    property bool bookInfoVisible: false
    property bool linkedBooksVisible: false

    signal bookInfoRequested()
    signal linkedBooksRequested()

    readonly property var openBookStatus: tabStatus && tabStatus.pageStatusType === UrlCreator.OpenBook
                                          ? tabStatus.pageStatus : null
    readonly property bool isBookOpen: openBookStatus !== null && openBookStatus.isBookOpen
    readonly property int anotherLanguage: isBookOpen ? openBookStatus.anotherBookLanguage : Constants.InvalidLanguage
    readonly property int archiBookCount: isBookOpen ? openBookStatus.archiBookCount : 0
    readonly property alias scaleControl: scale
    readonly property alias numberList: numberPopup

    enabled: isBookOpen || (tabStatus !== null && tabStatus.pageType === UrlCreator.GlossarySearch)
    color: Constants.blackText

    // Whole hundredths: sums of 0.1 drift past the zoom's limits.
    function steppedZoom(step) {
        return Math.round((Tarnolix.settings.zoomFactor + step) * 100) / 100
    }

    function openAnotherLanguage() {
        var model = tabStatus.newUrlCreator()
        model.queryType = UrlCreator.OpenBook
        model.language = tabStatus.pageLanguage
        model.catalogTab = openBookStatus.bookOfCatalog
        model.itemPath = tabStatus.itemPath
        if (model.findBookWithDifferentLanguage(anotherLanguage))
            tabStatus.tabItem.openUrl(model.url)
        else
            Tarnolix.showError(qsTr("Книга не найдена"))
        model.destroy()
    }

    // Read here: inside the list's entries "scale" is the entry's own
    // scale factor, not the zoom control.
    readonly property real numberEntryHeight: 1.5 * scale.implicitHeight

    // The list of one level's numbers above the bar, under the picker.
    function openNumbers(picker, buttonCenter, numbers, current, choose) {
        if (!numbers || numbers.length === 0)
            return
        numberPopup.choose = choose
        numberList.model = numbers
        var index = numbers.indexOf(current)
        if (index >= 0)
            numberList.currentIndex = index
        numberPopup.width = Math.floor(0.35 * scale.implicitWidth)
        numberPopup.height = numbers.length > 5 ? 165 * dp : numbers.length * numberEntryHeight
        var origin = picker.mapToItem(root, 0, 0)
        numberPopup.x = origin.x + Math.floor(buttonCenter - 0.3 * numberPopup.width)
        numberPopup.y = -numberPopup.height
        numberPopup.open()
        // From the first entry, scrolled only as far as the current one needs.
        numberList.forceLayout()
        numberList.positionViewAtBeginning()
        if (numberList.currentIndex >= 0)
            numberList.positionViewAtIndex(numberList.currentIndex, ListView.Contain)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12 * dp
        anchors.rightMargin: 12 * dp
        spacing: 16 * dp

        InfoButton {
            id: infoButton
            objectName: "bookInfoButton"
            visible: root.isBookOpen
            checkable: true
            checked: root.bookInfoVisible
            onClicked: {
                root.bookInfoRequested()
                checked = Qt.binding(function () { return root.bookInfoVisible })
            }
        }
        Item {
            objectName: "anotherLanguageSlot"
            visible: root.anotherLanguage !== Constants.InvalidLanguage
            // Keeps the widest width it needed, so the bar does not jump.
            property real widest: 0
            implicitWidth: widest
            implicitHeight: anotherLanguageButton.implicitHeight
            AnyLangBookButton {
                id: anotherLanguageButton
                objectName: "anotherLanguageButton"
                // Named only when there is one: no language is no name.
                text: root.anotherLanguage !== Constants.InvalidLanguage
                      ? Constants.convertLanguageToString(root.anotherLanguage).substring(0, 3) : ""
                onImplicitWidthChanged: parent.widest = Math.max(parent.widest, implicitWidth)
                Component.onCompleted: parent.widest = Math.max(parent.widest, implicitWidth)
                onClicked: root.openAnotherLanguage()
            }
        }
        LinkedBooksButton {
            objectName: "linkedBooksButton"
            visible: root.archiBookCount > 0 && root.isBookOpen && root.openBookStatus.numberCodePoem !== 0
            text: String(root.archiBookCount)
            checkable: true
            checked: root.linkedBooksVisible
            onClicked: {
                root.linkedBooksRequested()
                checked = Qt.binding(function () { return root.linkedBooksVisible })
            }
        }
        SectionSelection {
            id: sectionPicker
            objectName: "sectionPicker"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: 0
            name: qsTr("Раздел")
            hasPreviousSection: root.isBookOpen && root.openBookStatus.hasPreviouesSection
            hasNextSection: root.isBookOpen && root.openBookStatus.hasNextSection
            currentSection: root.isBookOpen ? root.openBookStatus.numberCodeSection : 0
            onPreviousClicked: root.openBookStatus.goToPreviousSection()
            onNextClicked: root.openBookStatus.goToNextSection()
            onPopupRequest: root.openNumbers(sectionPicker, buttonCenter, root.openBookStatus.getSectionNumbers(),
                                             currentSection, function (n) { root.openBookStatus.goToSection(n) })
        }
        SectionSelection {
            id: chapterPicker
            objectName: "chapterPicker"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: 0
            name: qsTr("Глава")
            hasPreviousSection: root.isBookOpen && root.openBookStatus.hasPreviouesChapter
            hasNextSection: root.isBookOpen && root.openBookStatus.hasNextChapter
            currentSection: root.isBookOpen ? root.openBookStatus.numberCodeChapter : 0
            onPreviousClicked: root.openBookStatus.goToPreviousChapter()
            onNextClicked: root.openBookStatus.goToNextChapter()
            onPopupRequest: root.openNumbers(chapterPicker, buttonCenter, root.openBookStatus.getChapterNumbers(),
                                             currentSection, function (n) { root.openBookStatus.goToChapter(n) })
        }
        SectionSelection {
            id: poemPicker
            objectName: "poemPicker"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: 0
            name: qsTr("Стих")
            includeChapterHeader: true
            hasPreviousSection: root.isBookOpen && root.openBookStatus.hasPreviouesPoem
            hasNextSection: root.isBookOpen && root.openBookStatus.hasNextPoem
            currentSection: root.isBookOpen ? root.openBookStatus.numberCodePoem : 0
            onPreviousClicked: root.openBookStatus.goToPreviousPoem()
            onNextClicked: root.openBookStatus.goToNextPoem()
            onPopupRequest: root.openNumbers(poemPicker, buttonCenter, root.openBookStatus.getPoemNumbers(),
                                             currentSection, function (n) { root.openBookStatus.goToPoem(n) })
        }
        Item { Layout.fillWidth: true }
        ColorModeControl {
            objectName: "colorModeControl"
            // Its label elides; the spare room stays with the spacer.
            Layout.fillWidth: false
            visible: Tarnolix.curTabBookMode
        }
        ScaleControl {
            id: scale
            objectName: "zoomControl"
            scale: Tarnolix.settings.zoomFactor
            onMinusClicked: root.tabStatus.tabItem.setZoomFactor(root.steppedZoom(-0.1))
            onPlusClicked: root.tabStatus.tabItem.setZoomFactor(root.steppedZoom(0.1))
        }
    }

    Popup {
        id: numberPopup
        objectName: "numberPopup"
        property var choose: null
        padding: 0
        background: Rectangle { color: Constants.lightGray }
        ListView {
            id: numberList
            objectName: "numberList"
            anchors.fill: parent
            clip: true
            highlightMoveDuration: 0
            highlight: Rectangle { color: Constants.colorActive }
            ScrollBar.vertical: ScrollBar {
                width: 6 * dp
                policy: numberList.contentHeight > numberList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            delegate: ItemDelegate {
                width: numberList.width
                height: root.numberEntryHeight
                hoverEnabled: true
                background: Rectangle {
                    color: index === numberList.currentIndex ? "transparent"
                                                             : parent.hovered ? Constants.colorHover : Constants.lightGray
                }
                contentItem: Text {
                    text: String(modelData)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Math.round(16 * dp)
                    color: Constants.lightBlack
                }
                onClicked: {
                    numberList.currentIndex = index
                    var choose = numberPopup.choose
                    numberPopup.close()
                    if (choose)
                        choose(modelData)
                }
            }
        }
    }
}
