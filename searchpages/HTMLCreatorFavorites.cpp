// The favorites pages: the page with its header and two empty columns, and
// the items the favorites page kind hands to the page one at a time (a
// favorite, a folder, a book with favorites). Every text of the reader or
// the library is escaped where it enters the page; long texts are cut
// before they are escaped, so no entity is ever cut in half.

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/FavoritesSearchRecords.h"
#include "search/searchers/FavoritesSearchResults.h"

#include <QUuid>
#include <QtDebug>

using C = TarnolixConstants;

namespace {

// The div closed here is one that getHtmlPage leaves open; the body built in getFavoritesPage
// closes all of its own.
const char kFavoritesDocumentEnd[] = "</div>\n</body>\n</html>\n";
const char kMenuImage[] = "<img src=\"/resource/web/images/favorite-item-menu.svg\" width=\"16\" height=\"16\">";
constexpr int kTextLimit = 800;
constexpr int kNoteLimit = 150;

// Trimmed; past `limit` characters cut there, trimmed again and "..." added.
QString shortened(const QString& text, int limit)
{
    // Trimmed before measuring, so blanks around the text do not use up the limit.
    QString result = text.trimmed();
    // With a limit of 800, a text of 800 characters stays whole, while one of 801 is cut to 800
    // and then gets the dots, so the result can reach 803.
    if (result.size() > limit)
        result = result.left(limit).trimmed() + QStringLiteral("...");
    return result;
}

// The one form of a uuid in the page: element ids and data-uuid attributes both use it, so an
// element's id is its prefix plus the data-uuid of its menu button.
QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace

QString HTMLCreator::favoriteElementId(const QUuid& uuid)
{
    return QStringLiteral("favorite-") + uuidText(uuid);
}

QString HTMLCreator::favoriteFolderElementId(const QUuid& uuid)
{
    // The prefix differs from that of a favorite, so the two kinds of element cannot share an id.
    return QStringLiteral("favoriteFolder-") + uuidText(uuid);
}

// Returns HTML, not plain text: names are escaped here and a section's title contains a line break
// tag, so a caller must not escape it again. The last entry of the catalog path alone decides the
// title.
QString HTMLCreator::favoritesPageTitle(const tarnolix::FavoritesSearchSettings& settings) const
{
    QString title;
    const auto& catalog = settings.catalog();
    if (catalog && !catalog->path.empty()) {
        TarnolixDB& db = *currentDatabase();
        const C::Language language = settings.language();
        const HierarchyItem& last = catalog->path.back();
        switch (last.first) {
        // A failed lookup of a book or a section is not caught here and goes to the caller, unlike
        // that of a missing folder.
        case C::Book:
            title = db.selectBookInfo(last.second.toInt(), language)->name.toHtmlEscaped();
            break;
        case C::Section: {
            // The section comes with the id of its book, which the second lookup needs; the title
            // shows the book's name above the section's.
            const auto [section, bookId] = db.selectBookSection(last.second.toString(), language);
            // Both names go into one arg() call, which fills the places in a single pass. With
            // chained calls a book name containing "%2" would itself be filled in.
            title = QStringLiteral("%1<br>%2")
                        .arg(db.selectBookInfo(bookId, language)->name.toHtmlEscaped(),
                             section->name.toHtmlEscaped());
            break;
        }
        case C::FavoriteFolder: {
            const QUuid uuid(last.second.toString());
            // A malformed uuid parses to null; the database is then not asked and the general
            // title is used.
            if (!uuid.isNull()) {
                try {
                    title = db.selectFavoriteFolder(uuid)->name().toHtmlEscaped();
                } catch (const DBNotFound&) {
                    // A folder deleted since the address was made: the page
                    // of all favorites' title.
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // Reached without a catalog, with an empty path, for another kind of entry, for a deleted
    // folder and for an empty name.
    if (title.isEmpty())
        title = tr("Избранное").toHtmlEscaped();
    return title;
}

QByteArray HTMLCreator::getFavoritesPage(const tarnolix::FavoritesSearchSettings& settings) const
{
    const QString title = favoritesPageTitle(settings);
    PageFrameOptions options;
    options.reserveHint = 10240;
    options.contentInner = true;
    options.scripts = {QByteArrayLiteral("favorites.js")};
    QByteArray page;
    getHtmlPage(page, options);

    QString body;
    // The title goes in as it is because favoritesPageTitle has already escaped it.
    body += QStringLiteral("<div class=\"favorite-page-header\"><div class=\"favorite-page-title\">") + title
            + QStringLiteral("</div><div class=\"favorite-import-button-block\">");
    // Export is offered only when the settings carry no text; the import button is there either
    // way.
    if (!settings.text()) {
        body += QStringLiteral("<button type=\"button\" class=\"favorite-import-button\" "
                               "data-action=\"favorite-export\">"
                               "<img src=\"/resource/web/images/favorite-export-icon.svg\" width=\"16\" "
                               "height=\"16\">")
                + tr("Экспорт").toHtmlEscaped() + QStringLiteral("</button>");
    }
    body += QStringLiteral("<button type=\"button\" class=\"favorite-import-button\" "
                           "data-action=\"favorite-import\">"
                           "<img src=\"/resource/web/images/favorite-import-icon.svg\" width=\"16\" height=\"16\">")
            + tr("Импорт").toHtmlEscaped() + QStringLiteral("</button>");
    body += QStringLiteral("</div></div><div class=\"favorite-content\">"
                           "<div id=\"favorite-column-1\" class=\"favorite-column-left\"></div>"
                           "<div id=\"favorite-column-2\" class=\"favorite-column-right\"></div></div>");
    // The body is built as a QString and converted once, since the page itself is UTF-8 bytes.
    page += body.toUtf8();
    page += kFavoritesDocumentEnd;
    return page;
}

// A favorite whose place cannot be worked out still gets its element, with an error text instead
// of the path, so its menu button stays within the reader's reach. The exception is logged and
// does not reach the caller.
QString HTMLCreator::getFavoritesItem(tarnolix::FavoritesFoundFavorite& item, int tabId) const
{
    const Favorite& favorite = *item.favorite();
    const QString uuid = uuidText(favorite.uuid());
    QString url;
    QString place;
    if (!favorite.startSelectedPosition().sectionCode().isEmpty()) {
        try {
            // The address is assigned first: if readablePath then throws, the link keeps it and
            // only the path turns into the error text. If url() throws, the href stays empty.
            url = item.url(tabId);
            place = item.readablePath().toHtmlEscaped();
        } catch (const std::exception& e) {
            qWarning("HTMLCreator::getFavoritesItem: favorite(%s). error: %s",
                     qUtf8Printable(favorite.uuid().toString(QUuid::WithBraces)), e.what());
            place.clear();
        }
    } else {
        qDebug("HTMLCreator::getFavoritesItem: favorite(%s) section code is empty",
               qUtf8Printable(favorite.uuid().toString(QUuid::WithBraces)));
    }
    // Covers an empty section code, an exception and an empty path alike. The span is markup, so
    // place is inserted below without further escaping.
    if (place.isEmpty())
        place = QStringLiteral("<span class=\"favorite-error\">%1</span>").arg(tr("Повреждено").toHtmlEscaped());

    QString html;
    html.reserve(10000);
    html += QStringLiteral("<div id=\"") + favoriteElementId(favorite.uuid())
            + QStringLiteral("\" class=\"favorite-item\"><div class=\"favorite-item-ref-block\">");
    html += QStringLiteral("<a class=\"favorite-item-ref\" href=\"%1\">%2</a>")
                .arg(url.toHtmlEscaped(), item.title().toHtmlEscaped());
    // arg() applies to the literal alone, before the image and the closing tags are appended.
    html += QStringLiteral("<button type=\"button\" class=\"favorite-item-menu-button\" "
                           "data-action=\"favorite-item-menu\" data-uuid=\"%1\">")
                .arg(uuid)
            + QLatin1String(kMenuImage) + QStringLiteral("</button></div>");
    html += QStringLiteral("<div class=\"favorite-item-path-block\">"
                           "<img src=\"/resource/web/images/IconsBook.svg\" width=\"16\" height=\"16\">"
                           "<span class=\"favorite-item-path\">%1</span></div>")
                .arg(place);
    html += QStringLiteral("<div class=\"favorite-item-text-block\">%1</div>")
                .arg(shortened(item.favoriteText(), kTextLimit).toHtmlEscaped());
    const QString note = item.note();
    // Without a note the divider and the heading are left out as well.
    if (!note.isEmpty()) {
        html += QStringLiteral("<div class=\"favorite-item-divider\"></div><div class=\"favorite-item-note\">"
                               "<div class=\"favorite-item-note-title\">%1</div>"
                               "<div class=\"favorite-item-note-text\">%2</div></div>")
                    .arg(tr("Заметка").toHtmlEscaped(), shortened(note, kNoteLimit).toHtmlEscaped());
    }
    html += QStringLiteral("</div>");
    return html;
}

QString HTMLCreator::favoriteFolderItemHtml(tarnolix::FavoritesFoundFolder& folder, int tabId) const
{
    const QUuid& uuid = folder.folder()->uuid();
    QString html;
    // Only a starting capacity that saves regrowth while the parts are appended; a longer item
    // still fits.
    html.reserve(10000);
    html += QStringLiteral("<div id=\"") + favoriteFolderElementId(uuid)
            + QStringLiteral("\" class=\"favorite-item\"><div class=\"favorite-item-ref-block\">");
    html += QStringLiteral("<a class=\"favorite-item-name\" href=\"%1\">%2</a>")
                .arg(folder.url(tabId).toHtmlEscaped(), folder.folder()->name().toHtmlEscaped());
    html += QStringLiteral("<button type=\"button\" class=\"favorite-item-menu-button\" "
                           "data-action=\"favorite-folder-menu\" data-uuid=\"%1\">")
                .arg(uuidText(uuid))
            + QLatin1String(kMenuImage) + QStringLiteral("</button></div>");
    // The count both replaces %n and selects the plural form of a loaded translation.
    html += QStringLiteral("<div class=\"favorite-item-text-block\">%1</div></div>")
                .arg(tr("%n элемент", "", folder.itemsCount()).toHtmlEscaped());
    return html;
}

QString HTMLCreator::getFavoritesBookItem(tarnolix::FavoritesFoundBook& book, int tabId) const
{
    QString html;
    html.reserve(10000);
    // The extra inner div groups the link row with the author line. It is closed right after the
    // author, so the count below stands directly in the item.
    html += QStringLiteral("<div class=\"favorite-item\"><div><div class=\"favorite-item-ref-block\">");
    html += QStringLiteral("<a class=\"favorite-item-name\" href=\"%1\">%2</a>")
                .arg(book.url(tabId).toHtmlEscaped(), book.book()->name.toHtmlEscaped());
    // A book's element has no id of its own; the book is known to the page by the number on this
    // button.
    html += QStringLiteral("<button type=\"button\" class=\"favorite-item-menu-button\" "
                           "data-action=\"favorite-book-menu\" data-book-id=\"%1\">")
                .arg(QString::number(book.book()->bookId))
            + QLatin1String(kMenuImage) + QStringLiteral("</button></div>");
    html += QStringLiteral("<div class=\"favorite-item-text\">%1</div></div>")
                .arg(book.getAuthorSpiritalName().toHtmlEscaped());
    // This source text differs from the one used for folders, so translations need an entry for
    // each.
    html += QStringLiteral("<div class=\"favorite-item-text-block\">%1</div></div>")
                .arg(tr("%n элемента", "", book.favoritesCount()).toHtmlEscaped());
    return html;
}
