// The word-by-word and glossary results pages. Both are complete when
// served: the page kind hides hits by element id and the pages' scripts
// tidy groups and separators afterwards. Every text of the library but the
// glossary articles (the library's own markup, sanitized) is escaped where
// it enters the page; the request URL, which carries the reader's query, too.

#include "core/BookRecords.h"
#include "core/Exception.h"
#include "core/Glossary.h"
#include "core/LibraryMarkup.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/GlossarySearchResults.h"
#include "search/searchers/HiddenSearchResults.h"
#include "search/searchers/WBWSearchRecords.h"
#include "urls/UrlCreatorImpl.h"

#include <QUrl>
#include <QtDebug>

#include <unordered_map>

using C = TarnolixConstants;

namespace {

// Both pages write this last, on each of their ways out, after closing their own content block.
// The div here ends the container that getHtmlPage leaves open.
const char kWordPagesDocumentEnd[] = "</div>\n</body>\n</html>\n";

// toHtmlEscaped also covers the double quote, so the result fits element text as well as a
// double-quoted attribute.
QByteArray escapedUtf8(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The section links of one results page, as UrlCreatorImpl's section result
// path makes them, with the reads shared: a book's path (its catalogue
// place) is read once, a section's chain comes from its record and its
// ancestors' codes, each read once; each hit adds its own SRItemId.
class WBWLinkBuilder
{
public:
    // Language, results id and tab id are fixed for the life of the builder because they go into
    // the cached addresses. The database is held by reference and must outlive the builder.
    WBWLinkBuilder(TarnolixDB& db, C::Language language, int resultsId, quint32 tabId)
        : m_db(db)
        , m_language(language)
        , m_resultsId(resultsId)
        , m_tabId(int(tabId))
    {
    }

    // The escaped link of `item` and its text: the short name, "&nbsp;"
    // and the section's number.
    void append(QByteArray& out, const tarnolix::SRItem& item)
    {
        const std::shared_ptr<tarnolix::SRSection> section = item.section();
        const Section& known = sectionOf(*section);
        // A copy, so that the item id added below belongs to this link alone. Changing the cached
        // address would pile up the ids of earlier hits in later links.
        UrlCreatorImpl address = known.address;
        UrlCreatorImpl::ItemPathItems path = address.itemPathItems();
        path.emplace_back(C::SRItemId, int(item.id()));
        address.setItemPathItems(std::move(path));
        out += "<a href=\"";
        out += HTMLCreator::linkTarget(address).toUtf8();
        out += "\">";
        out += known.text;
        out += "</a>";
    }

private:
    // What the sections of one book have in common: the start of their path, the catalogue tab and
    // the short name, already escaped.
    struct Book
    {
        UrlCreatorImpl::ItemPathItems path;
        C::CatalogTab tab = C::InvalidCatalogTab;
        QByteArray shortName;
    };
    // Everything about a link but the hit's own id, with its text already escaped. append() writes
    // the text out as it is.
    struct Section
    {
        UrlCreatorImpl address;
        QByteArray text;
    };

    // The returned reference stays good while more books are added, because an unordered_map
    // doesn't move its elements when it grows. The same holds for parentOf and sectionOf.
    const Book& bookOf(tarnolix::SRSection& section)
    {
        const std::shared_ptr<tarnolix::SRBook> owner = section.book();
        auto found = m_books.find(owner->bookId());
        if (found != m_books.end())
            return found->second;
        // The book's place in the categories, else under its letter.
        UrlCreatorImpl place;
        place.tryCreateCategoryPath(m_db, m_language, int(owner->bookId()), C::Book);
        Book book;
        book.path = place.itemPathItems();
        book.tab = place.catalogTab();
        // Without a book record the short name is empty, and the link text then consists of the
        // separator and the section number.
        const std::shared_ptr<BookInfo> info = owner->bookInfo();
        book.shortName = escapedUtf8(info ? info->shortName : QString());
        return m_books.emplace(owner->bookId(), std::move(book)).first->second;
    }

    // Gives the code of the parent section, from the database the first time and from the map
    // after that. An empty answer is cached too; it means there is no parent and ends the walk in
    // sectionOf.
    const QString& parentOf(const QString& code)
    {
        auto found = m_parents.find(code);
        if (found == m_parents.end())
            found = m_parents.emplace(code, m_db.selectParentSection(code, m_language)).first;
        return found->second;
    }

    Section& sectionOf(tarnolix::SRSection& section)
    {
        // The key is the address of the section object, so hits that share the object share the
        // link. The search results must therefore stay alive as long as the builder is in use.
        auto found = m_sections.find(&section);
        if (found != m_sections.end())
            return found->second;
        const Book& book = bookOf(section);
        const std::shared_ptr<BookSection> record = section.bookSection();
        // The record supplies both the parent code and the number in the link text, so without it
        // no link can be made.
        if (!record)
            throw DBNotFound(QStringLiteral("Section not found(code=\"%1\")").arg(section.code()));
        UrlCreatorImpl::ItemPathItems chain;
        chain.emplace_back(C::Section, section.code());
        // The first parent comes from the record already at hand; only the levels above it go
        // through parentOf.
        for (QString parent = record->parentCode; !parent.isEmpty(); parent = parentOf(parent))
            chain.emplace_back(C::Section, parent);
        UrlCreatorImpl::ItemPathItems path = book.path;
        // The chain was gathered from the section upwards, while a path runs from the outside in,
        // hence the reverse iterators. For section C within B within A the chain is C, B, A, and
        // the path gets A, B, C after the book.
        path.insert(path.end(), chain.rbegin(), chain.rend());

        Section known;
        known.address.setQueryType(UrlCreator::OpenBook);
        known.address.setLanguage(m_language);
        known.address.setCatalogTab(book.tab);
        known.address.setSearchId(m_resultsId);
        known.address.setTabId(m_tabId);
        known.address.setItemPathItems(std::move(path));
        known.text = book.shortName;
        known.text += "&nbsp;";
        known.text += escapedUtf8(sectionCodeToString(*record));
        return m_sections.emplace(&section, std::move(known)).first->second;
    }

    TarnolixDB& m_db;
    const C::Language m_language;
    const int m_resultsId;
    const int m_tabId;
    std::unordered_map<unsigned, Book> m_books;
    std::unordered_map<const tarnolix::SRSection*, Section> m_sections;
    std::unordered_map<QString, QString> m_parents;
};

// `article` with every in-page anchor (href="#X") aimed at `anchorBase` + X,
// so that it keeps working whatever URL the page is shown under. An anchor
// without its closing quote is logged and copied as it is.
void appendArticle(QByteArray& out, const QByteArray& markup, const QByteArray& anchorBase)
{
    // Sanitized first: the anchors are then read in the one form it writes.
    const QByteArray article = librarymarkup::sanitizeUtf8(markup);
    static const QByteArray anchor = QByteArrayLiteral(" href=\"#");
    // Marks the first byte of the article not yet written. Each pass copies up to the next anchor,
    // writes the new attribute and moves past the closing quote.
    int from = 0;
    while (true) {
        const int at = article.indexOf(anchor, from);
        if (at < 0)
            break;
        // The name starts behind the "#", which is dropped because `anchorBase` ends with one. So
        // href="#12" becomes the base followed by 12.
        const int nameStart = at + anchor.size();
        const int close = article.indexOf('"', nameStart);
        if (close < 0) {
            qWarning("ERROR 0x87412435");
            break;
        }
        out.append(article.constData() + from, at - from);
        out += " href=\"";
        out += anchorBase;
        out.append(article.constData() + nameStart, close - nameStart);
        out += '"';
        from = close + 1;
    }
    // Copies the rest after the last rewritten anchor. An article without in-page anchors goes
    // through here whole, as `from` is still 0.
    out.append(article.constData() + from, article.size() - from);
}

} // namespace

// Writes one block per original word, in it one line per translation, and in that the links of its
// hits. Null or empty results give the "nothing found" heading instead; a null `hidden` means that
// no hit is hidden.
QByteArray HTMLCreator::getWBWSearchPage(const tarnolix::WBWSearchResults* results, quint32 tabId,
                                         const tarnolix::HiddenSearchResults* hidden) const
{
    PageFrameOptions options;
    options.reserveHint = 10240;
    options.scripts = {QByteArrayLiteral("wbwsearch.js")};
    QByteArray out;
    getHtmlPage(out, options);
    out += "<div id=\"content\">\n";

    if (!results || results->origins().empty()) {
        out += "<h2>";
        out += tr("Ничего не найдено!").toUtf8();
        out += "</h2>";
    } else {
        // The conditional yields a temporary, which the const reference keeps alive to the end of
        // the block. Without a status or settings the language stays InvalidLanguage.
        const auto& settings = results->status() ? results->status()->settings() : SearchSettingsConstPtr();
        const C::Language language = settings ? settings->language() : C::InvalidLanguage;
        // One builder for the whole page, so that hits under different words share the books and
        // sections already read.
        WBWLinkBuilder links(*currentDatabase(), language, results->id(), tabId);
        for (const auto& origin : results->origins()) {
            out += "<div class=\"wbw-search-item\"><div class=\"search-item-title wbw-search-item-title\">";
            out += escapedUtf8(origin->text);
            out += "</div>";
            for (const auto& translation : origin->translations) {
                out += "<div class=\"wbw-search-item-body\">";
                out += escapedUtf8(translation->text);
                out += m_separator;
                // Hidden hits count as well, so the comma depends on position alone: of three hits
                // the first two get one, whichever are hidden.
                const std::size_t count = translation->items.size();
                for (std::size_t i = 0; i < count; ++i) {
                    const tarnolix::SRItem& item = *translation->items[i];
                    out += "<span id=\"";
                    out += QByteArray::number(item.id());
                    out += '"';
                    // Hits filtered out are still written, only with the class, and keep their id
                    // so they can be shown again in the page.
                    if (hidden && hidden->bitMaskTest(int32_t(item.id())))
                        out += " class=\"hide\"";
                    out += '>';
                    links.append(out, item);
                    // Inside the span: the page script takes it off the last
                    // visible hit and puts it back on the others.
                    if (i + 1 < count)
                        out += ",&nbsp;";
                    out += "</span>";
                }
                out += "</div>";
            }
            out += "</div>";
        }
    }
    out += "</div>\n";
    out += kWordPagesDocumentEnd;
    return out;
}

// Picks the Russian noun form for a count: 1 and 21 take the singular, 3 and 24 the form for two
// to four, and 5, 11, 12 and 111 the genitive plural. Expects a count that isn't negative.
QString HTMLCreator::definitionsWord(int n) const
{
    const int lastTwo = n % 100;
    const int last = n % 10;
    // Has to come before the tests on the last digit, or 11 would pass for 1 and 12 for 2.
    if (lastTwo >= 11 && lastTwo <= 19)
        return tr("определений");
    if (last == 1)
        return tr("определение");
    if (last >= 2 && last <= 4)
        return tr("определения");
    return tr("определений");
}

// Appends one category with its glossaries and their articles to `out`. The id of the outer div is
// what the links at the top of the page point to, so both must be made from the same number.
void HTMLCreator::getGlossaryCategoryBlock(QByteArray& out, int categoryId, const QString& title,
                                           const GlossaryArticles& entries,
                                           const GlossaryBlockContext& context) const
{
    out += "<div id=\"";
    out += QByteArray::number(categoryId);
    out += "\" class=\"glossary-category\"><div class=\"glossary-category-name\">";
    out += escapedUtf8(title);
    out += "</div>";
    for (const auto& [glossary, article] : entries) {
        out += "<div id=\"";
        out += glossaryKey(*glossary);
        out += "\" class=\"glossary-glossary\"><a class=\"glossary-glossary-name\" href=\"";
        UrlCreatorImpl address;
        address.createGlossaryPath(context.language, glossary->id);
        address.setTabId(context.tabId);
        out += linkTarget(address).toUtf8();
        out += "\">";
        out += escapedUtf8(glossary->name);
        out += "</a>";
        // Not escaped like the name above it, since an article is markup; appendArticle sanitizes
        // it and redirects its in-page anchors.
        appendArticle(out, article, context.anchorBase);
        out += "</div>";
    }
    out += "</div>";
}

// Writes the word, the number of its articles, a row of links to the categories and then the
// category blocks. Without results or a word it ends early with a complete page that holds just a
// heading.
QByteArray HTMLCreator::getGlossarySearchPage(const tarnolix::GlossarySearchResults* results,
                                              const UrlCreatorImpl& request, const QUrl& requestUrl) const
{
    QUrl base = requestUrl;
    // A null string removes the fragment together with its "#". Otherwise a request ending in "#5"
    // would give anchors with two fragments.
    base.setFragment(QString());
    GlossaryBlockContext context;
    // Percent-encoding leaves "&" between query items as it is, so the URL still needs HTML
    // escaping. That is done once here, and the users of the base add it to attributes unchanged.
    context.anchorBase = escapedUtf8(base.toString(QUrl::FullyEncoded)) + '#';
    context.tabId = request.tabId();
    // An invalid language in the request leaves the context's default in place.
    if (request.language() != C::InvalidLanguage)
        context.language = request.language();

    PageFrameOptions options;
    options.reserveHint = 10240;
    options.extraClasses = QByteArrayLiteral("glossary-page");
    options.scripts = {QByteArrayLiteral("glossary.js")};
    QByteArray out;
    getHtmlPage(out, options);
    out += "<div id=\"content\">\n";

    if (!results || !results->word()) {
        out += "<h2>";
        out += tr("Слово не найдено!").toUtf8();
        out += "</h2>";
        out += "</div>\n";
        out += kWordPagesDocumentEnd;
        return out;
    }

    // The link row and the blocks further down both read this one object, so they follow the same
    // order of categories.
    const tarnolix::GlossarySearchResultsPrepared prepared(*results);
    out += "<div class=\"glossary-pageHeader\">";
    out += escapedUtf8(results->word()->words.join(QStringLiteral(", ")));
    out += "</div>";

    const int count = prepared.articleCount();
    out += "<div class=\"glossary-definitions\">";
    out += QByteArray::number(count);
    out += ' ';
    out += definitionsWord(count).toUtf8();
    out += "</div>";

    out += "<div class=\"glossary-categories\"><div>";
    out += tr("Слово найдено в категориях:").toUtf8();
    out += "</div>";
    bool first = true;
    // Puts the comma before each link but the first. `first` is shared by both kinds of call
    // below, so it makes no difference which of them writes the opening link.
    const auto link = [&](int id, const QString& text) {
        if (!first)
            out += ", ";
        first = false;
        out += "<a href=\"";
        out += context.anchorBase;
        out += QByteArray::number(id);
        out += "\">";
        out += escapedUtf8(text);
        out += "</a>";
    };
    // Used for the link and for the heading of its block, which keeps the two texts equal.
    const auto subTitle = [](const GlossaryCategory& top, const GlossaryCategory& sub) {
        return top.name + QStringLiteral(": ") + sub.name;
    };
    for (const auto& [top, group] : prepared.categories()) {
        // A category without subcategories is linked by its own id, and only if it has glossaries,
        // because otherwise no block is written for it. A category with subcategories gets one
        // link for each of them.
        if (group.subcategories.empty()) {
            if (!group.glossaries.empty())
                link(top->id, top->name);
            continue;
        }
        for (const auto& [sub, glossaries] : group.subcategories)
            link(sub->id, subTitle(*top, *sub));
    }
    out += "</div>";

    for (const auto& [top, group] : prepared.categories()) {
        for (const auto& [sub, glossaries] : group.subcategories)
            getGlossaryCategoryBlock(out, sub->id, subTitle(*top, *sub), glossaries, context);
        // The category's own glossaries follow the blocks of its subcategories, under its plain
        // name. With none there is no block.
        if (!group.glossaries.empty())
            getGlossaryCategoryBlock(out, top->id, top->name, group.glossaries, context);
    }

    out += "</div>\n";
    out += kWordPagesDocumentEnd;
    return out;
}
