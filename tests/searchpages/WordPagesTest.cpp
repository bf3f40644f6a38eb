// The word-by-word and glossary results pages and the glossary page, as
// golden HTML on the catalogue tests' library, with texts of the library
// that try to break out of the markup.
#include "core/Glossary.h"
#include "core/GlossaryContainer.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "search/searchers/GlossarySearchResults.h"
#include "search/searchers/HiddenSearchResults.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "search/searchers/WBWSearchRecords.h"
#include "tests/models/CatalogLibrary.h"
#include "tests/support/MessageLog.h"
#include "urls/UrlCreatorImpl.h"

#include <gtest/gtest.h>

using namespace tarnolix;
using C = TarnolixConstants;

namespace {

// The glossary tests write this tab by hand as "tabId=7" in their request address and in the
// expected anchors, so all three have to agree.
constexpr quint32 kWordPagesTab = 7;
// Markup, a backtick, a template placeholder and a quote.
const QString kHostile = QStringLiteral("<img src=x onerror=alert(1)>`${1}\"");
// Escaping changes the angle brackets and the quote. The backtick and the placeholder mean nothing
// in HTML and stay as they are.
const QString kHostileEscaped = QStringLiteral("&lt;img src=x onerror=alert(1)&gt;`${1}&quot;");

// What a page holds between its content element and the frame's end.
QString contentOf(const QByteArray& page)
{
    // The closing tags cut off start with a div that belongs to the frame, so the content's own
    // closing div stays in the result. That is why the expected texts below end with one more
    // closing div and a line break.
    const QString text = QString::fromUtf8(page);
    const QString open = QStringLiteral("<div id=\"content\">\n");
    const int from = text.indexOf(open);
    const QString end = QStringLiteral("</div>\n</body>\n</html>\n");
    // A page with another frame gives a text that no expected content equals, so the comparison
    // fails with a readable reason.
    if (from < 0 || !text.endsWith(end))
        return QStringLiteral("<malformed page>");
    // The opening is 19 characters and the end 23. In a page of 200 with the opening at 100, the
    // content starts at 119 and takes 200 - 23 - 100 - 19 = 58 characters, up to 177.
    return text.mid(from + open.size(), text.size() - end.size() - from - open.size());
}

// Builds the search records by hand, with no search run. A test calls wordByWordResults() once and
// hit() after it, then groups the hits into translations and origins, which is the way they reach
// the page. Expected links come from hitLink(), which builds them from the same library.
class WordPagesTest : public test::CatalogLibrary
{
protected:
    void SetUp() override
    {
        CatalogLibrary::SetUp();
        registerSearchUrlFamilies();
        services.creator = creator;

        // A book of short name kHostile with verses 2.7 and 3.1.1.
        auto base = BookBase();
        base.id = 301;
        base.slug = QStringLiteral("evil");
        base.languages = {kRu};
        base.categories = {2};
        db->insertBookBase(base);
        auto book = std::make_shared<Book>();
        book->info = std::make_shared<BookInfo>();
        book->info->bookId = 301;
        book->info->language = kRu;
        book->info->name = QStringLiteral("Книга");
        // The pages name a book by this short name. The harmless full name next to it must not
        // turn up in the expected HTML.
        book->info->shortName = kHostile;
        const auto section = [](const char* code, int index, int a, int b, int c) {
            auto s = std::make_shared<BookSection>();
            s->code = QString::fromLatin1(code);
            s->index = index;
            // Sections side by side without children: index 1 takes the numbers 1 and 2, index 2
            // takes 3 and 4, so neither lies inside the other.
            s->left = index * 2 - 1;
            s->right = index * 2;
            s->slug = QString::number(index);
            s->name = QStringLiteral("Стих %1").arg(index);
            s->numberCodeSection = a;
            s->numberCodeChapter = b;
            s->numberCodePoem = c;
            return s;
        };
        // The three numbers make the verse label, and a zero chapter is left out of it: 2, 0, 7
        // reads "2.7", and 3, 1, 1 reads "3.1.1".
        book->sections = {section("301.1", 1, 2, 0, 7), section("301.2", 2, 3, 1, 1)};
        db->insertBook(book);
        db->reloadBooksExists();
    }

    std::shared_ptr<WBWSearchResults> wordByWordResults()
    {
        // The results come back empty. The book record and its sections are kept in the fixture
        // and are not attached to them, so a test that adds no origin gets the page for nothing
        // found.
        auto settings = std::make_shared<WBWSearchSettings>(kRu);
        settings->setOriginalQuery(QStringLiteral("dharma"));
        auto status = std::make_shared<WBWSearchStatus>(settings, QByteArray("key"));
        auto results = WBWSearchResults::create(status);
        srBook = std::make_shared<SRBook>(status, 301);
        // The order of the codes gives hit() its section numbers: 0 is 301.1 and 1 is 301.2. A
        // second call would append two more, and 0 and 1 would still mean the first pair.
        for (const char* code : {"301.1", "301.2"}) {
            auto s = std::make_shared<WBWSRSection>(srBook, QString::fromLatin1(code));
            srBook->addSection(s);
            srSections.push_back(s);
        }
        return results;
    }

    std::shared_ptr<SRItem> hit(int section, unsigned id)
    {
        auto item = std::make_shared<WBWSRItem>(srSections[std::size_t(section)], id, 1.0);
        srSections[std::size_t(section)]->addItem(item);
        // The fixture holds a reference of its own, so a hit lives to the end of the test whatever
        // happens to the translation it was put in.
        hits.push_back(item);
        return item;
    }

    // The escaped section result address of hit `id` in `code`.
    QString hitLink(const WBWSearchResults& results, const QString& code, int id)
    {
        // The address carries the results' id, the path through the book to the hit, and the tab.
        // It is built by the same classes as the page's links, so the tests that use it also check
        // parts of the address literally.
        UrlCreatorImpl address;
        address.setSearchId(results.id());
        address.tryCreateSectionResultPath(*db, kRu, code, id);
        address.setTabId(int(kWordPagesTab));
        return HTMLCreator::linkTarget(address);
    }

    std::shared_ptr<HTMLCreator> creator = std::make_shared<HTMLCreator>();
    std::shared_ptr<SRBook> srBook;
    std::vector<std::shared_ptr<WBWSRSection>> srSections;
    std::vector<std::shared_ptr<SRItem>> hits;
};

TEST_F(WordPagesTest, WordByWordNothingFound)
{
    const auto results = wordByWordResults();
    // Results without origins and no results at all have to give the same page. The element type
    // is written out because a pointer and nullptr do not deduce to one.
    for (const WBWSearchResults* given : std::initializer_list<const WBWSearchResults*>{results.get(), nullptr}) {
        const QByteArray page = creator->getWBWSearchPage(given, kWordPagesTab, nullptr);
        EXPECT_EQ(contentOf(page), QStringLiteral("<h2>Ничего не найдено!</h2></div>\n"));
        EXPECT_TRUE(page.contains("src=\"/resource/web/js/wbwsearch.js\""));
    }
}

TEST_F(WordPagesTest, WordByWordGroupsEscapedWithSeparatorsInsideTheHits)
{
    const auto results = wordByWordResults();
    auto origin = std::make_shared<WBWSROrigin>(kHostile);
    auto many = std::make_shared<WBWSRTranslate>(QStringLiteral("закон ") + kHostile);
    // The sections alternate on purpose: the page has to keep the order 4, 9, 12 as given, not
    // gather the two hits of section 301.1.
    many->items = {hit(0, 4), hit(1, 9), hit(0, 12)};
    auto one = std::make_shared<WBWSRTranslate>(QStringLiteral("долг"));
    one->items = {hit(1, 5)};
    origin->translations = {many, one};
    results->addOrigin(origin);
    auto second = std::make_shared<WBWSROrigin>(QStringLiteral("dharmah"));
    auto alone = std::make_shared<WBWSRTranslate>(QStringLiteral("вера"));
    alone->items = {hit(0, 6)};
    second->translations = {alone};
    results->addOrigin(second);

    HiddenSearchResults hidden(20);
    // Hit 9 stands between two visible ones, so the test sees what a hidden hit does to the
    // separators around it.
    hidden.bitMaskSet(9, true);

    const QString name = kHostileEscaped + QStringLiteral("&nbsp;");
    // The last arg() call fills its four places in one pass. Chained calls would search the link
    // again, and a percent escape in it could be taken for a place to fill.
    const auto span = [&](int id, const char* code, const char* number, bool last, bool hide = false) {
        return QStringLiteral("<span id=\"%1\"%2><a href=\"%3\">%4%5</a>%6</span>")
            .arg(id)
            .arg(hide ? QStringLiteral(" class=\"hide\"") : QString())
            .arg(hitLink(*results, QString::fromLatin1(code), id), name, QString::fromLatin1(number),
                 last ? QString() : QStringLiteral(",&nbsp;"));
    };
    // The separator is inside the span of the hit before it, and the last hit of a translation has
    // none. Each origin is a block of its own, with one body per translation.
    const QString expected =
        QStringLiteral("<div class=\"wbw-search-item\"><div class=\"search-item-title wbw-search-item-title\">")
        + kHostileEscaped + QStringLiteral("</div>")
        + QStringLiteral("<div class=\"wbw-search-item-body\">закон ") + kHostileEscaped
        + QStringLiteral("&nbsp;—&nbsp;") + span(4, "301.1", "2.7", false)
        // Hidden, and keeping its separator for the page script.
        + span(9, "301.2", "3.1.1", false, true) + span(12, "301.1", "2.7", true) + QStringLiteral("</div>")
        + QStringLiteral("<div class=\"wbw-search-item-body\">долг&nbsp;—&nbsp;") + span(5, "301.2", "3.1.1", true)
        + QStringLiteral("</div></div>")
        + QStringLiteral("<div class=\"wbw-search-item\"><div class=\"search-item-title wbw-search-item-title\">"
                         "dharmah</div><div class=\"wbw-search-item-body\">вера&nbsp;—&nbsp;")
        + span(6, "301.1", "2.7", true) + QStringLiteral("</div></div></div>\n");
    EXPECT_EQ(contentOf(creator->getWBWSearchPage(results.get(), kWordPagesTab, &hidden)), expected);

    // Each link opens the hit's section in this tab, under these results.
    const UrlCreatorImpl link = UrlCreatorImpl::fromString(hitLink(*results, QStringLiteral("301.2"), 9)
                                                               .replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    EXPECT_EQ(link.queryType(), UrlCreator::OpenBook);
    EXPECT_EQ(link.tabId(), int(kWordPagesTab));
    EXPECT_EQ(link.searchId(), results->id());
    EXPECT_EQ(link.getSectionCode(), QStringLiteral("301.2"));
    // An assertion that stops the test, because back() on an empty path is undefined.
    ASSERT_FALSE(link.itemPathItems().empty());
    EXPECT_EQ(link.itemPathItems().back(), HierarchyItem(C::SRItemId, 9));
}

TEST_F(WordPagesTest, AHitOfANestedSectionLinksThroughItsParents)
{
    const auto results = wordByWordResults();
    // Book 101 comes from the catalogue library, where section 101.1.2 lies inside 101.1. The
    // fixture's own book has no nested sections.
    const auto book = std::make_shared<SRBook>(results->status(), 101);
    const auto nested = std::make_shared<WBWSRSection>(book, QStringLiteral("101.1.2"));
    book->addSection(nested);
    auto item = std::make_shared<WBWSRItem>(nested, 3, 1.0);
    nested->addItem(item);
    auto origin = std::make_shared<WBWSROrigin>(QStringLiteral("gita"));
    auto translation = std::make_shared<WBWSRTranslate>(QStringLiteral("песнь"));
    translation->items = {item};
    origin->translations = {translation};
    results->addOrigin(origin);

    const QString page = QString::fromUtf8(creator->getWBWSearchPage(results.get(), kWordPagesTab, nullptr));
    const QString link = hitLink(*results, QStringLiteral("101.1.2"), 3);
    // Written out literally, since `link` alone would agree with the page even if both left out
    // the parent section.
    EXPECT_TRUE(link.contains(QStringLiteral("Section-101.1/Section-101.1.2/SRItemId-3"))) << link.toStdString();
    // This section shows no verse number, so the link text is the book's name and the space after
    // it.
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"") + link + QStringLiteral("\">Бхагавад-гита&nbsp;</a>")))
        << page.toStdString();
}

// A glossary tree: "Top" with the subcategory "Sub" (glossary 10) and a
// glossary of its own (12); "Solo" with glossary 11.
class GlossaryPagesTest : public WordPagesTest
{
protected:
    void SetUp() override
    {
        WordPagesTest::SetUp();
        // The second argument is the place in one common order that runs down the tree through
        // categories and glossaries alike: Top 1, Sub 2, glossary 10 at 3, glossary 12 at 4, Solo
        // 5, glossary 11 at 6.
        top = category(1, 1, QStringLiteral("Top ") + kHostile);
        sub = category(2, 2, QStringLiteral("Sub"));
        solo = category(3, 5, QStringLiteral("Solo"));
        // The subcategory is attached, and the glossaries are added to their categories, before
        // the tree is handed to the container.
        top->addCategory(sub);
        g10 = glossary(10, 3, QStringLiteral("Gloss & ") + kHostile, sub);
        g12 = glossary(12, 4, QStringLiteral("Own"), top);
        g11 = glossary(11, 6, QStringLiteral("Lone"), solo);
        GlossaryTree tree;
        tree.addCategory(top);
        tree.addCategory(solo);
        // Replaces the glossaries among the services, where the page looks up names and
        // categories. GlossaryPageTest relies on the same tree.
        services.glossaries = std::make_shared<GlossaryContainer>(tree);
    }

    static std::shared_ptr<GlossaryCategory> category(int id, int order, const QString& name)
    {
        auto c = std::make_shared<GlossaryCategory>();
        c->id = id;
        c->order = order;
        c->name = name;
        return c;
    }
    static std::shared_ptr<Glossary> glossary(int id, int order, const QString& name,
                                              const std::shared_ptr<GlossaryCategory>& parent)
    {
        auto g = std::make_shared<Glossary>();
        g->id = id;
        g->order = order;
        g->name = name;
        g->searchName = name.toLower();
        // A null parent leaves the glossary outside any category, which the test of the failing
        // page needs.
        if (parent)
            parent->addGlossary(g);
        return g;
    }

    std::shared_ptr<GlossarySearchResults> glossaryResults(QStringList words)
    {
        auto settings = std::make_shared<GlossarySearchSettings>(C::English);
        // The query is the first spelling, or an empty text for an empty list. It is read here
        // because the list is moved into the word further down.
        settings->setQuery(words.value(0));
        auto results = GlossarySearchResults::create(std::make_shared<GlossarySearchStatus>(settings, QByteArray()));
        auto word = std::make_shared<GlossaryWord>();
        word->id = 1;
        word->words = std::move(words);
        // The word is what makes these results count as found: results without one give the page
        // saying that the word was not found.
        results->setWord(word);
        return results;
    }

    static QString glossaryLink(int id)
    {
        UrlCreatorImpl address;
        address.createGlossaryPath(C::English, id);
        address.setTabId(int(kWordPagesTab));
        return HTMLCreator::linkTarget(address);
    }

    // The query holds escaped markup and the address already has a fragment. Links inside the page
    // have to drop that old fragment and put their own in its place.
    const QUrl requestUrl = QUrl(QStringLiteral(
        "tarnolix://glossarysearch.en?query=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E%22&tabId=7#old"));
    // The request without its fragment, escaped, and "#".
    const QString anchorBase = QStringLiteral(
        "tarnolix://glossarysearch.en?query=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E%22&amp;tabId=7#");

    std::shared_ptr<GlossaryCategory> top, sub, solo;
    std::shared_ptr<Glossary> g10, g11, g12;
};

TEST_F(GlossaryPagesTest, NoWordFound)
{
    auto settings = std::make_shared<GlossarySearchSettings>(C::English);
    // No word is set on these results, and the null pointer in the loop has to give the same page.
    const auto empty = GlossarySearchResults::create(std::make_shared<GlossarySearchStatus>(settings, QByteArray()));
    for (const GlossarySearchResults* given : std::initializer_list<const GlossarySearchResults*>{empty.get(), nullptr}) {
        const QByteArray page =
            creator->getGlossarySearchPage(given, UrlCreatorImpl::fromUrl(requestUrl), requestUrl);
        EXPECT_EQ(contentOf(page), QStringLiteral("<h2>Слово не найдено!</h2></div>\n"));
        EXPECT_TRUE(page.contains("<div id=\"page\" class=\"invisible content-inner light glossary-page\">"));
        EXPECT_TRUE(page.contains("src=\"/resource/web/js/glossary.js\""));
    }
}

TEST(GlossaryDefinitionsWord, RussianPluralForms)
{
    const HTMLCreator creator;
    // The form goes by the last digit, except for numbers that end in 11 to 14: 21 and 1001 take
    // the singular, 22 the form for two to four, while 11, 12 and 111 take the plural. The cases
    // with a hundred and a thousand show that just the last two digits matter.
    const std::pair<int, const char*> cases[] = {
        {0, "определений"},  {1, "определение"},  {2, "определения"}, {4, "определения"},
        {5, "определений"},  {11, "определений"}, {12, "определений"}, {19, "определений"},
        {21, "определение"}, {22, "определения"}, {111, "определений"}, {1001, "определение"},
    };
    for (const auto& [n, word] : cases)
        EXPECT_EQ(creator.definitionsWord(n), QString::fromUtf8(word)) << n;
}

TEST_F(GlossaryPagesTest, CategoriesBlocksAndAnchors)
{
    // Both spellings go into the page header, joined by a comma, so the second one also tests the
    // escaping there.
    const auto results = glossaryResults({QStringLiteral("dharma"), kHostile});
    // An anchor inside an article has to become the full request address with that fragment. The
    // two spaces in the second link come out as one, so the tag is written anew and not patched in
    // place.
    results->setArticle(sub, g10, QByteArray("<p>See <a href=\"#part2\">part</a> and <a  href=\"#x\">x</a></p>"));
    results->setArticle(top, g12, QByteArray("<b>own</b>"));
    // An anchor that never closes its quote holds the rest of the article,
    // as a browser reads it: once sanitized, the anchor is whole.
    results->setArticle(solo, g11, QByteArray("<a href=\"#open>broken</a>"));

    // The log has to exist before the page is built, or it would miss the warning that the next
    // check rules out.
    test::MessageLog log;
    const QByteArray page =
        creator->getGlossarySearchPage(results.get(), UrlCreatorImpl::fromUrl(requestUrl), requestUrl);
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x87412435")));

    const QString g10Name = QStringLiteral("Gloss &amp; ") + kHostileEscaped;
    const QString topName = QStringLiteral("Top ") + kHostileEscaped;
    // The three articles give "3 определения". Every block's id is the category, and each
    // glossary's id is the category and the glossary, such as "2 10". The anchor base is joined
    // with plus signs or filled in a single arg() pass, because its percent escapes look like
    // places to fill.
    const QString expected =
        QStringLiteral("<div class=\"glossary-pageHeader\">dharma, ") + kHostileEscaped + QStringLiteral("</div>")
        + QStringLiteral("<div class=\"glossary-definitions\">3 определения</div>")
        + QStringLiteral("<div class=\"glossary-categories\"><div>Слово найдено в категориях:</div>")
        // "Top" has a subcategory: only the subcategory is linked.
        + QStringLiteral("<a href=\"") + anchorBase + QStringLiteral("2\">") + topName
        + QStringLiteral(": Sub</a>, <a href=\"") + anchorBase + QStringLiteral("3\">Solo</a></div>")
        + QStringLiteral("<div id=\"2\" class=\"glossary-category\"><div class=\"glossary-category-name\">%1: Sub</div>")
              .arg(topName)
        + QStringLiteral("<div id=\"2 10\" class=\"glossary-glossary\"><a class=\"glossary-glossary-name\" href=\"%1\">%2</a>")
              .arg(glossaryLink(10), g10Name)
        + QStringLiteral("<p>See <a href=\"") + anchorBase + QStringLiteral("part2\">part</a> and <a href=\"")
        + anchorBase + QStringLiteral("x\">x</a></p></div></div>")
        + QStringLiteral("<div id=\"1\" class=\"glossary-category\"><div class=\"glossary-category-name\">%1</div>").arg(topName)
        + QStringLiteral("<div id=\"1 12\" class=\"glossary-glossary\"><a class=\"glossary-glossary-name\" href=\"%1\">Own</a>"
                         "<b>own</b></div></div>")
              .arg(glossaryLink(12))
        + QStringLiteral("<div id=\"3\" class=\"glossary-category\"><div class=\"glossary-category-name\">Solo</div>")
        + QStringLiteral("<div id=\"3 11\" class=\"glossary-glossary\"><a class=\"glossary-glossary-name\" href=\"%1\">Lone</a>"
                         "<a href=\"%2open&gt;broken&lt;/a&gt;\"></a></div></div></div>\n")
              .arg(glossaryLink(11), anchorBase);
    EXPECT_EQ(contentOf(page), expected);
}

TEST_F(GlossaryPagesTest, AnArticleWhoseGlossaryLostItsCategoryFailsThePage)
{
    const auto results = glossaryResults({QStringLiteral("dharma")});
    // The article is filed under a valid category, yet its glossary has no parent. The page has to
    // follow the glossary's own link to its category, so it fails as a whole and does not skip the
    // article.
    const auto orphan = glossary(14, 7, QStringLiteral("Orphan"), nullptr);
    results->setArticle(solo, orphan, QByteArray("text"));
    try {
        creator->getGlossarySearchPage(results.get(), UrlCreatorImpl::fromUrl(requestUrl), requestUrl);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ERROR 0x74754335"));
    }
}

// The glossary page of glossary 10 (in "Top: Sub") with words under "a" and
// "z".
class GlossaryPageTest : public GlossaryPagesTest
{
protected:
    void SetUp() override
    {
        GlossaryPagesTest::SetUp();
        // Five words: four under "a", with "avatar" twice, and one under "z". The repeat shows the
        // difference between the number of definitions, 4, and the list of 3 links.
        std::vector<std::shared_ptr<GlossaryWord>> words;
        int id = 0;
        for (const QString& text : {QStringLiteral("avatar"), QStringLiteral("a<b>x\""), QStringLiteral("avatar"),
                                    QStringLiteral("ahimsa"), QStringLiteral("zen")}) {
            auto word = std::make_shared<GlossaryWord>();
            word->id = ++id;
            // The second spelling is the same in all the words and appears in no expected list: a
            // word is listed and sorted by its first spelling.
            word->words = QStringList{text, QStringLiteral("other spelling")};
            // Places the word in glossary 10 of category 2, the pair that the glossary page and
            // its word links refer to.
            word->where = {GlossaryWordWhere{2, {10}}};
            words.push_back(word);
        }
        db->insertGlossaryWords(words);
    }

    UrlCreatorImpl glossaryRequest(QChar letter = QChar())
    {
        UrlCreatorImpl request;
        request.createGlossaryPath(C::English, 10);
        request.setTabId(int(kWordPagesTab));
        // The default is a null character and means the whole glossary. A letter goes to the end
        // of the path, after the glossary, the one place where the page accepts it.
        if (!letter.isNull()) {
            auto path = request.itemPathItems();
            path.emplace_back(C::Letter, letter);
            request.setItemPathItems(path);
        }
        return request;
    }

    // Takes the address of the whole glossary. An address that already has a letter would get a
    // second one appended to its path.
    static QString alphabet(const UrlCreatorImpl& glossary)
    {
        QString out = QStringLiteral("<div class=\"glossary-base-alphabet\">");
        for (char c = 'a'; c <= 'z'; ++c) {
            const QString upper = QString(QChar::fromLatin1(c).toUpper());
            // Letters that have words are links and the others plain text. Here that is the first
            // and the last, so a word added under another letter has to be allowed for in this
            // condition.
            if (c == 'a' || c == 'z') {
                UrlCreatorImpl letter = glossary;
                auto path = letter.itemPathItems();
                path.emplace_back(C::Letter, QChar::fromLatin1(c));
                letter.setItemPathItems(path);
                out += QStringLiteral("<a href=\"%1\">%2</a>").arg(HTMLCreator::linkTarget(letter), upper);
            } else {
                out += upper;
            }
            // The dots stand between the letters, 25 for 26 letters, with none after the last.
            if (c != 'z')
                out += QStringLiteral("<div class=\"dot\"></div>");
        }
        return out + QStringLiteral("</div>");
    }

    static QString wordLink(const QString& word)
    {
        auto settings = std::make_shared<GlossarySearchSettings>(C::English);
        settings->setQuery(word);
        // A word link searches in the glossary's own category alone, here category 2.
        settings->setCategories({2});
        UrlCreatorImpl search;
        search.setSearchSettings(settings);
        search.setTabId(int(kWordPagesTab));
        return QStringLiteral("<a class=\"glossary-base-word\" href=\"%1\">%2</a>")
            .arg(HTMLCreator::linkTarget(search), word.toHtmlEscaped());
    }
};

TEST_F(GlossaryPageTest, WholeGlossaryAndLetters)
{
    // The address without a letter also serves for the expected alphabet on the page of one
    // letter: its links replace the letter and do not add to it.
    const UrlCreatorImpl glossaryUrl = glossaryRequest();
    const QString header = QStringLiteral("<div class=\"glossary-base-header\">Gloss &amp; ") + kHostileEscaped
                           + QStringLiteral("</div>");
    const QString name = QStringLiteral("Gloss &amp; ") + kHostileEscaped;

    // The whole glossary shows the count of all five words but no list. Words are listed once a
    // letter is chosen.
    const QByteArray whole = creator->getGlossaryPage(glossaryUrl);
    EXPECT_TRUE(whole.contains("<div id=\"page\" class=\"invisible content-inner light glossary-base\">"));
    EXPECT_FALSE(whole.contains("<script"));
    EXPECT_EQ(contentOf(whole), header + alphabet(glossaryUrl)
                                    + QStringLiteral("<div class=\"glossary-base-text1\">The %1 glossary, contains 5 "
                                                     "definitions</div></div>\n")
                                          .arg(name));

    // Distinct words, sorted; the count is of the words selected.
    EXPECT_EQ(contentOf(creator->getGlossaryPage(glossaryRequest(QLatin1Char('a')))),
              header + alphabet(glossaryUrl)
                  + QStringLiteral("<div class=\"glossary-base-text1\">The %1 glossary, starting with the letter “A”, "
                                   "contains 4 definitions, select a phrase below for the definitions and "
                                   "references</div><div class=\"glossay-base-table\">")
                        .arg(name)
                  + wordLink(QStringLiteral("a<b>x\"")) + wordLink(QStringLiteral("ahimsa"))
                  + wordLink(QStringLiteral("avatar")) + QStringLiteral("</div></div>\n"));

    // One word, and none: "definition".
    EXPECT_TRUE(creator->getGlossaryPage(glossaryRequest(QLatin1Char('z')))
                    .contains("starting with the letter “Z”, contains 1 definition, select"));
    EXPECT_TRUE(creator->getGlossaryPage(glossaryRequest(QLatin1Char('q')))
                    .contains("starting with the letter “Q”, contains 0 definition, select"));
    // Glossary 11 exists in the tree but has no words in the library, which is an ordinary page
    // with a count of zero, not an error.
    UrlCreatorImpl lone;
    lone.createGlossaryPath(C::English, 11);
    EXPECT_TRUE(creator->getGlossaryPage(lone).contains("The Lone glossary, contains 0 definition</div>"));
}

TEST_F(GlossaryPageTest, ALetterNotAtTheEndOfThePathAndAGlossaryNotFound)
{
    UrlCreatorImpl request = glossaryRequest(QLatin1Char('a'));
    auto path = request.itemPathItems();
    // The letter now has an item behind it. The page refuses such a path and does not look for the
    // letter further up.
    path.emplace_back(C::Book, 301);
    request.setItemPathItems(path);
    try {
        creator->getGlossaryPage(request);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ERROR 0x58796321"));
    }

    UrlCreatorImpl missing = glossaryRequest();
    auto missingPath = missing.itemPathItems();
    // The request has no letter, so the last item of its path is the glossary, and 99 is an id the
    // tree does not hold. With a letter in the path this line would change the letter.
    missingPath.back().second = 99;
    missing.setItemPathItems(missingPath);
    try {
        creator->getGlossaryPage(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Glossary not found!(0x54878852)"));
    }
}

} // namespace
