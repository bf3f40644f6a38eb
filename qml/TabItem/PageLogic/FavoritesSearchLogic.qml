// The favorites text search page: the favorites page's logic over the
// search's page kind, which no change of favorites reloads.
import QtQuick 2.15
import Tarnolix 1.0

FavoritesLogic {
    status: FavoritesSearchPageStatus {}
}
