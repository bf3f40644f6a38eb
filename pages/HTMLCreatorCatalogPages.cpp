// The author page and the book cover page, and the book-list pieces they
// share with the search result blocks. Names from the library are escaped
// where they enter the page; descriptions are the library's own markup and
// pass the library-markup sanitizer.

#include "core/CatalogRecords.h"
#include "core/Exception.h"
#include "core/LibraryMarkup.h"
#include "core/TarnolixConstants.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "pages/HTMLCreator.h"
#include "urls/UrlCreatorImpl.h"

#include <QtDebug>

#include <functional>
#include <map>
#include <stdexcept>

using C = TarnolixConstants;

namespace {

// The page bodies below close each div they open, so the closing div here belongs to one that the
// frame written by getHtmlPage has to leave open.
const char kCatalogPageEnd[] = "</div>\n</body>\n</html>\n";
// Both the "hide" class on the rows and the presence of the expand buttons depend on this limit,
// so the two can't disagree.
constexpr int kVisibleBooks = 3;

// The text of `language` only; empty when missing.
QString textIn(const LanguageNames& texts, C::Language language)
{
    auto found = texts.find(language);
    return found != texts.end() ? found->second : QString();
}

// One line of a book list: the display name and one request per language.
struct AuthorBookGroup
{
    QString name;
    std::vector<std::pair<int, UrlCreatorImpl>> editions; // language, request
};

std::vector<HTMLCreator::EditionLink> editionLinks(const AuthorBookGroup& group)
{
    std::vector<HTMLCreator::EditionLink> links;
    links.reserve(group.editions.size());
    // linkTarget has escaped the address already, which is why appendBookGroupRow adds the href as
    // it is; escaping it twice would spoil an address that holds an ampersand.
    for (const auto& [language, request] : group.editions)
        links.push_back({language, HTMLCreator::linkTarget(request)});
    return links;
}

// The books of one list (authored or commented) grouped by book id,
// ascending; `counts` and `total` grow by the editions read.
std::vector<AuthorBookGroup> collectAuthorBooks(
    TarnolixDB& db, C::Language pageLanguage,
    const std::function<TarnolixDB::BookInfoList(C::Language)>& readBooks, std::map<int, int>& counts, int& total)
{
    // The nested maps sort by book id and then by language number, so neither the lines nor the
    // links within a line depend on the order the database answers in.
    std::map<int, std::map<int, std::shared_ptr<BookInfo>>> byBook;
    for (const C::Language language : languageList()) {
        const TarnolixDB::BookInfoList books = readBooks(language);
        // Skipping here keeps a language without books out of `counts`; the += below would
        // otherwise create a zero entry, and with it a line on the author page.
        if (books.empty())
            continue;
        // Per language, both lists add up, so the lines sum to the total.
        counts[language] += int(books.size());
        total += int(books.size());
        for (const auto& info : books) {
            if (info)
                byBook[info->bookId].emplace(int(language), info);
        }
    }

    std::vector<AuthorBookGroup> groups;
    groups.reserve(byBook.size());
    // An inner map comes into being only through the emplace above, so `editions` holds at least
    // one entry and begin() can be dereferenced below.
    for (const auto& [bookId, editions] : byBook) {
        AuthorBookGroup group;
        // Returns a pointer so that a missing edition (null) stays distinct from an edition whose
        // name is empty. The init-capture is there because a C++17 lambda can't capture a
        // structured binding directly.
        auto nameIn = [&editions = editions](int language) -> const QString* {
            auto found = editions.find(language);
            return found != editions.end() ? &found->second->name : nullptr;
        };
        // Page language first, then English, then the lowest language number. On a Russian page, a
        // book held in English and Sanskrit shows its English name.
        if (const QString* name = nameIn(pageLanguage))
            group.name = *name;
        else if (const QString* english = nameIn(C::English))
            group.name = *english;
        else
            group.name = editions.begin()->second->name;
        for (const auto& [language, info] : editions) {
            UrlCreatorImpl request;
            request.tryCreateCategoryPath(db, C::Language(language), bookId, C::Book);
            group.editions.emplace_back(language, std::move(request));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Whether an image is stored for a reference: with no image loaded yet the
// image request would fail, so the page shows none rather than a broken one.
bool imageStored(const std::function<void()>& read)
{
    // What is read is thrown away; only whether the read succeeds matters. DBNotFound alone means
    // "not stored": other failures go on to the caller instead of passing for a missing image.
    try {
        read();
        return true;
    } catch (const DBNotFound&) {
        return false;
    }
}

// The link to `url` asked as another kind (the read button, the images).
QString asKind(UrlCreatorImpl url, UrlCreator::QueryType kind)
{
    // `url` is a copy, so the caller's address keeps its own query type. The result is escaped and
    // ready for an attribute.
    url.setQueryType(kind);
    return HTMLCreator::linkTarget(url);
}

} // namespace

// `warning` carries the calling page's own code, so the log tells which page met the unknown
// language. A language added to the library needs a case here, or its links are labelled with
// `unknown`.
QString HTMLCreator::editionLabel(int language, const char* warning, const QString& unknown) const
{
    switch (language) {
    case C::English:
        return QStringLiteral("eng");
    case C::Russian:
        return m_russianAbbreviation;
    case C::Sanskrit:
        return QStringLiteral("san");
    default:
        qWarning("%s", warning);
        return unknown;
    }
}

// `name` is escaped here, but `rowClass` goes in raw and has to be a fixed class list, and each
// href must already be escaped by linkTarget.
void HTMLCreator::appendBookGroupRow(QString& out, const QString& rowClass, const QString& name,
                                     const std::vector<EditionLink>& links, const char* warning) const
{
    out += QLatin1String("<div class=\"");
    out += rowClass;
    out += QLatin1String("\">");
    out += name.toHtmlEscaped();
    out += m_separatorText;
    bool first = true;
    for (const EditionLink& link : links) {
        out += QLatin1String("<div>");
        // The bar goes in front of each link but the first: three editions give two bars.
        if (!first)
            out += QLatin1String("<span>&nbsp;|&nbsp;</span>");
        first = false;
        out += QLatin1String("<a href=\"");
        out += link.href;
        out += QLatin1String("\">");
        out += editionLabel(link.language, warning);
        out += QLatin1String("</a></div>");
    }
    out += QLatin1String("</div>");
}

// Both buttons are written at once, the collapse one with class "hide", to match a list that
// starts out collapsed. An empty `block` leaves the data-block attribute out.
void HTMLCreator::appendExpandButtons(QString& out, const QString& block) const
{
    // The block the buttons act on, for handlers that take it from there.
    const QString blockAttribute =
        block.isEmpty() ? QString() : QLatin1String(" data-block=\"") + block.toHtmlEscaped() + QLatin1Char('"');
    out += QLatin1String("<div><div><button type=\"button\" data-button-type=\"expand\" class=\"link\" "
                         "data-action=\"expand-books\"");
    out += blockAttribute;
    out += QLatin1String(">");
    out += tr("Смотреть весь список");
    out += QLatin1String("</button></div><div><button type=\"button\" data-button-type=\"collapse\" "
                         "class=\"link hide\" data-action=\"collapse-books\"");
    out += blockAttribute;
    out += QLatin1String(">");
    out += tr("Свернуть");
    out += QLatin1String("</button></div></div>");
}

// Returns plain text, which the callers escape. It has to stay callable without an object, since
// the `names` lambda in getBookCoverPage captures no `this`.
QString HTMLCreator::personName(const Person& person, C::Language language)
{
    return intMapValueOrDefault(person.spiritualName, language);
}

// Escaped because the result is placed inside a quoted href or src; callers must not escape it
// again.
QString HTMLCreator::linkTarget(const UrlCreatorImpl& address)
{
    return address.toString().toHtmlEscaped();
}

QByteArray HTMLCreator::getAuthorPage(const UrlCreatorImpl& url) const
{
    TarnolixDB& db = *currentDatabase();
    const C::Language language = url.language();
    const int personId = url.getAuthorId();
    const TarnolixDB::PersonPtr person = db.selectPerson(language, personId);

    QString photoUrl;
    if (!person->photo.isEmpty() && imageStored([&] { db.selectPersonPhoto(personId); }))
        photoUrl = asKind(url, UrlCreator::GetPersonPhoto);

    // Both calls below add to these two variables, so they have to finish before the statistics
    // are written. Two authored and one commented English edition give 3 on the English line; a
    // book in both lists counts in each.
    std::map<int, int> counts;
    int total = 0;
    const std::vector<AuthorBookGroup> authored = collectAuthorBooks(
        db, language, [&](C::Language l) { return db.selectBooksByAuthor(personId, l); }, counts, total);
    const std::vector<AuthorBookGroup> commented = collectAuthorBooks(
        db, language, [&](C::Language l) { return db.selectBooksByCommentator(personId, l); }, counts, total);

    // The map is built once, so it holds untranslated keys, and tr() is applied in the loop below
    // for each page. Calling tr() here would freeze the labels in the language of the first page
    // made.
    static const std::map<int, const char*> kCountLabels = {
        {C::English, QT_TR_NOOP("На английском:")},
        {C::Russian, QT_TR_NOOP("На русском:")},
        {C::Sanskrit, QT_TR_NOOP("На санскрите:")},
    };
    const auto countLine = [](QString& out, const QString& label, int count) {
        out += QLatin1String("<div class=\"author-statistics-one\">");
        out += label;
        out += QLatin1String(" <b>");
        out += QString::number(count);
        out += QLatin1String("</b></div>");
    };
    // The number in the title counts books, not editions: one book in English and Russian gives 1
    // here but adds 2 to the statistics. An empty list writes no heading at all.
    const auto section = [this](QString& out, const QString& title, const std::vector<AuthorBookGroup>& groups) {
        if (groups.empty())
            return;
        out += QLatin1String("<div class=\"author-section\"><h2 class=\"author-section-title\">");
        out += title;
        out += QLatin1String(" <span class=\"author-section-title-note\">(");
        out += QString::number(groups.size());
        out += QLatin1String(")</span></h2><div><div>");
        for (const AuthorBookGroup& group : groups)
            appendBookGroupRow(out, QStringLiteral("flex"), group.name, editionLinks(group),
                               "Language not supported(0x45856523)");
        out += QLatin1String("</div></div></div>");
    };

    QString body;
    body.reserve(8192 + int(authored.size() + commented.size()) * 256);
    body += QLatin1String("<div id=\"content\">\n<div class=\"page author\"><div class=\"author-top\">");
    if (!photoUrl.isEmpty()) {
        body += QLatin1String("<div><img class=\"author-image\" src=\"");
        body += photoUrl;
        body += QLatin1String("\"></div>");
    }
    body += QLatin1String("<div><h1 class=\"author-name\">");
    body += personName(*person, language).toHtmlEscaped();
    body += QLatin1String("</h1><div class=\"author-statistics\">");
    countLine(body, tr("Книги:"), total);
    for (const auto& [countLanguage, count] : counts) {
        auto label = kCountLabels.find(countLanguage);
        // An unknown language is still written with its count; leaving it out would make the lines
        // sum to less than the total.
        if (label == kCountLabels.end()) {
            qWarning("Language not supported(0x87259787)");
            countLine(body, tr("Неизвестный язык:"), count);
        } else {
            countLine(body, tr(label->second), count);
        }
    }
    body += QLatin1String("</div><div class=\"author-description\">");
    body += librarymarkup::sanitize(textIn(person->description, language));
    body += QLatin1String("</div></div></div>");
    section(body, tr("Книги"), authored);
    section(body, tr("Комментарии"), commented);
    body += QLatin1String("</div></div>\n");

    PageFrameOptions options;
    QByteArray out;
    getHtmlPage(out, options);
    out += body.toUtf8();
    out += kCatalogPageEnd;
    return out;
}

QByteArray HTMLCreator::getBookCoverPage(const UrlCreatorImpl& url) const
{
    const auto& items = url.itemPathItems();
    // empty() has to be tested before back(), which is undefined on an empty path. The failure is
    // a std::invalid_argument, so a handler for Exception alone doesn't see it.
    if (url.queryType() != UrlCreator::OpenBookCover || items.empty() || items.back().first != C::Book)
        throw std::invalid_argument("Invalid arguments(0x08963458)");

    TarnolixDB& db = *currentDatabase();
    const C::Language language = url.language();
    const int bookId = url.getBookId();
    // `base` supplies what the editions share (people, archive book, original name), `info` what
    // belongs to this language. A DBNotFound from either read isn't caught here and ends the page.
    const std::shared_ptr<BookBase> base = db.selectBookBase(bookId);
    const std::shared_ptr<BookInfo> info = db.selectBookInfo(bookId, language);

    // Authors in the book's order; the database returns them by id.
    std::vector<TarnolixDB::PersonPtr> authors;
    if (!base->authors.empty()) {
        const std::vector<TarnolixDB::PersonPtr> found = db.selectPersonsByIds(language, base->authors);
        // Walks the book's own ids: with authors {7, 3} and an answer of 3, 7 the result is 7, 3,
        // and person 7 is named under the title. Ids with no person in the answer drop out, so
        // `authors` holds no null.
        for (const int id : base->authors) {
            for (const auto& person : found) {
                if (person && person->id == id) {
                    authors.push_back(person);
                    break;
                }
            }
        }
    }
    std::vector<TarnolixDB::PersonPtr> commentators;
    if (!base->commentators.empty())
        commentators = db.selectPersonsByIds(language, base->commentators);

    // The other publications of the same work, each with its editions in
    // the order of the publication's languages.
    std::vector<AuthorBookGroup> related;
    if (base->archiBookId != 0) {
        for (const auto& publication : db.selectArchiBookBooks(base->archiBookId)) {
            if (!publication || publication->id == bookId)
                continue;
            AuthorBookGroup group;
            // A fallback: the loop replaces it with the edition's own name when it meets the page
            // language.
            group.name = publication->name;
            for (const C::Language editionLanguage : publication->languages) {
                std::shared_ptr<BookInfo> edition;
                try {
                    edition = db.selectBookInfo(publication->id, editionLanguage);
                } catch (const DBNotFound&) {
                    continue; // listed but not in this library
                }
                if (editionLanguage == language)
                    group.name = edition->name;
                UrlCreatorImpl request;
                request.tryCreateCategoryPath(db, editionLanguage, publication->id, C::Book);
                group.editions.emplace_back(int(editionLanguage), std::move(request));
            }
            // A publication with no readable edition has nothing to link to, so it neither counts
            // in the section title nor takes one of the visible rows.
            if (!group.editions.empty())
                related.push_back(std::move(group));
        }
    }

    QString body;
    body.reserve(16384 + int(related.size()) * 256);
    body += QLatin1String("<div id=\"content\">\n<div class=\"page cover-book\"><div class=\"cover-book-top\"><div>");
    // Either cover reference is enough to try, and the read then decides. The enclosing div is
    // written with or without an image.
    if ((!info->cover.isEmpty() || !base->cover.isEmpty())
        && imageStored([&] { db.selectBookCover(bookId, language, true); })) {
        body += QLatin1String("<img class=\"cover-book-image\" src=\"");
        body += asKind(url, UrlCreator::GetBookCover);
        body += QLatin1String("\">");
    }
    body += QLatin1String("</div><div><h1 class=\"book-name\">");
    body += info->name.toHtmlEscaped();
    body += QLatin1String("</h1><div class=\"book-original-name\">");
    body += base->name.toHtmlEscaped();
    body += QLatin1String("</div>");
    if (!authors.empty()) {
        body += QLatin1String("<div class=\"cover-book-author\">");
        body += personName(*authors.front(), language).toHtmlEscaped();
        body += QLatin1String("</div>");
    }
    body += QLatin1String("<div class=\"book-description\">");
    body += librarymarkup::sanitize(info->annotation);
    body += QLatin1String("</div>");
    body += QLatin1String("<a class=\"button cover-book-read-link\" href=\"");
    body += asKind(url, UrlCreator::OpenBook);
    body += QLatin1String("\">");
    body += tr("Читать");
    body += QLatin1String("</a></div></div>");

    if (!related.empty()) {
        body += QLatin1String("<div class=\"cover-book-section\"><h2 class=\"cover-book-section-title\">");
        body += tr("Связанные книги");
        body += QLatin1String("&nbsp;<span class=\"gray-text-color cover-book-section-title-ex-info\">(");
        body += QString::number(related.size());
        body += QLatin1String(")</span></h2><div>");
        int number = 0;
        for (const AuthorBookGroup& group : related) {
            // Raised before the test, so rows 1 to 3 are visible and row 4 is the first with
            // "hide". With three books or fewer nothing is hidden and the buttons below are left
            // out.
            ++number;
            appendBookGroupRow(body,
                               number > kVisibleBooks ? QStringLiteral("flex cover-book-book-item hide")
                                                      : QStringLiteral("flex cover-book-book-item"),
                               group.name, editionLinks(group), "Language not supported(0x57885246)");
        }
        body += QLatin1String("</div>");
        if (related.size() > std::size_t(kVisibleBooks))
            appendExpandButtons(body);
        body += QLatin1String("</div>");
    }

    // Both arguments go in raw, so a value taken from the library must be escaped by the caller;
    // `names` returns text that already is.
    const auto row = [&body](const QString& label, const QString& value) {
        body += QLatin1String("<tr><td>");
        body += label;
        body += QLatin1String("</td><td>");
        body += value;
        body += QLatin1String("</td></tr>");
    };
    const auto names = [language](const std::vector<TarnolixDB::PersonPtr>& persons) {
        QString text;
        for (const auto& person : persons) {
            if (!person)
                continue;
            text += personName(*person, language).toHtmlEscaped();
            text += QLatin1Char(' ');
        }
        return text;
    };
    body += QLatin1String("<div class=\"cover-book-section\"><h2 class=\"cover-book-section-title\">");
    body += tr("Выходные данные");
    body += QLatin1String("</h2><table class=\"cover-book-issue-data\"><tbody>");
    if (!info->name.isEmpty())
        row(tr("Название:"), info->name.toHtmlEscaped());
    if (!base->name.isEmpty())
        row(tr("Оригинальное название:"), base->name.toHtmlEscaped());
    if (!authors.empty())
        row(authors.size() == 1 ? tr("Автор:") : tr("Авторы:"), names(authors));
    if (!commentators.empty())
        row(commentators.size() == 1 ? tr("Комментатор:") : tr("Комментаторы:"), names(commentators));
    row(tr("Язык перевода:"), languageToStringTr(language));
    // Id 0 stands for no publisher and saves the read. A publisher without a name in the page
    // language gives a row with an empty value.
    if (info->publisherId != 0) {
        const std::shared_ptr<Publisher> publisher = db.selectPublisher(language, info->publisherId);
        row(tr("Издательство:"), textIn(publisher->names, language).toHtmlEscaped());
    }
    // Zero is taken as "no value", here and for the page and copy counts below, so the row is left
    // out instead of showing 0.
    if (info->publishingYear != 0)
        row(tr("Год издания:"), QString::number(info->publishingYear));
    if (!info->ISBN.isEmpty())
        row(tr("ISBN:"), info->ISBN.toHtmlEscaped());
    if (info->pagesCount != 0)
        row(tr("Количество страниц:"), QString::number(info->pagesCount));
    if (info->bookCopies != 0)
        row(tr("Тираж:"), QString::number(info->bookCopies));
    body += QLatin1String("</tbody></table></div></div></div>\n");

    PageFrameOptions options;
    // Has to be set before getHtmlPage, which takes the options when it writes the frame.
    options.scripts = {QByteArrayLiteral("coverbook.js")};
    QByteArray out;
    getHtmlPage(out, options);
    out += body.toUtf8();
    out += kCatalogPageEnd;
    return out;
}
