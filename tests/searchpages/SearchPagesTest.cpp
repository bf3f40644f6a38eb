// The full-text results page, its blocks and the marking of hits, on a small
// Russian library with an index built in the test.
#include "core/CipherKeyPair.h"
#include "database/BookTextCipher.h"
#include "pages/HTMLCreator.h"
#include "pages/UrlCreatorImpl.h"
#include "search/index/Analyzers.h"
#include "search/query/QueryParser.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/HiddenSearchResults.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "searchpages/SRPage.h"
#include "tabs/FindTextHelper.h"
#include "tabs/HighlightedSection.h"
#include "tabs/OpenBookSeams.h"
#include "tabs/PageSearchData.h"
#include "tests/models/CatalogLibrary.h"
#include "tests/support/MessageLog.h"

#include <TextFragment.h>

#include <gtest/gtest.h>

using namespace tarnolix;
using C = TarnolixConstants;

namespace {

// The assertions spell this tab out as "tabId=7", so the number and those strings have to change
// together.
constexpr quint32 kTab = 7;
// The tag is 24 characters long, and the cut positions in the ExcerptCut cases depend on that: a
// mark that starts at 585 ends at 609, one that starts at 595 ends at 619.
const QString kMark = QStringLiteral("<mark class=\"highlight\">");

int countOf(const QString& text, const QString& what)
{
    return text.count(what);
}

// Holds one book, 201, whose single section has hits in its title and in two of its three texts. A
// test calls search() first, which fills `status` and `results`, and then hit() for the result
// records it needs, since hit() binds its book record to `status`. The index and the stored book
// are separate: the index decides what the query matches, while excerpts and whole sections are
// built from the book's own texts.
class SearchPagesTest : public test::CatalogLibrary
{
protected:
    void SetUp() override
    {
        CatalogLibrary::SetUp();
        registerSearchUrlFamilies();
        // The cipher is handed over by address and stays registered outside the fixture, so `keys`
        // has to be a member that outlives its use. It is installed before the first book is
        // inserted, and TearDown takes it away again.
        keys.setKeyFromString(QStringLiteral("reader@tarnolix.invalid"));
        keys.setIvFromString(path);
        setBookTextCipher(&keys);
        auto base = BookBase();
        base.id = 201;
        base.slug = QStringLiteral("kniga");
        base.languages = {kRu};
        db->insertBookBase(base);
        auto book = std::make_shared<Book>();
        book->info = std::make_shared<BookInfo>();
        book->info->bookId = 201;
        book->info->language = kRu;
        // The tag and the ampersand have to come out escaped in a result's heading, while the
        // guillemets have to pass unchanged.
        book->info->name = QStringLiteral("Книга <i> & «Рамаяна»");
        book->info->shortName = QStringLiteral("kniga");
        auto section = std::make_shared<BookSection>();
        section->code = QStringLiteral("201.1");
        section->index = 1;
        // A section without children takes two neighbouring numbers, here 1 and 2, with nothing
        // between them for a nested section.
        section->left = 1;
        section->right = 2;
        section->name = QStringLiteral("Глава 1");
        section->slug = QStringLiteral("1");
        // The title holds a form of "лес" as well, so a search for that word gives one mark
        // outside the paragraphs.
        section->title = QStringLiteral("Слово о лесах");
        book->sections = {section};
        auto part = std::make_shared<BookPart>();
        part->sectionCode = section->code;
        // Entities and texts are addressed from zero: hit(0, 0) is the text with the library's own
        // bold tag around the match, hit(1, 0) is the one starting with "Лес", and hit(1, 1) has
        // no match. The mark counts {{1}, {1, 0}} expected further down follow this shape, so a
        // text added here changes them.
        part->entities = {
            std::make_shared<BookEntity>(quint8(8), QMap<QString, QString>{},
                                         QStringList{QStringLiteral("Первый текст о <b>лесах</b> и реках.")}),
            std::make_shared<BookEntity>(quint8(8), QMap<QString, QString>{},
                                         QStringList{QStringLiteral("Лес шумит, река течёт."),
                                                     QStringLiteral("Без совпадений здесь.")}),
        };
        book->parts = {part};
        db->insertBook(book);
        sectionRecord = section;
        partRecord = part;
    }

    // The status of a search for `query` as the search thread builds it,
    // over an index of `texts` in the plain and the exact field.
    std::shared_ptr<FTSearchResults> search(const QString& query, bool exact = false)
    {
        // Each call replaces `status` and `results`. Records that hit() made earlier stay bound to
        // the former status, so a test searches once, before its first hit.
        auto settings = std::make_shared<FTSearchSettings>(kRu);
        settings->setQuery(query);
        settings->setFieldName(FTFieldName(exact, false, false));
        const auto analyzer = Lucene::newLucene<RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        // The index lives in memory and goes away with its last reference, so nothing has to be
        // removed from disk.
        const auto directory = Lucene::newLucene<Lucene::RAMDirectory>();
        const auto writer = Lucene::newLucene<Lucene::IndexWriter>(directory, analyzer, true,
                                                                   Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
        // The first document joins the section title and the first text with a blank line, the
        // same joint that the excerpt of hit(0, 0) shows. The text without matches is left out of
        // the index.
        for (const QString& text : {QStringLiteral("Слово о лесах\n\nПервый текст о лесах и реках."),
                                    QStringLiteral("Лес шумит, река течёт.")}) {
            const auto document = Lucene::newLucene<Lucene::Document>();
            // Both fields get the same text, so one query can match a word in each of them.
            // STORE_NO means the index cannot give the text back, only match it.
            for (const wchar_t* field : {L"A", L"E"})
                document->add(Lucene::newLucene<Lucene::Field>(field, text.toStdWString(), Lucene::Field::STORE_NO,
                                                              Lucene::Field::INDEX_ANALYZED));
            writer->addDocument(document);
        }
        // The writer is closed before the reader opens, because a reader sees just what was
        // committed by the time it was opened.
        writer->close();
        const auto reader = Lucene::IndexReader::open(directory, true);
        status = std::make_shared<FTSearchStatus>(settings, reader);
        status->setAnalyzer(analyzer);
        // The parser gets the same field name and analyzer as the status, so the terms of the
        // query are cut and stemmed just as the indexed words were.
        const auto parser = Lucene::newLucene<QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT,
                                                           FTFieldName(exact, false, false).toString(), analyzer);
        parser->setAnalyzedPrefixTerms(!exact);
        parser->setDefaultOperator(QueryParser::Operator::AND);
        // The collector has to be in place before parse(), which fills it, and init() comes after,
        // when there are span queries to prepare against the reader. The empty lambda is a
        // callback that has nothing to do here.
        parser->setQueryCollector(status->spanQueries());
        // An exact search is the query put in quotes, so the parser reads it as a phrase: лес
        // becomes "лес".
        status->setQuery(parser->parse((exact ? QLatin1Char('"') + query + QLatin1Char('"') : query).toStdWString()));
        status->spanQueries()->init(settings->scope(), reader, [] {});
        results = FTSearchResults::create(status);
        return results;
    }

    // One hit at (entity, text) of section 201.1.
    std::shared_ptr<SRItem> hit(unsigned long long entity, unsigned long long text, unsigned id = 1)
    {
        // The book and section records are made at the first hit and shared by the later ones, so
        // all hits of a test land in one section. They take `status` as it is at that moment.
        if (!srBook) {
            srBook = std::make_shared<FTSRBook>(status, 201);
            srSection = std::make_shared<FTSRSection>(srBook, QStringLiteral("201.1"));
            srBook->addSection(srSection);
        }
        // A new entity record is made even when the number repeats: hit(1, 0) and hit(1, 1) give
        // two records for entity 1. The default id of 1 repeats too, so a test that looks at ids
        // passes its own.
        const auto srEntity = std::make_shared<FTSREntity>(entity);
        srSection->addEntity(srEntity);
        auto item = std::make_shared<FTSRItem>(srSection, srEntity, text, id, 1.0);
        srEntity->addItem(item);
        return item;
    }

    void TearDown() override
    {
        // The registered cipher points into this fixture, so it is cleared before the fixture's
        // members are destroyed.
        setBookTextCipher(nullptr);
        CatalogLibrary::TearDown();
    }

    CipherKeyPair keys;
    std::shared_ptr<HTMLCreator> creator = std::make_shared<HTMLCreator>();
    std::shared_ptr<BookSection> sectionRecord;
    std::shared_ptr<BookPart> partRecord;
    std::shared_ptr<FTSearchStatus> status;
    std::shared_ptr<FTSearchResults> results;
    std::shared_ptr<FTSRBook> srBook;
    std::shared_ptr<FTSRSection> srSection;
};

// An excerpt of `before` letters, then a marked word, then letters up to
// `length`.
QString excerptWithMark(int before, int length, const QString& filler = QStringLiteral("a"))
{
    // The marked word takes 35 characters, the tag's 24 and 11 for the word with its closing tag.
    // For (595, 800) the body is 630 long and gets 170 more. The sum holds for a filler of one
    // character. If `length` is below `before` + 35, nothing is added and the result is longer
    // than asked.
    QString body = filler.repeated(before) + kMark + QStringLiteral("word</mark>");
    return body + filler.repeated(length - body.size());
}

TEST(ExcerptCut, CutsAtTagBoundariesAndClosesAnOpenMark)
{
    const QString plain800 = QString(800, QLatin1Char('x'));
    // The mark opens at 500 and its text starts at 524, so a cut at 600 keeps 76 of the 300
    // letters and leaves the mark open. The expected text therefore gets a closing tag before the
    // dots.
    const QString cutInsideMark =
        QString(500, QLatin1Char('y')) + kMark + QString(300, QLatin1Char('z')) + QStringLiteral("</mark>tail");
    struct Case
    {
        // Printed when a case fails, since the bodies are too long to tell the cases apart.
        const char* name;
        QString body;
        QString expected;
    };
    // Two cases bound the window around 600 in which a tag draws the cut to itself. A tag that
    // ends at 609 is kept and the cut falls after it, which leaves an empty closed mark. One that
    // runs from 595 to 619 ends too far on, so the cut falls before it. The last cases fix which
    // tags survive: marks stay, other markup goes, and a break or paragraph leaves one space, with
    // none at the start of the excerpt.
    const Case cases[] = {
        {"no fragment", QString(), QStringLiteral("...")},
        {"short stays whole", QStringLiteral("...a <p>b</p>"), QStringLiteral("...a b...")},
        {"mark at 595 cuts before it", excerptWithMark(595, 800),
         QString(595, QLatin1Char('a')) + QStringLiteral("...")},
        {"no tag in the window cuts at 600", plain800, QString(600, QLatin1Char('x')) + QStringLiteral("...")},
        {"cut inside a mark closes it", cutInsideMark,
         cutInsideMark.left(600) + QStringLiteral("</mark>...")},
        {"a tag ending in the window cuts after it",
         QString(585, QLatin1Char('q')) + QStringLiteral("<mark class=\"highlight\">w</mark>") + QString(200, QLatin1Char('q')),
         QString(585, QLatin1Char('q')) + QStringLiteral("<mark class=\"highlight\"></mark>...")},
        {"library markup goes, a break leaves a space", QStringLiteral("<div class=\"x\"><i>a</i><br>b</div>"),
         QStringLiteral("a b...")},
        {"a paragraph opened inside a text stays apart", QStringLiteral("комнате.<p>Светильник"),
         QStringLiteral("комнате. Светильник...")},
        {"paragraphs stay apart", QStringLiteral("<p>комнате.</p><p>Светильник <mark class=\"highlight\">горел</mark></p>"),
         QStringLiteral("комнате. Светильник <mark class=\"highlight\">горел</mark>...")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srhighlight::finishExcerpt(c.body), c.expected) << c.name;
}

TEST(ExcerptCut, NeverSplitsASurrogatePair)
{
    // U+1D11E (two UTF-16 units) at units 599 and 600: the cut at 600 would
    // split it.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The cut has to step back by one unit and drop the whole character: keeping unit 599 alone
    // would leave half a pair, which is not valid text.
    const QString body = QString(599, QLatin1Char('a')) + clef + QString(300, QLatin1Char('b'));
    const QString cut = srhighlight::finishExcerpt(body);
    EXPECT_EQ(cut, QString(599, QLatin1Char('a')) + QStringLiteral("..."));
    // Before it the cut stays at 600 units.
    const QString early = clef + QString(900, QLatin1Char('c'));
    // 600 units and three dots. The character at the start counts as two units, so the limit is
    // measured in UTF-16 units, not in characters.
    EXPECT_EQ(srhighlight::finishExcerpt(early).size(), 603);
}

TEST(SRPageStateRecord, AssignMovesThePageAndCurrentPageNeedsOne)
{
    SRPageState from;
    from.page = std::make_shared<SRPage>(std::make_shared<HTMLCreator>(), 1, nullptr);
    from.focusElementId = QStringLiteral("12");
    from.focusOffset = 40;
    SRPageState to;
    // The target starts with a page of its own, so the test shows that assigning drops it instead
    // of keeping it beside the saved one.
    to.page = std::make_shared<SRPage>(std::make_shared<HTMLCreator>(), 2, nullptr);
    searchPageStateAssign(from, to);
    EXPECT_EQ(to.page, nullptr);
    // The page is shared, not taken away: `from` still holds it after the call. In the target it
    // arrives as the saved page, to be rendered for another tab later.
    EXPECT_EQ(to.savedPage, from.page);
    EXPECT_EQ(to.focusElementId, QStringLiteral("12"));
    EXPECT_EQ(to.focusOffset, 40);
    EXPECT_TRUE(hasSavedPage(to));
    // With no page of its own, the state answers with the saved one.
    EXPECT_EQ(searchPageStateCurrentPage(to), from.page);

    searchPageStateClear(to);
    EXPECT_TRUE(searchPageStateIsEmpty(to));
    try {
        searchPageStateCurrentPage(to);
        FAIL() << "no page";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "ERROR 0x55412365");
    }
    // A new page is made from the saved one, so a cleared state has nothing to start from and the
    // call throws.
    EXPECT_THROW(searchPageStateNewPage(to, 3, nullptr), Exception);
}

TEST_F(SearchPagesTest, SortBarLinksTheOtherSortsAndAnEmptyPageHasAnEmptyContentBlock)
{
    auto settings = std::make_shared<FTSearchSettings>(kRu);
    settings->setQuery(QStringLiteral("лес"));
    settings->setSort(C::ByCatalog);
    UrlCreatorImpl url;
    url.setSearchSettings(settings);
    url.setTabId(int(kTab));
    // With no results page the frame and the sort bar are still built, and the content element
    // stays empty.
    const QString page = QString::fromUtf8(creator->getFTSearchResultsPage(url, nullptr));

    // The expected links are the page's own address with just the sort changed, so the query and
    // the tab must survive in them. The current sort is plain text marked with aria-current and
    // has no address.
    UrlCreatorImpl byRelevance = url;
    byRelevance.setSort(C::ByRelevance);
    UrlCreatorImpl byMatch = url;
    byMatch.setSort(C::ByMatch);
    const QString bar = QStringLiteral("<div class=\"flex search-sort\">Сортировать по:&nbsp;<a href=\"") +
                        byRelevance.toString().toHtmlEscaped() +
                        QStringLiteral("\" class=\"search-sort-no-active\">релевантности</a>&nbsp;|&nbsp;"
                                       "<a aria-current=\"true\">каталогу</a>&nbsp;|&nbsp;<a href=\"") +
                        byMatch.toString().toHtmlEscaped() +
                        QStringLiteral("\" class=\"search-sort-no-active\">совпадениям</a></div>"
                                       "<div id=\"content\">\n</div>\n</div>\n</body>\n</html>\n");
    // Comparing the end of the page fixes everything from the sort bar to the closing tags and
    // leaves the head free to change.
    EXPECT_TRUE(page.endsWith(bar)) << page.toStdString();
    // The expected bar comes from the same address class as the page, so a tab missing from both
    // would go unnoticed without this check.
    EXPECT_TRUE(byMatch.toString().contains(QStringLiteral("tabId=7")));

    try {
        creator->getFTSearchResultsPage(UrlCreatorImpl(), nullptr);
        FAIL() << "no settings";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "ERROR 0x77492350");
    }
}

TEST_F(SearchPagesTest, ItemsCarryTheirIdHiddenFlagAndEscapedBookName)
{
    search(QStringLiteral("лес"));
    const auto page = SRPage::create(creator, kTab, results);
    const auto first = hit(1, 0, 11);
    const auto second = hit(1, 1, 12);
    page->appendItem(first, false);
    // The second argument is the hidden flag. It shows up as a class on the item's element, so a
    // hidden hit is still part of the page.
    const QString hidden = page->appendItem(second, true).html;
    EXPECT_TRUE(hidden.startsWith(QStringLiteral("<div id=\"12\" class=\"hide\"><a href=\""))) << hidden.toStdString();
    EXPECT_TRUE(hidden.contains(QStringLiteral("<h2 class=\"search-item-title\">Книга &lt;i&gt; &amp; «Рамаяна»</h2>")));
    EXPECT_TRUE(page->items()[0].html.startsWith(QStringLiteral("<div id=\"11\"><a href=\"")));
    EXPECT_TRUE(page->items()[0].html.contains(QStringLiteral("tabId=7")));

    const QString served = QString::fromUtf8(creator->getFTSearchResultsPage(
        [&] {
            // The address needs the search settings: without them the page is refused, as the sort
            // bar test shows.
            UrlCreatorImpl url;
            url.setSearchSettings(status->settings());
            return url;
        }(),
        page));
    EXPECT_TRUE(served.contains(page->items()[0].html + page->items()[1].html));

    // Another tab: links and hidden flags made anew, the saved page dropped.
    auto mask = std::make_shared<tarnolix::HiddenSearchResults>(12);
    // The mask hides 11 and leaves 12 visible, the reverse of the flags given to appendItem, so a
    // flag copied from the old page would fail the checks below.
    mask->bitMaskSet(11, true);
    SRPageState state;
    state.page = page;
    SRPageState copy;
    searchPageStateAssign(state, copy);
    // This works on the saved page that searchPageStateAssign just left in `copy`. Calling it
    // without that step would throw.
    searchPageStateNewPage(copy, 9, mask);
    EXPECT_EQ(copy.savedPage, nullptr);
    ASSERT_NE(copy.page, nullptr);
    const auto& again = copy.page->items();
    EXPECT_TRUE(again[0].html.startsWith(QStringLiteral("<div id=\"11\" class=\"hide\">")));
    EXPECT_TRUE(again[1].html.startsWith(QStringLiteral("<div id=\"12\"><a")));
    EXPECT_TRUE(again[0].html.contains(QStringLiteral("tabId=9")));
    EXPECT_FALSE(again[0].html.contains(QStringLiteral("tabId=7")));
    // No encoded bytes come along from the old item, whose links name tab 7.
    EXPECT_TRUE(again[0].utf8.isEmpty());

    // The same tab again after the reader hid a hit: the page is rendered
    // anew with the mask for its own tab, while the one that may still be
    // served keeps its HTML.
    SRPageState same;
    same.page = page;
    searchPageStateRenderAgain(same, mask);
    // The state gets a new page object. `page` itself is checked last: hit 11 is still visible in
    // it, although the mask hides it in the new one.
    ASSERT_NE(same.page, page);
    EXPECT_TRUE(same.page->items()[0].html.startsWith(QStringLiteral("<div id=\"11\" class=\"hide\">")));
    EXPECT_TRUE(same.page->items()[0].html.contains(QStringLiteral("tabId=7")));
    EXPECT_TRUE(same.page->items()[1].html.startsWith(QStringLiteral("<div id=\"12\"><a")));
    EXPECT_TRUE(page->items()[0].html.startsWith(QStringLiteral("<div id=\"11\"><a")));
}

TEST_F(SearchPagesTest, ExcerptsMarkStemmedFormsOnceAndATitleHitMarksThePath)
{
    // "лес" and the exact phrase "лесах" match the same word in two fields.
    search(QStringLiteral("лес \"лесах\""));
    // The settings are taken from `results`, so they are made after the search whose words they
    // mark.
    auto settings = makeHTMLCreatorSRSettings(kTab, results);
    QString path;
    QString body;
    // Position (0, 0) takes in the section title together with the first text, which is why this
    // hit marks the path too.
    const auto titleHit = hit(0, 0);
    creator->getSRItemTexts(*titleHit, *settings, path, body);
    EXPECT_TRUE(path.contains(kMark)) << path.toStdString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("...Слово о ") + kMark + QStringLiteral("лесах</mark>\n\nПервый")))
        << body.toStdString();
    // Each "лесах" once, though both fields matched it.
    EXPECT_EQ(countOf(body, kMark), 2) << body.toStdString();
    EXPECT_FALSE(body.contains(kMark + kMark));

    // A stemmed form: "Лес" in the second paragraph.
    creator->getSRItemTexts(*hit(1, 0), *settings, path, body);
    // Four dots end the excerpt: the text's own full stop and the three that finishing adds. The
    // exact comparison also shows that `body` is overwritten, not appended to, when it is reused.
    EXPECT_EQ(body, QStringLiteral("...") + kMark + QStringLiteral("Лес</mark> шумит, река течёт....")) << body.toStdString();
    EXPECT_FALSE(path.contains(kMark));

    // No fragment: only the dots.
    creator->getSRItemTexts(*hit(1, 1), *settings, path, body);
    EXPECT_EQ(body, QStringLiteral("..."));
}

// A section's title is text: in the excerpt of a hit in the title and in
// the highlighted section, its markup is shown, only the marks are markup.
TEST_F(SearchPagesTest, ATitleIsTextAroundItsMarks)
{
    search(QStringLiteral("лес"));
    auto settings = makeHTMLCreatorSRSettings(kTab, results);
    // The copy keeps the code 201.1, so it stands for the same section with another title.
    auto hostile = std::make_shared<BookSection>(*sectionRecord);
    hostile->title = QStringLiteral("<b>Слово</b> о <img src=x onerror=\"window.__ran=1\"> лесах & <script>");
    const QString escaped = QStringLiteral("&lt;b&gt;Слово&lt;/b&gt; о &lt;img src=x onerror=&quot;window.__ran=1&quot;"
                                           "&gt; ") + kMark + QStringLiteral("лесах</mark> &amp; &lt;script&gt;");

    const auto titleHit = hit(0, 0);
    // hit() has created the section record by now. The title set on it is the one the excerpt
    // shows, in place of the title stored in the library.
    srSection->setBookSection(hostile);
    QString path;
    QString body;
    creator->getSRItemTexts(*titleHit, *settings, path, body);
    EXPECT_TRUE(body.startsWith(QStringLiteral("...") + escaped + QStringLiteral("\n\nПервый")))
        << body.toStdString();

    // The highlighted section takes its title from the item passed in, a second way for the same
    // text to reach a page, so both outputs are checked.
    HighlightedSectionMarks marks;
    const QString html = creator->getBookSectionHighlighted(db->selectBookInfo(201, kRu),
                                                            BookSectionItem{hostile, partRecord, 0}, nullptr,
                                                            *settings, marks);
    EXPECT_TRUE(html.contains(QStringLiteral("<h1 class=\"book-page-title\">") + escaped + QStringLiteral("</h1>")))
        << html.toStdString();
    EXPECT_EQ(marks.title, 1);
    for (const QString& text : {body, html}) {
        // The bold tag is looked for together with its word, because the section's first text has
        // a bold tag of its own that belongs in the page.
        for (const char* element : {"<img", "<script", "<b>Слово"})
            EXPECT_FALSE(text.contains(QLatin1String(element))) << element << ": " << text.toStdString();
    }
}

TEST_F(SearchPagesTest, AWholeSectionRecordsEveryMarkItHolds)
{
    search(QStringLiteral("лес"));
    auto settings = makeHTMLCreatorSRSettings(kTab, results);
    BookSectionItem item{sectionRecord, partRecord, 0};
    HighlightedSectionMarks marks;
    const auto book = db->selectBookInfo(201, kRu);
    const QString html = creator->getBookSectionHighlighted(book, item, nullptr, *settings, marks);
    EXPECT_EQ(marks.title, 1);
    // The outer list goes by entity, the inner one by text, and a text without matches keeps its
    // place with a zero. With the title's mark the total is 1 + 1 + 1 + 0 = 3.
    EXPECT_EQ(marks.paragraphs, (std::vector<std::vector<int>>{{1}, {1, 0}}));
    EXPECT_EQ(marks.total, 3u);
    EXPECT_EQ(countOf(html, kMark), int(marks.total));
    // The library's own markup stays around the mark, a text without hits
    // stays as it was.
    EXPECT_TRUE(html.contains(QStringLiteral("<b>") + kMark + QStringLiteral("лесах</mark></b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Без совпадений здесь.")));
}

TEST_F(SearchPagesTest, TheOpenBookRecordsTheMarksOfSectionsWithHits)
{
    search(QStringLiteral("лес"));
    hit(1, 0);
    srSection->setBookSection(sectionRecord);
    // The helper is made from the book record, so the hit and its section are put there first.
    const FindTextHelper hits(nullptr, srBook);
    auto settings = makeHTMLCreatorSRSettings(kTab, results);
    const auto book = db->selectBookInfo(201, kRu);

    // One hit is recorded, at (1, 0), yet three marks are expected: a section with a hit is marked
    // throughout, the title and the other texts included.
    const QString html =
        buildHighlightedSection(*creator, book, BookSectionItem{sectionRecord, partRecord, 0}, nullptr, *settings, hits);
    EXPECT_EQ(countOf(html, kMark), 3);
    const auto record = hits.getSection(QStringLiteral("201.1"));
    EXPECT_EQ(record->markCount(), 3u);
    EXPECT_EQ(record->markCountsPerHit(), (std::vector<std::vector<int>>{{1}, {1, 0}}));

    // A section without hits is built plain.
    auto other = std::make_shared<BookSection>(*sectionRecord);
    // The texts stay the same and would match, so a plain result shows that the section's code
    // decides, not its content.
    other->code = QStringLiteral("201.2");
    const QString plain =
        buildHighlightedSection(*creator, book, BookSectionItem{other, partRecord, 1}, nullptr, *settings, hits);
    EXPECT_EQ(countOf(plain, kMark), 0);
    EXPECT_TRUE(plain.contains(QStringLiteral("Лес шумит")));
}

TEST_F(SearchPagesTest, TheOpenBookTakesTheHighlightingOfTheShownResultsPage)
{
    search(QStringLiteral("лес"));
    hit(1, 0);
    srSection->setBookSection(sectionRecord);
    // This form of buildHighlightedSection takes no creator argument, so the one it uses has to be
    // set among the services.
    services.creator = creator;
    FTSearchData data(nullptr);
    data.setSearchResults(results);
    const auto page = SRPage::create(creator, kTab, results);
    data.searchPageState()->savedPage = page;

    HighlightedSectionRequest request;
    request.bookInfo = db->selectBookInfo(201, kRu);
    request.item = BookSectionItem{sectionRecord, partRecord, 0};
    // The request holds a plain pointer to `data`, which therefore has to live as long as the
    // request is used.
    request.searchData = &data;
    request.findTextHelper = std::make_shared<FindTextHelper>(nullptr, srBook);
    EXPECT_EQ(countOf(buildHighlightedSection(request), kMark), 3);
    // The page's own highlighter served it.
    EXPECT_NE(page->settings()->highlighters->wholeText, nullptr);
    EXPECT_EQ(request.findTextHelper->getSection(QStringLiteral("201.1"))->markCount(), 3u);

    // An in-book search has no results page: its own highlighting.
    searchPageStateClear(*data.searchPageState());
    EXPECT_EQ(countOf(buildHighlightedSection(request), kMark), 3);
    // No hit index: plain.
    request.findTextHelper.reset();
    EXPECT_EQ(countOf(buildHighlightedSection(request), kMark), 0);
}

TEST_F(SearchPagesTest, MarksStayInPlaceAfterACharacterOutsideTheBMP)
{
    search(QStringLiteral("лес"));
    auto settings = makeHTMLCreatorSRSettings(kTab, results);
    // This character is two units in a QString but a single one in a std::wstring where wchar_t
    // has four bytes. Positions counted in one and used in the other would be off by one after the
    // first and by two after the second, which is why it stands before both matches.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    auto fragments = Lucene::Collection<Lucene::TextFragmentPtr>::newInstance();
    std::wstring marked;
    creator->highlightText(clef + QStringLiteral(" <b>лесах</b> ") + clef + QStringLiteral(" лес"), fragments,
                           false, settings->fragmentHighlighter(), *settings, marked);
    int count = 0;
    EXPECT_EQ(markedTextToQString(marked, count), clef + QStringLiteral(" <b>") + kMark +
                                                      QStringLiteral("лесах</mark></b> ") + clef + QLatin1Char(' ') +
                                                      kMark + QStringLiteral("лес</mark>"));
    EXPECT_EQ(count, 2);
}

TEST_F(SearchPagesTest, HighlightingRefusesWhatItCannotServe)
{
    search(QStringLiteral("лес"));
    // Fails both when the call returns and when the error has another text, so each refusal is
    // told apart by its code.
    const auto expectError = [](const auto& call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    // This status has neither a reader nor an analyzer, and the settings cannot be made from it.
    auto noAnalyzerStatus = std::make_shared<FTSearchStatus>(status->ftSettings(), nullptr);
    expectError([&] { makeHTMLCreatorSRSettings(kTab, FTSearchResults::create(noAnalyzerStatus)); },
                "ERROR 0x58852132");

    auto settings = makeHTMLCreatorSRSettings(kTab, results);
    auto collection = Lucene::Collection<Lucene::TextFragmentPtr>::newInstance();
    std::wstring marked;
    settings->analyzer.reset();
    expectError([&] { creator->highlightText(QStringLiteral("лес"), collection, true, settings->fragmentHighlighter(), *settings, marked); },
                "ERROR 0x77896521");

    struct OtherResults : SearchResults2
    {
        C::SearchType searchType() const override { return C::WordByWord; }
    };
    // Settings can be made for results of another type. It is the highlighting that refuses them.
    auto other = makeHTMLCreatorSRSettings(kTab, std::make_shared<OtherResults>());
    // The highlighter is passed as null because asking these settings for one throws its own
    // error, checked next. That would happen while the arguments are evaluated, before
    // highlightText runs.
    expectError([&] { creator->highlightText(QStringLiteral("лес"), collection, true, nullptr, *other, marked); },
                "ERROR 0x85462135");
    expectError([&] { other->fragmentHighlighter(); }, "ERROR 0x85462134");
}

} // namespace
