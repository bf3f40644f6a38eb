// The author page and the book cover page on a small library: what each
// block shows and when it is left out, the order of authors, the related
// publications with their hidden rows, names escaped, and the not-found
// answers of the scheme handler's work functions.

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "pages/HTMLCreator.h"
#include "pages/TarnolixSchemeHandler.h"
#include "tests/database/CatalogFixture.h"
#include "tests/pages/PagePolicyChecks.h"
#include "tests/pages/FakePageServices.h"
#include "tests/support/TestSupport.h"
#include "urls/UrlCreatorImpl.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

// Russian pages over this library:
// Persons 10 "Вьяса" (photo stored, description), 11 "Том & <Джерри>",
// 12..14 commentators, 20 with neither photo nor books, 21 with a photo
// reference whose image is not loaded.
// Book 1 "Главная" (work 5): authors 11 then 10, commentators 12..14,
// publisher 1, cover stored. Its work's other publications: 2 (ru, en),
// 3 (st only), 4 (ru), 5 (en), 6 (listed in ru, no edition: dropped).
// Book 7 "Малая": nothing but a Russian name. Person 10 also wrote 8 (st
// only) and commented 7.
class CatalogPages : public CatalogFixture
{
protected:
    // The rows are written in a deliberate order: later statements rely on earlier rows, and the
    // order of the author links decides the order of names on the page.
    void SetUp() override
    {
        CatalogFixture::SetUp();
        services.db = db;
        const QString file = path;
        // The callback hands the pool the fixture's file. The path is copied into the lambda, and
        // the pool belongs to the thread that runs the test.
        pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [file] { return file; });
        setDatabasePool(pool.get());

        person(10, "Вьяса", "/p/10.jpg", "<p>Составитель <i>самхит</i></p>");
        // The stored image has the same reference as the person's row. Person 21 has such a
        // reference but no stored image, and that difference decides whether the page shows a
        // picture.
        db->insertPersonPhoto(10, 1, "jpeg", QStringLiteral("/p/10.jpg"));
        // The ampersand and the angle brackets are there to be escaped; this name appears on the
        // cover page, in its table and on an author page.
        person(11, "Том & <Джерри>", "", "");
        person(12, "Шридхара", "", "");
        person(13, "Мадхва", "", "");
        person(14, "Рамануджа", "", "");
        person(20, "Безкнижный", "", "");
        person(21, "Безфото", "/p/21.jpg", "");
        db->execSql(QStringLiteral("INSERT INTO Publishers(id, name_ru, name_en) VALUES(1, 'Светоч & Ко', 'Svetoch')"));

        book(1, 5, "Dipa Samhita", "base.jpg", "ru;en");
        // Has to come before the update below: it creates the Russian row and sets its year to 0,
        // so in the other order the year 2019 would be lost.
        edition(C::Russian, 1, "Главная");
        db->execSql(QStringLiteral("UPDATE BookInfo2 SET annotation='<p>О <b>светильнике</b></p>', publisherId=1, "
                                   "publishingYear=2019, ISBN='978-5-0', pagesCount=320, bookCopies=1000 WHERE id=1"));
        db->insertBookCover(1, 1, "cover");
        // 11 is linked before 10 although its id is higher. The pages are expected to keep this
        // order, and the top of the cover page names just the first of them.
        link("BookBaseAuthors", "authorId", 1, 11);
        link("BookBaseAuthors", "authorId", 1, 10);
        for (int commentator : {12, 13, 14})
            link("BookBaseCommentators", "commentatorId", 1, commentator);

        // The same work number as book 1 makes this one of its related publications, and its two
        // editions give it two links.
        book(2, 5, "Second", "", "ru;en");
        edition(C::Russian, 2, "Вторая");
        edition(C::English, 2, "Second");
        // With no Russian edition, this book has to be named by its base name "Third" on a Russian
        // page, not by its edition name "Tritiya".
        book(3, 5, "Third", "", "st");
        edition(C::Sanskrit, 3, "Tritiya");
        book(4, 5, "Fourth", "", "ru");
        edition(C::Russian, 4, "Четвёртая");
        book(5, 5, "Fifth", "", "en");
        edition(C::English, 5, "Fifth");
        // Claims Russian in its language list but gets no edition row, so the related books must
        // pass it over.
        book(6, 5, "Sixth", "", "ru");

        book(7, 0, "", "", "ru");
        // Written directly instead of through edition(), so this row holds names alone and every
        // other column keeps its default. That is the state CoverPageLeavesOutWhatTheBookLacks
        // needs.
        db->execSql(QStringLiteral("INSERT INTO BookInfo2(id, name, shortName, shortNameLC) VALUES(7, 'Малая', 'Малая', 'малая')"));
        link("BookBaseCommentators", "commentatorId", 7, 10);

        book(8, 0, "Mula", "", "st");
        edition(C::Sanskrit, 8, "Mula");
        link("BookBaseAuthors", "authorId", 8, 10);
        link("BookBaseAuthors", "authorId", 2, 10);
    }

    void TearDown() override
    {
        // The registered pointer is cleared before the pool it points to is destroyed, and the
        // database of the base class goes last.
        setDatabasePool(nullptr);
        pool.reset();
        CatalogFixture::TearDown();
    }

    // Fills the Russian columns alone, which is enough since the requests of this fixture are
    // Russian. The values are bound, so names with markup characters reach the table unchanged.
    void person(int id, const char* name, const char* photo, const char* description)
    {
        db->execSql(QStringLiteral("INSERT INTO Persons(id, photo, spiritalName_ru, spiritalNameLC_ru, description_ru) "
                                   "VALUES(?, ?, ?, ?, ?)"),
                    QVariantList{id, QString::fromUtf8(photo), QString::fromUtf8(name), QString::fromUtf8(name).toLower(),
                                 QString::fromUtf8(description)});
    }
    // The work number groups publications of one work; books 1 to 6 share 5. The languages are a
    // list separated by semicolons, such as "ru;en", and nothing checks them against the editions
    // that exist.
    void book(int id, int work, const char* baseName, const char* cover, const char* languages)
    {
        db->execSql(QStringLiteral("INSERT INTO BookBase(id, archiBookId, slug, name, cover, languages) "
                                   "VALUES(?, ?, ?, ?, ?, ?)"),
                    QVariantList{id, work, QStringLiteral("book-%1").arg(id), QString::fromUtf8(baseName),
                                 QString::fromUtf8(cover), QString::fromUtf8(languages)});
    }
    // An edition with no publication data but its name.
    void edition(C::Language language, int id, const char* name)
    {
        addBookInfo(language, id, QString::fromUtf8(name));
        // The table name holds the language number and cannot be a bound parameter, so it is put
        // into the text; name and id are bound. Year 0 stands for no year and must give no table
        // row.
        db->execSql(QStringLiteral("UPDATE BookInfo%1 SET name=?, publishingYear=0 WHERE id=?").arg(language),
                    QVariantList{QString::fromUtf8(name), id});
    }

    // Builds a request in its parsed form instead of from an address, so a test can also combine a
    // kind and a path that do not belong together.
    static UrlCreatorImpl request(UrlCreator::QueryType kind, HierarchyItems items)
    {
        UrlCreatorImpl r;
        r.setQueryType(kind);
        r.setLanguage(C::Russian);
        r.setItemPathItems(std::move(items));
        return r;
    }
    static UrlCreatorImpl cover(int bookId) { return request(UrlCreator::OpenBookCover, {{C::Book, bookId}}); }
    static UrlCreatorImpl author(int personId) { return request(UrlCreator::OpenAuthor, {{C::Author, personId}}); }
    // Takes the request by value, so changing its kind leaves the caller's object alone. The
    // result is escaped because it is compared with what stands inside an attribute.
    static QString kindUrl(UrlCreatorImpl r, UrlCreator::QueryType kind)
    {
        r.setQueryType(kind);
        return r.toString().toHtmlEscaped();
    }

    QString coverPage(int bookId) { return QString::fromUtf8(creator.getBookCoverPage(cover(bookId))); }
    QString authorPage(int personId) { return QString::fromUtf8(creator.getAuthorPage(author(personId))); }

    // The cells of the publication table, label and value, in order.
    static QStringList tableRows(const QString& page)
    {
        QStringList rows;
        // The groups are lazy, so each match ends at its own closing tags instead of running on to
        // the last row. The pattern is compiled once and kept for later calls.
        static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td><td>(.*?)</td></tr>"));
        for (auto it = row.globalMatch(page); it.hasNext();) {
            const auto match = it.next();
            // Joins label and value with a bar, which lets a test compare a whole row as one
            // string: "Год издания:|2019".
            rows << match.captured(1) + QLatin1Char('|') + match.captured(2);
        }
        return rows;
    }
    static int occurrences(const QString& page, const QString& what) { return page.count(what); }

    FakePageServices services;
    std::unique_ptr<DatabasePool> pool;
    HTMLCreator creator;
};

TEST_F(CatalogPages, CoverPageOfAFullBook)
{
    const QString page = coverPage(1);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"/resource/web/js/coverbook.js\"")));
    // The end of the page is compared down to the closing tags, so an element left open or closed
    // twice in the last block would show here.
    EXPECT_TRUE(page.endsWith(QStringLiteral("</tbody></table></div></div></div>\n</div>\n</body>\n</html>\n")));

    // The top block: cover, names, the first author only (escaped), the
    // description as the library's markup, the read button.
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"page cover-book\"><div class=\"cover-book-top\"><div>"
                                             "<img class=\"cover-book-image\" src=\"")
                              + kindUrl(cover(1), UrlCreator::GetBookCover) + QStringLiteral("\"></div><div>")));
    // One author appears in this block, while the table further down lists both. The description
    // keeps its tags, whereas the author's name is escaped.
    EXPECT_TRUE(page.contains(QStringLiteral("<h1 class=\"book-name\">Главная</h1>"
                                             "<div class=\"book-original-name\">Dipa Samhita</div>"
                                             "<div class=\"cover-book-author\">Том &amp; &lt;Джерри&gt;</div>"
                                             "<div class=\"book-description\"><p>О <b>светильнике</b></p></div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<a class=\"button cover-book-read-link\" href=\"")
                              + kindUrl(cover(1), UrlCreator::OpenBook) + QStringLiteral("\">Читать</a></div></div>")));

    // Related books: four publications with editions, the fourth hidden,
    // both buttons; the one without an edition is dropped.
    EXPECT_TRUE(page.contains(QStringLiteral("Связанные книги&nbsp;<span class=\"gray-text-color "
                                             "cover-book-section-title-ex-info\">(4)</span>")));
    // The closing quotation mark right after the class name keeps hidden rows out of this count.
    // Publications 2 to 5 make three visible rows and one hidden one, which agrees with the (4) in
    // the heading.
    EXPECT_EQ(occurrences(page, QStringLiteral("<div class=\"flex cover-book-book-item\">")), 3);
    EXPECT_EQ(occurrences(page, QStringLiteral("<div class=\"flex cover-book-book-item hide\">")), 1);
    EXPECT_TRUE(page.contains(QStringLiteral("data-action=\"expand-books\">Смотреть весь список</button>")));
    // This button starts hidden, as opposed to the one that expands the list: the page opens with
    // the list cut short.
    EXPECT_TRUE(page.contains(QStringLiteral("class=\"link hide\" data-action=\"collapse-books\">Свернуть")));
    EXPECT_TRUE(actionsWithoutInlineHandlers(page));
    EXPECT_FALSE(page.contains(QStringLiteral("Sixth")));
    // A group is named by its edition in the page's language, else by the
    // publication; its links follow the publication's languages, separated.
    UrlCreatorImpl secondRu;
    // The expected link is derived from the same database instead of being written out, so the
    // test does not fix the form of the path.
    secondRu.tryCreateCategoryPath(*db, C::Russian, 2, C::Book);
    UrlCreatorImpl secondEn;
    secondEn.tryCreateCategoryPath(*db, C::English, 2, C::Book);
    EXPECT_TRUE(page.contains(QStringLiteral("Вторая&nbsp;—&nbsp;<div><a href=\"") + secondRu.toString().toHtmlEscaped()
                              + QStringLiteral("\">рус</a></div><div><span>&nbsp;|&nbsp;</span><a href=\"")
                              + secondEn.toString().toHtmlEscaped() + QStringLiteral("\">eng</a></div></div>")));
    // The base name, since this publication has no Russian edition to take a name from.
    EXPECT_TRUE(page.contains(QStringLiteral("Third&nbsp;—&nbsp;<div><a href=\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("\">san</a></div></div>")));
    // The links between publications lead to a cover page, not straight into the text.
    EXPECT_EQ(secondRu.queryType(), UrlCreator::OpenBookCover);

    // The complete table in order. In the rows for people a blank follows each name, including the
    // last, which explains the blank at the end of those values.
    const QStringList expected = {
        QStringLiteral("Название:|Главная"),
        QStringLiteral("Оригинальное название:|Dipa Samhita"),
        QStringLiteral("Авторы:|Том &amp; &lt;Джерри&gt; Вьяса "),
        QStringLiteral("Комментаторы:|Шридхара Мадхва Рамануджа "),
        QStringLiteral("Язык перевода:|Русский"),
        QStringLiteral("Издательство:|Светоч &amp; Ко"),
        QStringLiteral("Год издания:|2019"),
        QStringLiteral("ISBN:|978-5-0"),
        QStringLiteral("Количество страниц:|320"),
        QStringLiteral("Тираж:|1000"),
    };
    // The size is asserted before the loop because the loop indexes both lists together; a missing
    // row would otherwise read past the end.
    QStringList rows = tableRows(page);
    // Commentators come in the library's order: compare them as a set.
    ASSERT_EQ(rows.size(), expected.size()) << rows.join('\n').toStdString();
    for (int i = 0; i < rows.size(); ++i) {
        if (i == 3) {
            // Takes all that follows the first bar and splits it at blanks, which works because
            // the three commentators have one-word names.
            QStringList names = rows[i].section('|', 1).split(' ', Qt::SkipEmptyParts);
            names.sort();
            EXPECT_EQ(names, QStringList({"Мадхва", "Рамануджа", "Шридхара"}));
            EXPECT_TRUE(rows[i].startsWith(QStringLiteral("Комментаторы:|")) && rows[i].endsWith(' '));
        } else {
            EXPECT_EQ(rows[i], expected[i]);
        }
    }
}

TEST_F(CatalogPages, CoverPageLeavesOutWhatTheBookLacks)
{
    struct Case
    {
        const char* what;
        // Runs before the page is built. The changes add up, as every case works on the same
        // database: the cover reference of the second case is still there in the last one.
        std::function<void()> change;
        // Left empty when a case has nothing to look for; the absent text is checked in every
        // case.
        QString present;
        QString absent;
    };
    const Case cases[] = {
        {"no cover: an empty first column", [] {},
         QStringLiteral("<div class=\"cover-book-top\"><div></div><div><h1 class=\"book-name\">Малая</h1>"
                        "<div class=\"book-original-name\"></div><div class=\"book-description\"></div>"),
         QStringLiteral("<img")},
        {"a cover reference whose image is not loaded yet shows no image",
         [this] { db->execSql(QStringLiteral("UPDATE BookInfo2 SET cover='c.jpg' WHERE id=7")); },
         QStringLiteral("<div class=\"cover-book-top\"><div></div>"), QStringLiteral("<img")},
        {"the only publication of its work has no related books", [] {}, QStringLiteral("Выходные данные"),
         QStringLiteral("Связанные книги")},
        {"no authors: no author line", [] {}, QString(), QStringLiteral("cover-book-author")},
        {"three related books: no buttons",
         [this] {
             // Moves book 7 into one work with 2, 3 and 4, which makes exactly three related
             // books. Three fit without hiding, so no button is expected; the read link is an
             // anchor and does not match "<button".
             db->execSql(QStringLiteral("UPDATE BookBase SET archiBookId=9 WHERE id IN (7, 2, 3, 4)"));
         },
         QStringLiteral("(3)</span>"), QStringLiteral("<button")},
    };
    for (const Case& c : cases) {
        c.change();
        // Built anew for each case, after its change.
        const QString page = coverPage(7);
        if (!c.present.isEmpty()) {
            EXPECT_TRUE(page.contains(c.present)) << c.what << "\n" << page.toStdString();
        }
        EXPECT_FALSE(page.contains(c.absent)) << c.what;
    }
    // Zero year, pages and print run and no publisher make no rows; the
    // language of the edition is always there; one commentator is named in
    // the singular.
    EXPECT_EQ(tableRows(coverPage(7)), QStringList({QStringLiteral("Название:|Малая"), QStringLiteral("Комментатор:|Вьяса "),
                                                    QStringLiteral("Язык перевода:|Русский")}));
    // Book 7 now has one author and, with person 10 already there, two commentators. The same
    // table therefore shows the singular label for authors and the plural one for commentators.
    link("BookBaseAuthors", "authorId", 7, 12);
    link("BookBaseCommentators", "commentatorId", 7, 13);
    const QStringList rows = tableRows(coverPage(7));
    ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("Автор:|Шридхара "));
    // Checks the label alone, because the order of the commentators is the library's.
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("Комментаторы:|"))) << rows[2].toStdString();
}

TEST_F(CatalogPages, CoverPageRefusesOtherRequestsAndMissingBooks)
{
    // Each row breaks one condition: the right path with another kind, the right kind with no
    // path, and a path whose last item is not a book.
    const std::pair<const char*, UrlCreatorImpl> invalid[] = {
        {"another kind", request(UrlCreator::OpenBook, {{C::Book, 1}})},
        {"an empty path", request(UrlCreator::OpenBookCover, {})},
        {"a path that ends in a section", request(UrlCreator::OpenBookCover, {{C::Book, 1}, {C::Section, "a"}})},
    };
    for (const auto& [what, r] : invalid) {
        try {
            creator.getBookCoverPage(r);
            // Records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << what;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid arguments(0x08963458)") << what;
        }
    }
    // A well-formed request for a book with no row at all is reported as not found, which is a
    // different error from the invalid requests above.
    EXPECT_THROW(creator.getBookCoverPage(cover(99)), DBNotFound);
    // An edition that is not in the library (book 3 has no Russian one).
    EXPECT_THROW(creator.getBookCoverPage(cover(3)), DBNotFound);
}

TEST_F(CatalogPages, AuthorPageWithPhotoCountsAndBothLists)
{
    const QString page = authorPage(10);
    // The author page carries no script, unlike the cover page, which loads coverbook.js.
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div id=\"content\">\n<div class=\"page author\"><div class=\"author-top\">"
                                             "<div><img class=\"author-image\" src=\"")
                              + kindUrl(author(10), UrlCreator::GetPersonPhoto)
                              + QStringLiteral("\"></div><div><h1 class=\"author-name\">Вьяса</h1>")));
    // Wrote 1 (ru), 2 (ru, en), 8 (st); commented 7 (ru): five editions.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<div class=\"author-statistics\">"
        "<div class=\"author-statistics-one\">Книги: <b>5</b></div>"
        "<div class=\"author-statistics-one\">На английском: <b>1</b></div>"
        "<div class=\"author-statistics-one\">На русском: <b>3</b></div>"
        "<div class=\"author-statistics-one\">На санскрите: <b>1</b></div></div>"
        "<div class=\"author-description\"><p>Составитель <i>самхит</i></p></div></div></div>")))
        << page.toStdString();
    // This number counts books, not editions: 1, 2 and 8 make three, although they come to four of
    // the five editions counted above.
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"author-section\"><h2 class=\"author-section-title\">Книги "
                                             "<span class=\"author-section-title-note\">(3)</span></h2><div><div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2 class=\"author-section-title\">Комментарии "
                                             "<span class=\"author-section-title-note\">(1)</span>")));
    // A book only in Sanskrit: one link "san" under its Sanskrit name.
    UrlCreatorImpl mula;
    // The Sanskrit link is built from the database like the links of the cover page test; on a
    // Russian page it is the sole link for this book.
    mula.tryCreateCategoryPath(*db, C::Sanskrit, 8, C::Book);
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"flex\">Mula&nbsp;—&nbsp;<div><a href=\"")
                              + mula.toString().toHtmlEscaped() + QStringLiteral("\">san</a></div></div>")));
    // Two editions: the second link after the separator, the name in the page's language.
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"flex\">Вторая&nbsp;—&nbsp;<div><a href=\"")));
    // Book 2 alone has two links. Book 1 names "ru;en" as its languages but has just a Russian
    // edition, so links follow the editions that exist, not the list.
    EXPECT_EQ(occurrences(page, QStringLiteral("<span>&nbsp;|&nbsp;</span>")), 1);
    EXPECT_TRUE(page.endsWith(QStringLiteral("</div></div></div></div></div>\n</div>\n</body>\n</html>\n")));
}

TEST_F(CatalogPages, AuthorPageOfAPersonWithoutPhotoOrBooks)
{
    // One person has no photo reference, the other a reference without a stored image; both have
    // to give the same page without a picture.
    for (const int id : {20, 21}) {
        const QString page = authorPage(id);
        EXPECT_FALSE(page.contains(QStringLiteral("<img"))) << id;
        // The total is shown even when it is 0, while a language without editions gets no line:
        // the block closes directly after the total.
        EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"author-statistics\"><div class=\"author-statistics-one\">"
                                                 "Книги: <b>0</b></div></div>")))
            << id;
        // With nothing written and nothing commented, both lists are left out along with their
        // headings.
        EXPECT_FALSE(page.contains(QStringLiteral("author-section"))) << id;
    }
    EXPECT_THROW(creator.getAuthorPage(author(99)), DBNotFound);
    // A name from the library is text, not markup.
    EXPECT_TRUE(authorPage(11).contains(QStringLiteral("<h1 class=\"author-name\">Том &amp; &lt;Джерри&gt;</h1>")));
}

TEST_F(CatalogPages, SchemeHandlerWorkFunctionsAnswerPagesAndNameWhatWasNotFound)
{
    // The work functions are called directly with a creator and a request; each returns the
    // content type together with the page's bytes.
    const auto [coverType, coverBytes] = TarnolixSchemeHandler::openBookCover(creator, cover(1));
    EXPECT_EQ(coverType, "text/html");
    // Compared with a second build of the same page, which relies on two builds over an unchanged
    // library being identical.
    EXPECT_EQ(coverBytes, creator.getBookCoverPage(cover(1)));
    const auto [authorType, authorBytes] = TarnolixSchemeHandler::getAuthorPage(creator, author(10));
    EXPECT_EQ(authorType, "text/html");
    EXPECT_EQ(authorBytes, creator.getAuthorPage(author(10)));

    // Turns the outcome of a call into text. The handler for DBNotFound comes first, so a
    // not-found that was passed on without being reworded is told apart from an Exception that
    // carries the new message.
    const auto messageOf = [](const std::function<void()>& job) {
        try {
            job();
        } catch (const DBNotFound&) {
            return QStringLiteral("(DBNotFound passed through)");
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(nothing thrown)");
    };
    // The expected message is the name of the work function, a fixed phrase and the database's own
    // text, so that it says which request failed and why.
    EXPECT_EQ(messageOf([&] { TarnolixSchemeHandler::openBookCover(creator, cover(99)); }),
              QStringLiteral("openBookCover: Not found: ") + QString::fromUtf8(TarnolixDB::kBookBaseNotFound));
    // Only the beginning is compared here, which leaves the database's own wording for a missing
    // person open.
    EXPECT_TRUE(messageOf([&] { TarnolixSchemeHandler::getAuthorPage(creator, author(99)); })
                    .startsWith(QStringLiteral("getAuthorPage: Not found: ")));
    // Not a not-found: passed on as it is.
    EXPECT_THROW(TarnolixSchemeHandler::openBookCover(creator, request(UrlCreator::OpenBookCover, {})),
                 std::invalid_argument);
}

} // namespace
} // namespace tarnolix::test
