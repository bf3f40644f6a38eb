// The priority blocks of the results page: author, book-name and short-name
// matches, as the page scripts and style sheets expect them.
#include "pages/HTMLCreator.h"
#include "search/searchers/FTSearchRecords.h"
#include "searchpages/SRPage.h"
#include "tabs/PageSearchData.h"
#include "tests/models/CatalogLibrary.h"
#include "tests/pages/PagePolicyChecks.h"
#include "urls/OtherLanguageBookUrls.h"
#include "urls/UrlCreatorImpl.h"

#include <gtest/gtest.h>

using namespace tarnolix;
using C = TarnolixConstants;

namespace {

// Unsigned as the block methods and element records use it; the URL setter takes an int, hence the
// casts below.
constexpr quint32 kBlocksTab = 5;

// Match records are built by hand, with names chosen by the tests, while their addresses are made
// from the library database. That lets a test compare a whole block as text and still expect real
// links.
class MatchBlocksTest : public test::CatalogLibrary
{
protected:
    // Leaves the tab number unset. The records hold such addresses, so the tab seen in the
    // expected links has to be put in by the block method from its own argument.
    UrlCreatorImpl bookAddress(int bookId)
    {
        UrlCreatorImpl address;
        address.tryCreateCategoryPath(*db, kRu, bookId, C::Book);
        return address;
    }
    // The link as it must appear in an attribute: the book's address with the tab set, then
    // escaped. The path is made for Russian whatever the edition, so the "eng" and "рус" links of
    // one book are expected to be equal and only their labels differ.
    QString href(int bookId)
    {
        UrlCreatorImpl address = bookAddress(bookId);
        address.setTabId(int(kBlocksTab));
        return address.toString().toHtmlEscaped();
    }
    // Writes the language both to the edition and to its book info, so the two agree. An empty
    // name is fine where a block labels the link by language.
    MatchedEdition edition(int bookId, C::Language language, const QString& name)
    {
        MatchedEdition edition;
        edition.language = language;
        edition.info = std::make_shared<BookInfo>();
        edition.info->bookId = bookId;
        edition.info->language = language;
        edition.info->name = name;
        edition.address = bookAddress(bookId);
        return edition;
    }
    // An author of `books` books; the first has a Russian and an English
    // edition, the others a Russian one.
    std::shared_ptr<AuthorMatch> author(int books)
    {
        auto match = std::make_shared<AuthorMatch>();
        match->person = std::make_shared<Person>();
        match->person->id = 1;
        match->person->spiritualName[kRu] = QStringLiteral("Вьяса <&>");
        // The author's own address, used for the title link. It is made without a tab, as the book
        // addresses are.
        match->address.tryCreateCategoryPath(*db, kRu, 1, C::Author);
        for (int i = 0; i < books; ++i) {
            auto book = std::make_shared<AuthorMatch::Book>();
            book->bookId = 101 + i;
            book->editions.push_back(edition(101 + i, kRu, QStringLiteral("Книга %1").arg(i + 1)));
            // Added after the Russian edition, yet the block is expected to show "eng" before
            // "рус"; the order of the links is thus not the order of insertion.
            if (i == 0)
                book->editions.push_back(edition(101, C::English, QStringLiteral("Book 1")));
            match->books.push_back(book);
        }
        return match;
    }
    // The tab goes in twice, in the element and as the argument, with the same value, so the test
    // does not tell which of the two is used.
    QString authorBlock(int books)
    {
        AuthorMatchElement element;
        element.tabId = kBlocksTab;
        element.language = kRu;
        element.match = author(books);
        return creator.getAuthorMatchBlock(element, kBlocksTab);
    }

    HTMLCreator creator;
};

// Three books is the last size without buttons, four the first with them. The block for three is
// compared whole, so a stray button or hidden row would fail; the block for four is checked only
// for what it adds.
TEST_F(MatchBlocksTest, AnAuthorBlockListsThreeBooksAndHidesTheRestBehindButtons)
{
    const QString three = authorBlock(3);
    UrlCreatorImpl person;
    person.tryCreateCategoryPath(*db, kRu, 1, C::Author);
    person.setTabId(int(kBlocksTab));
    // The figure beside "Книги" counts editions, not books: three Russian and one English make 4,
    // split below into 1 and 3. The pieces are joined with plus signs, so percent signs in the
    // addresses are not taken for arg() places.
    const QString expected =
        QStringLiteral("<div class=\"priority-author priority-results\" id=\"authorMatch1\"><div class=\"match-title\">"
                       "<a href=\"") +
        person.toString().toHtmlEscaped() +
        QStringLiteral("\">Вьяса &lt;&amp;&gt;</a></div><div class=\"author-stats\"><div class=\"author-stat\">Книги: "
                       "<b>4</b></div><div class=\"author-stat\">На английском: <b>1</b></div><div "
                       "class=\"author-stat\">На русском: <b>3</b></div></div><div class=\"author-books\"><div><div>"
                       "<div class=\"flex author-book-item\">Книга 1&nbsp;—&nbsp;<div><a href=\"") +
        href(101) + QStringLiteral("\">eng</a></div><div><span>&nbsp;|&nbsp;</span><a href=\"") + href(101) +
        QStringLiteral("\">рус</a></div></div><div class=\"flex author-book-item\">Книга 2&nbsp;—&nbsp;<div><a "
                       "href=\"") +
        href(102) +
        QStringLiteral("\">рус</a></div></div><div class=\"flex author-book-item\">Книга 3&nbsp;—&nbsp;<div><a "
                       "href=\"") +
        href(103) + QStringLiteral("\">рус</a></div></div></div></div></div></div>");
    EXPECT_EQ(three, expected);

    const QString four = authorBlock(4);
    // The fourth book is present in the HTML and only carries the class "hide", so expanding the
    // list needs no new request for the row.
    EXPECT_TRUE(four.contains(QStringLiteral("<div class=\"flex author-book-item hide\">Книга 4")));
    EXPECT_EQ(four.count(QStringLiteral(" hide\"")), 2); // the fourth book and the collapse button
    // Expand starts visible and collapse hidden. Both name the block by its id, which ends in the
    // author's id 1, so the script can find the rows belonging to the pressed button.
    EXPECT_TRUE(four.contains(
        QStringLiteral("<div><div><button type=\"button\" data-button-type=\"expand\" class=\"link\" "
                       "data-action=\"expand-books\" data-block=\"authorMatch1\">"
                       "Смотреть весь список</button></div><div><button type=\"button\" "
                       "data-button-type=\"collapse\" class=\"link hide\" data-action=\"collapse-books\" "
                       "data-block=\"authorMatch1\">Свернуть</button></div></div>")));
    EXPECT_TRUE(test::actionsWithoutInlineHandlers(four));
}

// The same element is rendered three times while the match grows: with no links, with two
// languages, then with other publications as well.
TEST_F(MatchBlocksTest, ABookBlockShowsLinksOnlyWhenThereAreAny)
{
    BookNameMatchElement element;
    element.match = std::make_shared<BookNameMatch>();
    // A reference into the element, so the later changes to the match reach the next call without
    // building the element again.
    BookNameMatch& match = *element.match;
    match.book = std::make_shared<BookBase>();
    match.book->id = 101;
    // Only the book info is taken from the helper's edition; its address is dropped, which is why
    // the address is set on the next line.
    match.information = edition(101, kRu, QStringLiteral("Гита <b> & Co")).info;
    match.address = bookAddress(101);
    // Two authors show the comma between names, and the angle brackets in the second show that
    // names are escaped before they are joined.
    for (const char16_t* name : {u"Вьяса", u"<Нарада>"}) {
        auto person = std::make_shared<Person>();
        person->spiritualName[kRu] = QString::fromUtf16(name);
        match.authors.push_back(person);
    }

    const QString bare = creator.getBookNameMatchBlock(element, kBlocksTab);
    // Compared whole while languages and publications are unset: after the authors the block
    // closes at once, with no empty row for links.
    EXPECT_EQ(bare, QStringLiteral("<div id=\"bookNameMatch101\" class=\"priority-results\"><div class=\"match-title\">"
                                   "<a href=\"") +
                        href(101) +
                        QStringLiteral("\">Гита &lt;b&gt; &amp; Co</a></div><div class=\"author\">Вьяса, &lt;Нарада&gt;"
                                       "</div></div>"));

    // The editions have no names, so the link texts checked below must come from their languages.
    match.languages = {edition(101, C::English, {}), edition(101, kRu, {})};
    const QString editions = creator.getBookNameMatchBlock(element, kBlocksTab);
    // The pattern includes the icon, so this counts the link entries, one for each language.
    EXPECT_EQ(editions.count(QStringLiteral("<div class=\"book-info-item\"><svg width=\"16\" height=\"16\"")), 2);
    EXPECT_TRUE(editions.contains(QStringLiteral("class=\"book-info-link\">На английском</a>")));
    EXPECT_TRUE(editions.contains(QStringLiteral("class=\"book-info-link\">На русском</a>")));
    EXPECT_FALSE(editions.contains(QStringLiteral("Связи:")));

    match.otherPublications = 2;
    EXPECT_TRUE(creator.getBookNameMatchBlock(element, kBlocksTab)
                    .contains(QStringLiteral("</svg>Связи:&nbsp;<b>2</b></div></div></div>")));
}

// First a match in one language, compared whole to show that there is no switch button and no list
// of other books; then the same match with two counterparts and an archive of editions.
TEST_F(MatchBlocksTest, AShortNameBlockSwitchesLanguagesOnlyWithMoreThanOne)
{
    // Entity 3 gets the original and entity 5 the translation; the block is expected to put the
    // first in the left column and the second in the right.
    const auto part = [](const QString& original, const QString& translation) {
        auto part = std::make_shared<BookPart>();
        part->entities = {
            std::make_shared<BookEntity>(quint8(3), QMap<QString, QString>{}, QStringList{original}),
            std::make_shared<BookEntity>(quint8(5), QMap<QString, QString>{}, QStringList{translation}),
        };
        return part;
    };
    ShortNameMatch match;
    match.book = std::make_shared<BookBase>();
    match.book->id = 101;
    match.information = edition(101, kRu, QStringLiteral("Гита")).info;
    match.section = std::make_shared<BookSection>();
    // Quotes and a bracket in the code would break an id attribute if they were written as they
    // are.
    match.section->code = QStringLiteral("101.1'\"<");
    // A title is text: markup in it is shown, never run.
    match.section->title = QStringLiteral("Текст <img src=x onerror=\"window.__ran=1\"> &amp; 1");
    // Verse texts are HTML, unlike the title: the wrapping div and p tags must go, while the br
    // between the lines stays.
    match.part = part(QStringLiteral("<div class=\"v\">стих</div><br>вторая"), QStringLiteral("<p>перевод</p>"));
    match.address = bookAddress(101);

    // The id is the hex form of the code's UTF-8 bytes, so it holds only letters and digits. Here
    // 101.1'"< becomes 3130312e3127223c after the prefix.
    const QString id = QStringLiteral("shortNameMatch") + QString::fromLatin1(match.section->code.toUtf8().toHex());
    const QString one = creator.getShortNameMatch(match, kBlocksTab);
    EXPECT_EQ(one, QStringLiteral("<div class=\"search-priority-book-section priority-results\" id=\"") + id +
                       QStringLiteral("\"><div class=\"match-title\"><a href=\"") + href(101) +
                       QStringLiteral("\">Текст &lt;img src=x onerror=&quot;window.__ran=1&quot;&gt; &amp;amp; 1</a>"
                                      "</div><div class=\"short-name-match-content\">"
                                      "<div class=\"short-name-match-content-inner\" data-language=\"ru\">"
                                      "<div class=\"short-name-match-content-left\">стих<br>вторая</div>"
                                      "<div class=\"short-name-match-content-right\">перевод</div></div></div></div>"));

    // The Russian part stays first and the counterparts follow in the order added, giving ru, en,
    // st. The button's labels go round in that order, so the last entry points back to Russian.
    match.counterparts.push_back({C::English, nullptr, part(QStringLiteral("verse"), QStringLiteral("translation"))});
    match.counterparts.push_back({C::Sanskrit, nullptr, part(QStringLiteral("śloka"), QString())});
    auto archive = std::make_shared<ArchiBookInfo>();
    // Makes an edition whose info, base record and address all name the same book. Inside the
    // lambda the local variable hides the fixture's edition() helper.
    const auto otherEdition = [&](int bookId, C::Language language, const QString& name) {
        ArchiBookEdition edition;
        edition.language = language;
        auto info = std::make_shared<BookInfo>();
        info->bookId = bookId;
        info->name = name;
        edition.book = info;
        auto base = std::make_shared<BookBase>();
        base->id = bookId;
        edition.bookBase = base;
        edition.request = bookAddress(bookId);
        return edition;
    };
    // Three editions but one entry in the list: 101 is the matched book itself and is left out,
    // and the two editions of 102 are joined under one heading. That is why the count is (1), with
    // the Russian name as heading and "Other" not used.
    archive->editions = {otherEdition(102, kRu, QStringLiteral("Другая <книга>")), otherEdition(101, kRu, {}),
                         otherEdition(102, C::English, QStringLiteral("Other"))};
    match.archiPages = archive;

    const QString three = creator.getShortNameMatch(match, kBlocksTab);
    // Only the first language is visible; the other two are in the page already with the class
    // "hide", so switching just changes classes.
    EXPECT_TRUE(three.contains(QStringLiteral("<div class=\"short-name-match-content-inner\" data-language=\"ru\">")));
    EXPECT_TRUE(three.contains(QStringLiteral("<div class=\"short-name-match-content-inner hide\" data-language=\"en\">")));
    EXPECT_TRUE(three.contains(QStringLiteral("<div class=\"short-name-match-content-inner hide\" data-language=\"st\">")));
    // Each entry shows the label of the language after it; Sanskrit has none.
    // The handler reads them and the block from the button's data.
    EXPECT_TRUE(three.contains(
        QStringLiteral("data-action=\"switch-language\" data-current-index=\"0\" data-block=\"") + id +
        QStringLiteral("\" data-variants=\"[{&quot;language&quot;:&quot;ru&quot;,&quot;text&quot;:&quot;Показать на "
                       "английском языке&quot;},{&quot;language&quot;:&quot;en&quot;,&quot;text&quot;:&quot;&quot;},"
                       "{&quot;language&quot;:&quot;st&quot;,&quot;text&quot;:&quot;Показать на русском "
                       "языке&quot;}]\">Показать на английском языке</button></div>")))
        << three.toStdString();
    EXPECT_TRUE(test::actionsWithoutInlineHandlers(three));
    // The match runs to the closing tags, so nothing may follow the "рус" link in the list; a
    // second book would break it.
    EXPECT_TRUE(three.contains(
        QStringLiteral("<b>Этот стих в других книгах</b>&nbsp;<span class=\"gray-text-color\">(1)</span></div>"
                       "<div><div><div class=\"flex\">Другая &lt;книга&gt;&nbsp;—&nbsp;<div><a href=\"") +
        href(102) + QStringLiteral("\">eng</a> | <a href=\"") + href(102) +
        QStringLiteral("\">рус</a></div></div></div></div></div></div>")))
        << three.toStdString();
}

// A copy starts without a shown page and receives the source's page as its saved one, together
// with the focused element. The source itself must stay as it was.
TEST_F(MatchBlocksTest, CopyingSearchDataKeepsTheShownPageAsTheCopysSavedPage)
{
    FTSearchData source(nullptr);
    // An assertion and not an expectation, because the next lines use the pointer and would crash
    // on null.
    ASSERT_NE(source.searchPageState(), nullptr);
    const auto page = std::make_shared<SRPage>(std::make_shared<HTMLCreator>(), kBlocksTab, nullptr);
    source.searchPageState()->page = page;
    source.searchPageState()->focusElementId = QStringLiteral("3");
    // The raw pointer from clone() is taken over by the unique_ptr, which frees the copy at the
    // end of the test.
    std::unique_ptr<PageSearchData> copy(source.clone(nullptr, nullptr));
    // static_cast does no check at run time, so this line relies on clone() returning the source's
    // own type. The state is a reference into the copy and must not be used after it.
    const auto& state = *static_cast<FTSearchData&>(*copy).searchPageState();
    EXPECT_EQ(state.page, nullptr);
    // Compares pointers: the copy shares the very same page object and does not build another.
    EXPECT_EQ(state.savedPage, page);
    EXPECT_EQ(state.focusElementId, QStringLiteral("3"));
    // The source still shows its page, so the page is shared with the copy and not moved out of
    // the source.
    EXPECT_EQ(source.searchPageState()->page, page);
}

} // namespace
