// One colour mode's button: a circle 20 dp across, its halves in the two
// colours (one colour when the second is transparent), and under it, while
// checked, a bar in the active colour.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarnolix 1.0

AbstractButton {
    id: control

    property color firstColor: "#00000000"
    property color secondColor: "#00000000"

    // Checked only by its user's binding, so a click cannot unbind it.
    checkable: false
    focusPolicy: Qt.TabFocus
    leftPadding: 4 * dp
    rightPadding: 4 * dp
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    background: null

    contentItem: Item {
        implicitWidth: 20 * dp
        implicitHeight: 20 * dp + 10 * dp

        Item {
            id: circle
            width: 20 * dp
            height: 20 * dp
            anchors.horizontalCenter: parent.horizontalCenter
            clip: true
            Rectangle {
                width: parent.width
                height: parent.height
                radius: width / 2
                color: control.firstColor
            }
            // The right half over the left, clipped to its half.
            Item {
                x: parent.width / 2
                width: parent.width / 2
                height: parent.height
                clip: true
                visible: control.secondColor.a > 0
                Rectangle {
                    x: -parent.x
                    width: circle.width
                    height: circle.height
                    radius: width / 2
                    color: control.secondColor
                }
            }
        }
        Rectangle {
            objectName: "checkedBar"
            visible: control.checked
            anchors.top: circle.bottom
            anchors.topMargin: 4 * dp
            anchors.horizontalCenter: parent.horizontalCenter
            width: circle.width
            height: 6 * dp
            radius: dp
            color: Constants.colorActive
        }
    }
}
