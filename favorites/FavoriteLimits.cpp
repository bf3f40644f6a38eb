/*
 * Checks the texts of folders and favorites against the caps in two ways. The error functions
 * build a translated message with the cap filled in for %1, while the overCap pair returns the
 * name of the first field that is too long.
 */
#include "favorites/FavoriteLimits.h"

#include <QCoreApplication>

namespace FavoriteLimits {

namespace {

QString limitText(const char* text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below; otherwise the lookup
    // finds no translation and returns the source text.
    return QCoreApplication::translate("FavoriteLimits", text);
}

// An absent text is within its cap, and so is one of exactly `cap` units.
bool longerThan(const std::optional<QString>& text, int cap)
{
    return text && text->size() > cap;
}

} // namespace

QString folderNameError(const QString& name)
{
    if (name.size() <= kMaxFolderNameLength)
        return {};
    return limitText(QT_TRANSLATE_NOOP("FavoriteLimits", "Название папки длиннее %1 знаков. Сократите его.")).arg(kMaxFolderNameLength);
}

QString favoriteTextsError(const QString& title, const QString& note)
{
    if (title.size() > kMaxTitleLength)
        return limitText(QT_TRANSLATE_NOOP("FavoriteLimits", "Заголовок избранного длиннее %1 знаков. Сократите его.")).arg(kMaxTitleLength);
    if (note.size() > kMaxNoteLength)
        return limitText(QT_TRANSLATE_NOOP("FavoriteLimits", "Заметка длиннее %1 знаков. Сократите её.")).arg(kMaxNoteLength);
    return {};
}

QString folderDepthError()
{
    return limitText(QT_TRANSLATE_NOOP("FavoriteLimits", "Папки вложены глубже %1 уровней: такие папки не принимаются.")).arg(kMaxFolderDepth);
}

const char* overCap(const FavoriteFolder& folder)
{
    return folder.name().size() > kMaxFolderNameLength ? "name" : nullptr;
}

const char* overCap(const Favorite& favorite)
{
    if (longerThan(favorite.title(), kMaxTitleLength))
        return "title";
    if (longerThan(favorite.note(), kMaxNoteLength))
        return "note";
    if (longerThan(favorite.favoriteText(), kMaxQuotedTextLength))
        return "favoriteText";
    return nullptr;
}

} // namespace FavoriteLimits
