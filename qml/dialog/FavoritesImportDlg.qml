// The folder to import a favorites file into. init(fileUrl) reads the file
// off the window's thread and opens the dialog once it is in (a file that
// cannot be read opens nothing; the reader is told why); "Импорт" imports it
// into the chosen folder, showing how far it has come, and closes only when
// everything was imported.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarnolix 1.0
import "../controls"
import "FavoriteDlg"

VDialog {
    id: dialog

    readonly property alias importer: importer
    readonly property alias folderTree: folderTree

    title: qsTr("Импорт избранного")
    minimumWidth: Math.max(540 * dp, Math.ceil(column.implicitWidth) + 2 * 80 * dp)
    minimumHeight: Math.ceil(column.implicitHeight) + 2 * 48 * dp
    maximumHeight: 860 * dp
    width: minimumWidth
    height: Math.max(minimumHeight, 500 * dp)

    function init(fileUrl) {
        return importer.loadFavorites(fileUrl)
    }

    function importFavorites() {
        if (importer.busy)
            return
        var target = folderTree.getSelectedFolderUuid()
        if (target === folderTree.notSelected) {
            Tarnolix.showInformation(qsTr("Не выбрана папка для избранного!"))
            return
        }
        importer.import(target)
    }

    FavoritesImporter {
        id: importer
        onLoaded: function (ok) {
            if (!ok) {
                console.error("loadFavorites failed")
                return
            }
            folderTree.init()
            dialog.open()
        }
        onImported: function (ok) {
            if (ok)
                dialog.accept()
        }
    }

    FocusScope {
        anchors.fill: parent
        focus: true

        Keys.onEscapePressed: {
            if (!importer.busy)
                dialog.reject()
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 80 * dp
            anchors.rightMargin: 80 * dp
            anchors.topMargin: 48 * dp
            anchors.bottomMargin: 48 * dp
            spacing: 0

            Text {
                objectName: "heading"
                Layout.fillWidth: true
                text: dialog.title
                font.pixelSize: Math.round(20 * dp)
                color: Constants.lightGray
                horizontalAlignment: Text.AlignHCenter
            }
            Item { implicitHeight: 28 * dp }
            Text {
                Layout.fillWidth: true
                text: qsTr("Выберите папку для импорта")
                font.pixelSize: Math.round(14 * dp)
                color: Constants.lightGray
                horizontalAlignment: Text.AlignHCenter
            }
            Item { implicitHeight: 14 * dp }
            FavoritesCatalogTree {
                id: folderTree
                objectName: "importFolderTree"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120 * dp
            }
            Item { implicitHeight: 28 * dp }
            // While the import runs: how far it has come, in place of nothing.
            Text {
                objectName: "importProgressText"
                Layout.fillWidth: true
                visible: importer.busy
                text: qsTr("Импорт: %1%").arg(importer.progressTotal > 0
                                              ? Math.floor(100 * importer.progress / importer.progressTotal) : 0)
                font.pixelSize: Math.round(14 * dp)
                color: Constants.lightGray
                horizontalAlignment: Text.AlignHCenter
            }
            // A gold bar on a dark track, tall enough that its first percent
            // shows on the dialog's grey.
            ProgressBar {
                id: progressBar
                objectName: "importProgress"
                Layout.fillWidth: true
                visible: importer.busy
                from: 0
                to: Math.max(importer.progressTotal, 1)
                value: importer.progress
                background: Rectangle {
                    implicitWidth: 200 * dp
                    implicitHeight: 8 * dp
                    radius: height / 2
                    color: Constants.blackBackground
                    border.width: dp
                    border.color: Constants.darkGray
                }
                contentItem: Item {
                    implicitWidth: 200 * dp
                    implicitHeight: 8 * dp
                    Rectangle {
                        objectName: "importProgressFill"
                        // Once anything is done, at least a round dot.
                        width: progressBar.visualPosition > 0
                               ? Math.max(height, progressBar.visualPosition * parent.width) : 0
                        height: parent.height
                        radius: height / 2
                        color: Constants.colorActive
                    }
                }
            }
            Item {
                visible: importer.busy
                implicitHeight: 14 * dp
            }
            Row {
                id: buttons
                Layout.alignment: Qt.AlignHCenter
                spacing: 12 * dp
                // The buttons have no colour of their own for being held:
                // the row fades while the import holds them.
                opacity: importer.busy ? 0.3 : 1

                GrayBlankButton {
                    objectName: "rejectButton"
                    enabled: !importer.busy
                    text: qsTr("Отмена")
                    onClicked: dialog.reject()
                }
                DarkGoldButton {
                    objectName: "importButton"
                    enabled: !importer.busy
                    text: qsTr("Импорт")
                    onClicked: dialog.importFavorites()
                }
            }
        }
    }
}
