// The sign-out question. Signing out closes the account's library; the
// downloaded books and the favorites stay on this computer. Favorites not yet
// synchronised are named each time the question shows.
import QtQuick 2.15
import Tarnolix 1.0

QuestionDlg {
    id: dialog

    text: qsTr("Выйти из аккаунта? Скачанные книги и избранное сохранятся.")
    btnRejectText: qsTr("Отмена")
    btnAcceptText: qsTr("Выйти")

    onVisibleChanged: {
        if (!visible)
            return
        var sync = Tarnolix.favoritesSyncMngr
        message = sync && sync.isNeedFavoritesSync()
                ? qsTr("Несинхронизированное избранное останется на этом устройстве и синхронизируется при следующем входе в тот же аккаунт.")
                : ""
    }

    onAccepted: {
        console.debug("Logout clicked")
        Tarnolix.logout()
    }
}
