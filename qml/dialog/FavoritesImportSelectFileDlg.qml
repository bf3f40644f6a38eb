// The first step of an import: explains it and asks for the favorites file.
// Accepted once a file is chosen (fileUrl); rejected otherwise.
import QtQuick 2.15
import Qt.labs.platform 1.1 as Platform
import Tarnolix 1.0

QuestionDlg {
    id: dialog

    property url fileUrl

    title: qsTr("Импорт избранного")
    text: qsTr("Импорт избранного")
    message: qsTr("Для импорта \"избранного\" другого пользователя выберите переданный вам файл")
    btnAcceptText: qsTr("Выбрать файл")
    btnRejectText: qsTr("Отмена")
    acceptHandler: function() { fileDialogComponent.createObject(dialog).open() }

    // Made for each choice and gone after it, as the export's.
    Component {
        id: fileDialogComponent

        Platform.FileDialog {
            id: fileDialog
            objectName: "importFileDialog"

            title: qsTr("Выберите файл")
            fileMode: Platform.FileDialog.OpenFile
            nameFilters: [qsTr("Tarnolix избранное (*.tlxf)")]
            folder: Tarnolix.documentsFolder()

            onAccepted: {
                dialog.fileUrl = file
                fileDialog.destroy()
                dialog.accept()
            }
            onRejected: {
                fileDialog.destroy()
                dialog.reject()
            }
        }
    }
}
