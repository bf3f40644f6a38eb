// Covers the window while a new program version completes its one-time
// update of the library. It has no buttons; the main window shows it again
// when it is closed.
import QtQuick 2.15
import QtQuick.Layouts 1.15
import Tarnolix 1.0
import "../controls"

VDialog {
    id: dialog

    // Nothing to close: the main window would show it again.
    closeOnEscape: false
    title: qsTr("Завершение обновления")
    fixedWidth: Math.min(400 * dp, screenAvailableWidth)
    fixedHeight: Math.min(Math.floor(fixedWidth / 2), screenAvailableHeight)

    ColumnLayout {
        anchors.fill: parent
        spacing: Math.floor(dialog.height * 0.05)

        Item { Layout.fillHeight: true }
        Text {
            objectName: "completingLabel"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Завершение обновления")
            color: Constants.white
            font.family: "PT Sans"
            font.pixelSize: Math.round(20 * dp)
        }
        LoaderGray {
            objectName: "busyIndicator"
            Layout.alignment: Qt.AlignHCenter
            running: true
        }
        Item { Layout.fillHeight: true }
    }
}
