// The folder to import a favorites file into. init(fileUrl) loads the file
// (false, with the reader told why, when it cannot be read); "Импорт" imports
// it into the chosen folder and closes only when everything was imported.
import QtQuick 2.15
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
        if (!importer.loadFavorites(fileUrl)) {
            console.error("loadFavorites failed")
            return false
        }
        folderTree.init()
        return true
    }

    function importFavorites() {
        var target = folderTree.getSelectedFolderUuid()
        if (target === folderTree.notSelected) {
            Tarnolix.showInformation(qsTr("Не выбрана папка для избранного!"))
            return
        }
        if (importer.import(target))
            accept()
    }

    FavoritesImporter {
        id: importer
    }

    FocusScope {
        anchors.fill: parent
        focus: true

        Keys.onEscapePressed: dialog.reject()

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
            Row {
                id: buttons
                Layout.alignment: Qt.AlignHCenter
                spacing: 12 * dp

                GrayBlankButton {
                    objectName: "rejectButton"
                    text: qsTr("Отмена")
                    onClicked: dialog.reject()
                }
                DarkGoldButton {
                    objectName: "importButton"
                    text: qsTr("Импорт")
                    onClicked: dialog.importFavorites()
                }
            }
        }
    }
}
