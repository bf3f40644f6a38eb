// Exports favorites to a file: a collection (everything, or one folder, book
// or favorite of the favorites page) is counted, the question asks to go on,
// and its "Да" asks for the file to write. The dialog stays closed when the
// collection fails; the reader has been told why.
import QtQuick 2.15
import Qt.labs.platform 1.1 as Platform
import Tarnolix 1.0

QuestionDlg {
    id: dialog

    readonly property alias exporter: exporter

    title: qsTr("Экспорт избранного")
    text: qsTr("Экспорт избранного")
    btnAcceptText: qsTr("Да")
    btnRejectText: qsTr("Отмена")
    // The file is proposed once the file dialog shows: the widget dialog
    // that stands in for a native one takes no selection before.
    acceptHandler: function() {
        var fileDialog = fileDialogComponent.createObject(dialog)
        fileDialog.open()
        fileDialog.currentFile = fileDialog.folder + "/tarnolix-favourites.tlxf"
    }

    function totalLine() {
        return "\n" + qsTr("Всего элементов: %1.").arg(exporter.totalExportedElements)
    }

    function exportAll() {
        if (!exporter.exportAllFavorites())
            return
        message = qsTr("Вы хотите экспортировать всё избранное?") + totalLine()
        open()
    }

    // elementType: FavoriteFolder, Book or FavoriteItemId; elementId: the
    // folder uuid, book id or favorite uuid of the current favorites page.
    function exportElement(elementType, elementId) {
        var tab = Tarnolix.curTabStatus
        var page = tab ? tab.pageStatus : null
        if (!tab || !page || (tab.pageType !== UrlCreator.Favorites && tab.pageType !== UrlCreator.FavoritesSearch)) {
            console.error("ERROR 0xF6789147")
            return
        }
        var question
        switch (elementType) {
        case Constants.FavoriteFolder:
            if (!exporter.exportFavoriteFolder(elementId))
                return
            question = qsTr("Вы хотите экпортировать папку \"%1\"?").arg(page.getFavoriteFolderName(elementId))
                    + totalLine()
            break
        case Constants.Book:
            if (!exporter.exportFavoritesFromBook(elementId, tab.pageLanguage))
                return
            question = qsTr("Вы хотите экпортировать всё избранное из книги \"%1\"?")
                    .arg(page.getBookName(elementId, tab.pageLanguage)) + totalLine()
            break
        case Constants.FavoriteItemId:
            if (!exporter.exportFavorite(elementId))
                return
            question = qsTr("Вы хотите экспортировать избранное?")
            break
        default:
            console.error("ERROR 0x1876ACD2 " + elementType)
            return
        }
        message = question
        open()
    }

    FavoritesExporter {
        id: exporter
    }

    // Made for each choice and gone after it: a file dialog kept until the
    // main window goes is destroyed after its parent window, which crashes.
    Component {
        id: fileDialogComponent

        Platform.FileDialog {
            id: fileDialog
            objectName: "exportFileDialog"

            title: qsTr("Выберите файл для сохранения")
            fileMode: Platform.FileDialog.SaveFile
            nameFilters: [qsTr("Tarnolix избранное (*.tlxf)")]
            defaultSuffix: "tlxf"
            folder: Tarnolix.documentsFolder()

            onAccepted: {
                var chosen = file
                fileDialog.destroy()
                dialog.accept()
                exporter.doExport(chosen)
            }
            onRejected: {
                fileDialog.destroy()
                dialog.reject()
            }
        }
    }
}
