// One number picker of the view control bar: "name:", a left arrow, the
// current number ("—" for 0) and a right arrow. The arrows step; a click on
// the number asks for the list of numbers (popupRequest with the button's
// centre within the picker).
import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarnolix 1.0
import "../controls"

Item {
    id: root

    property string name
    property bool hasPreviousSection: false
    property bool hasNextSection: false
    property int currentSection: 0
    // The verse picker: a chapter heading (0) keeps the arrows to its verses.
    property bool includeChapterHeader: false
    property real spacing: 6 * dp

    signal previousClicked()
    signal nextClicked()
    signal popupRequest(real buttonCenter)

    visible: currentSection !== 0 || (includeChapterHeader && (hasPreviousSection || hasNextSection))

    readonly property real partsWidth: label.implicitWidth + (left.visible ? left.implicitWidth : 0)
                                       + number.implicitWidth + (right.visible ? right.implicitWidth : 0)
    // Short of room, the three gaps shrink alike and the label takes the rest.
    readonly property real gap: width >= implicitWidth ? spacing
                                                       : Math.floor(Math.max(0, (width - partsWidth) / 3))
    implicitWidth: partsWidth + 3 * spacing
    implicitHeight: Math.max(label.implicitHeight, number.implicitHeight, left.implicitHeight)

    Text {
        id: label
        objectName: "name"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - (root.partsWidth - implicitWidth) - 3 * root.gap)
        text: root.name + ":"
        textFormat: Text.PlainText
        font.pixelSize: Math.round(16 * dp)
        color: Constants.grayText
        elide: Text.ElideRight
    }
    ArrowLeft {
        id: left
        objectName: "previousButton"
        x: label.x + label.width + root.gap
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasPreviousSection
        onClicked: root.previousClicked()
    }
    Button {
        id: number
        objectName: "numberButton"
        x: (left.visible ? left.x + left.width : label.x + label.width) + root.gap
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        flat: true
        focusPolicy: Qt.TabFocus
        background: null
        contentItem: Text {
            text: root.currentSection === 0 ? "—" : String(root.currentSection)
            font.pixelSize: Math.round(18 * dp)
            font.bold: true
            color: Constants.colorActive
        }
        onClicked: root.popupRequest(x + width / 2)
    }
    ArrowRight {
        id: right
        objectName: "nextButton"
        x: number.x + number.width + root.gap
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasNextSection
        onClicked: root.nextClicked()
    }
}
