import QtQuick 2.15

LeftMenuButton {
    source: checked ? "FavoritesButtonSelected.svg" : "FavoritesButton.svg"
    accessibleName: qsTr("Избранное")
}
