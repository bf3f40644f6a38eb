// The full-text results page and its blocks: the sort bar, the author,
// book-name and short-name matches and the result items. Names and titles
// from the library are escaped where they enter the page; texts that are
// the library's own markup pass the library-markup sanitizer.

#include "core/CatalogRecords.h"
#include "core/Exception.h"
#include "core/LibraryMarkup.h"
#include "core/TarnolixText.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/FTSearchRecords.h"
#include "searchpages/SRPage.h"
#include "urls/UrlCreatorImpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <algorithm>
#include <map>

using C = TarnolixConstants;

namespace {

// Written after the page has closed its own content block, so the div closed here is the container
// that getHtmlPage leaves open. It has to stay the last thing appended.
const char kResultsDocumentEnd[] = "</div>\n</body>\n</html>\n";
// Used twice in getAuthorMatchBlock: rows past this number are written hidden, and the expand
// buttons appear only when there are more groups than this. Both tests need the same value, or
// hidden rows could be left without a button.
constexpr int kVisibleAuthorBooks = 3;

// The address comes in by value, so the tab id is set on a copy and the address kept in the match
// stays as it was. Callers put the result straight into href attributes without escaping it again.
QString href(UrlCreatorImpl address, quint32 tabId)
{
    address.setTabId(int(tabId));
    return HTMLCreator::linkTarget(address);
}

// The tags of the library's markup go; line breaks stay.
QString plainParagraph(const BookPart& part, int kind)
{
    // Stays empty when the part has no entity of this kind. When there are several, each one
    // overwrites the text before it, so the last one wins.
    QString text;
    for (const auto& entity : part.entities) {
        if (entity && entity->kind == kind)
            text = entity->texts.join(QString());
    }
    // The tags are removed in place first and the sanitizer runs on what remains, so its output is
    // what callers get. They add that output to the page without further escaping.
    TarnolixText::removeHtmlTags(text, TarnolixText::htmlTagOpeners(), TarnolixText::htmlPlainTags());
    return librarymarkup::sanitize(text);
}

// A short-name block's element id: the matched section's code in hex, a
// token that needs no escaping in an attribute or a script string and is
// unique in the page (the search lists each section once).
QString shortNameMatchId(const tarnolix::ShortNameMatch& match)
{
    // A match without a section gives an empty code and so the bare prefix as id. The code "1.2"
    // has the UTF-8 bytes 31 2e 32 and gives shortNameMatch312e32.
    const QString code = match.section ? match.section->code : QString();
    return QStringLiteral("shortNameMatch") + QString::fromLatin1(code.toUtf8().toHex());
}

} // namespace

// Assembles the page from ready pieces: the frame, the sort bar built here, then the elements of
// `page`, whose bytes are appended as they are. A null `page` still gives a complete document with
// the sort bar and an empty content block.
QByteArray HTMLCreator::getFTSearchResultsPage(const UrlCreatorImpl& url, const std::shared_ptr<SRPage>& page) const
{
    UrlCreatorImpl address = url;
    // The cast gives null both when the address has no settings and when they are of another kind.
    // Either way the method throws before it has produced any output.
    const auto settings = std::dynamic_pointer_cast<const tarnolix::FTSearchSettings>(address.searchSettings());
    if (!settings)
        throw Exception("ERROR 0x77492350");
    // Read before the loop below starts changing the sort on `address`, so the comparison there is
    // with the sort of the request.
    const C::SearchSort current = settings->sort();

    PageFrameOptions options;
    options.reserveHint = 10240;
    options.contentInner = true;
    options.hideClasses = false;
    options.scripts = {QByteArrayLiteral("searchresults.js")};
    QByteArray out;
    getHtmlPage(out, options);

    out += "<div class=\"flex search-sort\">";
    out += tr("Сортировать по:").toUtf8();
    out += "&nbsp;";
    // Runs parallel to `sorts`: the index pairs a caption with its value. A new sort order needs
    // an entry at the same place in both arrays and a higher loop bound.
    const QString labels[] = {tr("релевантности"), tr("каталогу"), tr("совпадениям")};
    const C::SearchSort sorts[] = {C::ByRelevance, C::ByCatalog, C::ByMatch};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out += "&nbsp;|&nbsp;";
        // The same copy is reused on each pass. Only its sort changes, so the links repeat the
        // request in everything else.
        address.setSort(sorts[i]);
        // The active order is an anchor without href, so it can't be followed and is marked by
        // aria-current. Both branches leave the tag open, and the ">" after them closes it.
        if (sorts[i] == current) {
            out += "<a aria-current=\"true\"";
        } else {
            out += "<a href=\"";
            out += href(address, quint32(url.tabId())).toUtf8();
            out += "\" class=\"search-sort-no-active\"";
        }
        out += '>';
        out += labels[i].toUtf8();
        out += "</a>";
    }
    out += "</div>";

    out += "<div id=\"content\">\n";
    // The priority matches come before the ordinary items: authors first, then book names, then
    // short names.
    if (page) {
        for (auto& element : page->authorMatches())
            out += element.bytes();
        for (auto& element : page->bookNameMatches())
            out += element.bytes();
        for (auto& element : page->shortNameMatches())
            out += element.bytes();
        for (auto& element : page->items())
            out += element.bytes();
    }
    out += "</div>\n";
    out += kResultsDocumentEnd;
    return out;
}

QString HTMLCreator::getNothingFound() const
{
    return QStringLiteral("<h2 class=\"search-nothing-found\">") + tr("Ничего не найдено!") + QStringLiteral("</h2>");
}

// `path` and `body` enter the page as they are, so they must already be finished markup; the title
// and the link are escaped here. One anchor wraps the whole item, and HTML doesn't allow nested
// anchors, so neither of the two may contain a link.
QString HTMLCreator::getSearchItem(const SRElement& element, quint32 tabId) const
{
    // The item and its section must exist, because both are dereferenced. Only the book may be
    // missing, and then the title is empty.
    const std::shared_ptr<tarnolix::SRItem> item(element.item);
    const std::shared_ptr<tarnolix::SRSection> section = item->section();
    const std::shared_ptr<BookInfo> book = section->bookInfo();
    const QString url = item->update(int(tabId));

    QString out;
    out.reserve(element.body.size() + 2560);
    out += QLatin1String("<div id=\"");
    out += QString::number(item->id());
    out += QLatin1Char('"');
    // A hidden hit is still written in full under its id and differs only by the class, so it can
    // be shown later without rendering it again.
    if (element.hidden)
        out += QLatin1String(" class=\"hide\"");
    out += QLatin1String("><a href=\"");
    out += url.toHtmlEscaped();
    out += QLatin1String("\"><h2 class=\"search-item-title\">");
    out += book ? book->name.toHtmlEscaped() : QString();
    out += QLatin1String("</h2><div class=\"search-item-path\">");
    out += element.path;
    out += QLatin1String("</div><div class=\"search-item-body\">");
    out += element.body;
    out += QLatin1String("</div></a></div>");
    return out;
}

// Gathers the texts of the verse by language, writes them all with only the first one visible,
// adds a language button when there is a choice, and then lists the other books that hold the
// verse. Returns an empty string if there is no text at all, even when other books are known.
QString HTMLCreator::getShortNameMatch(const tarnolix::ShortNameMatch& match, quint32 tabId) const
{
    struct Variant
    {
        C::Language language;
        std::shared_ptr<BookPart> part;
    };
    // Holds only entries with a part, which is why the parts are dereferenced below without a
    // check. The match's own text goes in first and is therefore the visible one, in step with
    // data-current-index="0" on the button.
    std::vector<Variant> variants;
    if (match.part)
        variants.push_back({match.information ? match.information->language : C::InvalidLanguage, match.part});
    for (const auto& counterpart : match.counterparts) {
        if (counterpart.part)
            variants.push_back({counterpart.language, counterpart.part});
    }
    if (variants.empty())
        return {};

    // Gives the button caption that offers a language. Languages other than English and Russian
    // are logged and give an empty caption.
    const auto label = [this](C::Language language) {
        switch (language) {
        case C::English:
            return tr("Показать на английском языке");
        case C::Russian:
            return tr("Показать на русском языке");
        default:
            qWarning("HTMLCreator::getShortNameMatch: Unknown language");
            return QString();
        }
    };

    // Serves both as the element id of the block and as data-block on the button. The two must be
    // equal for the button's handler to find its block.
    const QString id = shortNameMatchId(match);
    QString out;
    out.reserve(50000);
    out += QLatin1String("<div class=\"search-priority-book-section priority-results\" id=\"");
    out += id;
    out += QLatin1String("\"><div class=\"match-title\"><a href=\"");
    out += href(match.address, tabId);
    out += QLatin1String("\">");
    out += match.section ? match.section->title.toHtmlEscaped() : QString();
    out += QLatin1String("</a></div><div class=\"short-name-match-content\">");

    for (std::size_t i = 0; i < variants.size(); ++i) {
        out += QLatin1String("<div class=\"short-name-match-content-inner");
        if (i > 0)
            out += QLatin1String(" hide");
        out += QLatin1String("\" data-language=\"");
        out += languageToString(variants[i].language);
        out += QLatin1String("\"><div class=\"short-name-match-content-left\">");
        // The left column takes the entity of kind 3 and the right one that of kind 5. A part that
        // lacks one of them leaves that column empty.
        out += plainParagraph(*variants[i].part, 3);
        out += QLatin1String("</div><div class=\"short-name-match-content-right\">");
        out += plainParagraph(*variants[i].part, 5);
        out += QLatin1String("</div></div>");
    }

    if (variants.size() >= 2) {
        // Each entry names the label of the language after it; the button's
        // handler reads them and the block id from its data attributes.
        QJsonArray entries;
        // With Russian at index 0 and English at index 1, entry 0 has the language Russian and the
        // English caption, entry 1 the reverse. The modulo wraps the last entry round to the
        // caption of the first.
        for (std::size_t i = 0; i < variants.size(); ++i)
            entries.append(QJsonObject{{QStringLiteral("text"), label(variants[(i + 1) % variants.size()].language)},
                                       {QStringLiteral("language"), languageToString(variants[i].language)}});
        out += QLatin1String("<button type=\"button\" class=\"link dashed switch-content-language-button\" "
                             "data-action=\"switch-language\" data-current-index=\"0\" data-block=\"");
        out += id;
        out += QLatin1String("\" data-variants=\"");
        // Compact JSON is full of double quotes, which would end the attribute. Escaped, they
        // become entities that the browser decodes again before a script reads the value.
        out += QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)).toHtmlEscaped();
        out += QLatin1String("\">");
        // Variant 0 is on show at the start, so the button offers variant 1. This is the same
        // caption as in entry 0 of the data.
        out += label(variants[variants.size() > 1 ? 1 : 0].language);
        out += QLatin1String("</button>");
    }
    out += QLatin1String("</div>");

    // Other publications that hold the verse, one line per book, its
    // languages in ascending order.
    struct OtherBook
    {
        QString name;
        std::map<int, UrlCreatorImpl> editions;
    };
    std::vector<OtherBook> others;
    // Maps a book id to its position in `others`. The vector keeps the order in which books first
    // appear, while the map finds a book again for its further languages.
    std::map<int, std::size_t> otherIndex;
    // The book's own id, needed to keep this publication out of the list below. The id of an
    // edition is found there with the same fallback, ending in 0.
    const int ownBookId = match.book ? match.book->id : (match.information ? match.information->bookId : 0);
    const C::Language pageLanguage = match.information ? match.information->language : C::InvalidLanguage;
    if (match.archiPages) {
        for (const ArchiBookEdition& edition : match.archiPages->editions) {
            const int bookId = edition.bookBase ? edition.bookBase->id : (edition.book ? edition.book->bookId : 0);
            // Drops every edition of the book on show, whatever its language, and editions without
            // a book record, since the name is read from that record.
            if (bookId == ownBookId || !edition.book)
                continue;
            // others.size() is the index the new entry gets from the push_back that follows, so
            // nothing may be added in between. For a known book, emplace changes nothing and `at`
            // gives its existing position.
            auto [at, added] = otherIndex.emplace(bookId, others.size());
            if (added)
                others.push_back({edition.book->name, {}});
            OtherBook& other = others[at->second];
            // The name of the first edition stands until one in the page language replaces it. If
            // the English edition comes before the Russian one on a Russian page, the row ends up
            // with the Russian name.
            if (edition.language == pageLanguage)
                other.name = edition.book->name;
            // One link per language: a second edition in the same language is ignored.
            other.editions.emplace(int(edition.language), edition.request);
        }
    }
    if (!others.empty()) {
        out += QLatin1String("<div class=\"short-name-match-translations\"><div class=\"short-name-match-translations-title\"><b>");
        out += tr("Этот стих в других книгах");
        out += QLatin1String("</b>&nbsp;<span class=\"gray-text-color\">(");
        // Counts books, not editions, so a book with two languages adds one.
        out += QString::number(others.size());
        out += QLatin1String(")</span></div><div><div>");
        for (const OtherBook& other : others) {
            out += QLatin1String("<div class=\"flex\">");
            out += other.name.toHtmlEscaped();
            out += m_separatorText;
            out += QLatin1String("<div>");
            bool first = true;
            for (const auto& [language, request] : other.editions) {
                if (!first)
                    out += QLatin1String(" | ");
                first = false;
                out += QLatin1String("<a href=\"");
                out += href(request, tabId);
                out += QLatin1String("\">");
                out += editionLabel(language, "Language not supported(0x78592787)", tr("Неизвестный язык"));
                out += QLatin1String("</a>");
            }
            out += QLatin1String("</div></div>");
        }
        out += QLatin1String("</div></div></div>");
    }
    out += QLatin1String("</div>");
    return out;
}

// Sorts the editions into groups and counts them before writing anything, because the figures
// stand above the book rows in the block. `element.match` must not be null.
QString HTMLCreator::getAuthorMatchBlock(const AuthorMatchElement& element, quint32 tabId) const
{
    // QT_TR_NOOP only marks the strings for translation. The lookup is done by tr() when a line is
    // written, so the static map doesn't freeze the texts in one language.
    static const std::map<int, const char*> kCountLabels = {
        {C::English, QT_TR_NOOP("На английском: ")},
        {C::Russian, QT_TR_NOOP("На русском: ")},
        {C::Sanskrit, QT_TR_NOOP("На санскрите: ")},
    };
    const tarnolix::AuthorMatch& match = *element.match;
    const int personId = match.person ? match.person->id : 0;
    const QString id = QStringLiteral("authorMatch") + QString::number(personId);

    // Editions per book in ascending language; counts per language.
    struct Group
    {
        QString name;
        // Points into the editions of the match, which stay in place while the block is being
        // built. The map's key order puts the links of a row in ascending language.
        std::map<int, const tarnolix::MatchedEdition*> editions;
    };
    std::vector<Group> groups;
    std::map<int, int> counts;
    int total = 0;
    for (const auto& book : match.books) {
        if (!book)
            continue;
        Group group;
        for (const tarnolix::MatchedEdition& edition : book->editions) {
            // A repeated language within one book is neither linked nor counted. Editions listed
            // as English, English, Russian add 2 to the total and 1 to each of the two languages.
            if (!group.editions.emplace(int(edition.language), &edition).second)
                continue;
            ++counts[int(edition.language)];
            ++total;
        }
        // Null means that the book has no edition in this language or that the edition has no
        // record, so the caller can go on to the next choice.
        const auto nameIn = [&](int language) -> const QString* {
            auto found = group.editions.find(language);
            return found != group.editions.end() && found->second->info ? &found->second->info->name : nullptr;
        };
        // The reader's language comes first, then English, then the first listed edition. If none
        // of them has a record, the name stays empty.
        if (const QString* name = nameIn(element.language))
            group.name = *name;
        else if (const QString* english = nameIn(C::English))
            group.name = *english;
        else if (!book->editions.empty() && book->editions.front().info)
            group.name = book->editions.front().info->name;
        groups.push_back(std::move(group));
    }

    QString out;
    out.reserve(int(groups.size()) * 256 + 50000);
    out += QLatin1String("<div class=\"priority-author priority-results\" id=\"");
    out += id;
    out += QLatin1String("\"><div class=\"match-title\"><a href=\"");
    out += href(match.address, tabId);
    out += QLatin1String("\">");
    if (match.person)
        out += personName(*match.person, element.language).toHtmlEscaped();
    out += QLatin1String("</a></div>");

    out += QLatin1String("<div class=\"author-stats\"><div class=\"author-stat\">");
    out += tr("Книги: ");
    out += QLatin1String("<b>");
    out += QString::number(total);
    out += QLatin1String("</b></div>");
    for (const auto& [language, count] : counts) {
        auto label = kCountLabels.find(language);
        // A language without a caption is logged and gets no line here, yet its editions remain in
        // the total above.
        if (label == kCountLabels.end()) {
            qWarning("Unknown language 0x54984561");
            continue;
        }
        out += QLatin1String("<div class=\"author-stat\">");
        out += tr(label->second);
        out += QLatin1String("<b>");
        out += QString::number(count);
        out += QLatin1String("</b></div>");
    }
    out += QLatin1String("</div>");

    out += QLatin1String("<div class=\"author-books\"><div><div>");
    int number = 0;
    for (const Group& group : groups) {
        // Counts from 1. With five groups, rows 4 and 5 are hidden and the buttons follow; with
        // three, neither happens.
        ++number;
        std::vector<EditionLink> links;
        for (const auto& [language, edition] : group.editions)
            links.push_back({language, href(edition->address, tabId)});
        appendBookGroupRow(out,
                           number > kVisibleAuthorBooks ? QStringLiteral("flex author-book-item hide")
                                                        : QStringLiteral("flex author-book-item"),
                           group.name, links, "Language not supported(0x59635587)");
    }
    out += QLatin1String("</div>");

    if (groups.size() > std::size_t(kVisibleAuthorBooks))
        appendExpandButtons(out, id);
    // Closes the two outer divs of the book list and then the block itself. The innermost div was
    // closed before the buttons, which keeps them out of the list of rows.
    out += QLatin1String("</div></div></div>");
    return out;
}

QString HTMLCreator::getBookNameMatchBlock(const BookNameMatchElement& element, quint32 tabId) const
{
    // Fixed markup that needs no escaping. The fill is currentColor, so the icon takes the text
    // colour of its surroundings.
    static const char kGlobeIcon[] =
        "<svg width=\"16\" height=\"16\" viewBox=\"-1 -1 18 18\" xmlns=\"http://www.w3.org/2000/svg\" "
        "class=\"book-info-icon\"><path fill=\"currentColor\" d=\"M8 0a8 8 0 1 0 0 16A8 8 0 0 0 8 0zm5.9 7h-2.9a12 "
        "12 0 0 0-1-4.6A6 6 0 0 1 13.9 7zM8 2c.8 1 1.7 2.8 1.9 5H6.1C6.3 4.8 7.2 3 8 2zM6 2.4A12 12 0 0 0 5 7H2.1A6 6 "
        "0 0 1 6 2.4zM2.1 9H5a12 12 0 0 0 1 4.6A6 6 0 0 1 2.1 9zM8 14c-.8-1-1.7-2.8-1.9-5h3.8C9.7 11.2 8.8 13 8 "
        "14zm2-.4A12 12 0 0 0 11 9h2.9a6 6 0 0 1-3.9 4.6z\"/></svg>";
    static const char kBookIcon[] =
        "<svg width=\"14\" height=\"16\" fill=\"none\" xmlns=\"http://www.w3.org/2000/svg\" class=\"book-info-icon\">"
        "<path stroke=\"currentColor\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
        "d=\"M1 13.5V2.5A1.5 1.5 0 0 1 2.5 1H13v11H2.5A1.5 1.5 0 0 0 1 13.5zm0 0A1.5 1.5 0 0 0 2.5 15H13v-3\"/></svg>";

    const tarnolix::BookNameMatch& match = *element.match;
    // Becomes part of the element id. The book record is preferred, then the edition's record, and
    // 0 stands in when both are missing.
    const int bookId = match.book ? match.book->id : (match.information ? match.information->bookId : 0);
    const C::Language language = match.information ? match.information->language : C::InvalidLanguage;

    QString out;
    out.reserve(5000);
    out += QLatin1String("<div id=\"bookNameMatch");
    out += QString::number(bookId);
    out += QLatin1String("\" class=\"priority-results\"><div class=\"match-title\"><a href=\"");
    out += href(match.address, tabId);
    out += QLatin1String("\">");
    if (match.information)
        out += match.information->name.toHtmlEscaped();
    out += QLatin1String("</a></div><div class=\"author\">");
    // Collected first and joined afterwards, so a missing person leaves no stray comma. The names
    // are escaped one by one before the join.
    QStringList authors;
    for (const auto& person : match.authors) {
        if (person)
            authors << personName(*person, language).toHtmlEscaped();
    }
    out += authors.join(QLatin1String(", "));
    out += QLatin1String("</div>");

    // The info line is left out altogether when it would have neither a language nor a count of
    // connections to show.
    if (!match.languages.empty() || match.otherPublications != 0) {
        out += QLatin1String("<div class=\"book-info\">");
        // Follows the order of the match. Unlike the author block, it neither sorts the editions
        // nor drops repeated languages.
        for (const tarnolix::MatchedEdition& edition : match.languages) {
            out += QLatin1String("<div class=\"book-info-item\">");
            out += QLatin1String(kGlobeIcon);
            out += QLatin1String("<a href=\"");
            out += href(edition.address, tabId);
            out += QLatin1String("\" class=\"book-info-link\">");
            switch (edition.language) {
            case C::English:
                out += tr("На английском");
                break;
            case C::Russian:
                out += tr("На русском");
                break;
            case C::Sanskrit:
                out += tr("На санскрите");
                break;
            default:
                qWarning("Language not supported(0x59639787)");
                break;
            }
            out += QLatin1String("</a></div>");
        }
        if (match.otherPublications != 0) {
            out += QLatin1String("<div class=\"book-info-item\">");
            out += QLatin1String(kBookIcon);
            out += tr("Связи:");
            out += QLatin1String("&nbsp;<b>");
            out += QString::number(match.otherPublications);
            out += QLatin1String("</b></div>");
        }
        out += QLatin1String("</div>");
    }
    out += QLatin1String("</div>");
    return out;
}
