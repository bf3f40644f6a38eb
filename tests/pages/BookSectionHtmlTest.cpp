// The HTML of one book section: its element, titles, paragraph classes,
// verse-part labels, comment authors from the library, and the reader's
// favorites as buttons and spans.

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "pages/HTMLCreator.h"
#include "pages/SectionFavorites.h"
#include "tests/database/CatalogFixture.h"
#include "tests/pages/PagePolicyChecks.h"
#include "tests/support/MessageLog.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

// The kind is narrowed to quint8, so a test can pass codes from 0 to 255, known to the page or
// not. The text becomes a one-element list, and the attributes carry what the page looks up, such
// as "author-id".
std::shared_ptr<BookEntity> paragraph(int kind, const QString& text, const QMap<QString, QString>& attributes = {})
{
    return std::make_shared<BookEntity>(quint8(kind), attributes, QStringList{text});
}

// Built in memory, with no row in the database. The id 101 turns up again in the warning that
// CommentAuthors expects, and the default name is 12 characters long, which the favorite offsets
// of section 0 count on.
std::shared_ptr<BookInfo> book(C::Language language, const QString& name = QStringLiteral("Дипа-самхита"))
{
    auto info = std::make_shared<BookInfo>();
    info->bookId = 101;
    info->language = language;
    info->name = name;
    return info;
}

// Record and part share one code, as the two halves of the same section. With no paragraphs given,
// the part still exists but its entity list is empty; a test that needs a missing half resets that
// pointer itself afterwards.
BookSectionItem section(const QString& code, quint64 index, const QString& title,
                        std::vector<std::shared_ptr<BookEntity>> paragraphs = {})
{
    auto record = std::make_shared<BookSection>();
    record->code = code;
    record->title = title;
    auto part = std::make_shared<BookPart>();
    part->sectionCode = code;
    part->entities = std::move(paragraphs);
    return {record, part, index};
}

// Both ends are a section index and an offset into that section's visible text, headings and
// labels included. The end offset is exclusive: 1 to 2 in "T" followed by "abcd" marks just the
// "a".
std::shared_ptr<const Favorite> favorite(const char* uuid, std::optional<quint64> startSection, int startOffset,
                                         std::optional<quint64> endSection, int endOffset)
{
    auto f = std::make_shared<Favorite>();
    // fromString takes the UUID without braces, which is also how the expected markup spells it.
    f->setUuid(QUuid::fromString(QLatin1String(uuid)));
    f->startSelectedPosition().setSectionIndex(startSection);
    f->startSelectedPosition().setOffset(startOffset);
    f->endSelectedPosition().setSectionIndex(endSection);
    f->endSelectedPosition().setOffset(endOffset);
    return f;
}

// Favorites listed per section as the test says, with the coverage rule of
// the favorites logic.
class FakeSectionFavorites : public SectionFavorites
{
public:
    // A section that was never listed gives an empty list and leaves the counter alone. The list
    // is returned in the order the test wrote it, and the page's buttons follow that order.
    FavoriteConstArray sectionFavorites(quint64 sectionIndex) override
    {
        const auto it = listed.find(sectionIndex);
        if (it == listed.end())
            return {};
        // Counts what is handed out, before the page decides whether a favorite fits, so a skipped
        // one is counted as well.
        rendered += int(it->second.size());
        return it->second;
    }
    // Gives 0 outside the favorite, 2 in a section that holds one of its ends and 1 strictly
    // between them. For a favorite from section 5 to 7: 5 gives 2, 6 gives 1, 7 gives 2 and 8
    // gives 0.
    int sectionCoverage(const Favorite& favorite, quint64 sectionIndex) const override
    {
        const auto& first = favorite.startSelectedPosition().sectionIndex();
        const auto& last = favorite.endSelectedPosition().sectionIndex();
        // The two emptiness checks have to stand first: the comparisons after them dereference the
        // optionals, and short-circuiting keeps an absent index from being read.
        if (!first || !last || sectionIndex < *first || sectionIndex > *last)
            return 0;
        return sectionIndex == *first || sectionIndex == *last ? 2 : 1;
    }
    // Building a page does not go through here: AFavoriteOverThreeSections builds three pages and
    // expects the sum of all three.
    void resetRenderedCount() override { rendered = 0; }
    int renderedCount() const override { return rendered; }

    // Keyed by section index. A favorite that spans several sections has to be entered under each
    // of them, since the lookup does not derive that from its positions.
    std::map<quint64, FavoriteConstArray> listed;
    int rendered = 0;
};

// The first group of every match of `pattern` in `text`.
QStringList captures(const QString& text, const QString& pattern)
{
    // Stays empty when nothing matches, so comparing it with an expected list checks the number
    // and the order of the matches as well as their text.
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

// Well-formed UUIDs matter here: QUuid::fromString turns malformed text into the null UUID, and
// the favorites could then no longer be told apart in the markup.
const char kUuidA[] = "11111111-1111-4111-8111-111111111111";
const char kUuidB[] = "22222222-2222-4222-8222-222222222222";
const char kUuidC[] = "33333333-3333-4333-8333-333333333333";

// The button expected ahead of the titles in the section where a favorite starts. Its
// favorite-span-id has to equal the id that firstSpan() writes, which ties the two together. One
// arg() call fills both places marked %1.
QString button(const char* uuid)
{
    return QStringLiteral("<button type=\"button\" class=\"favorite-button\" favorite-span-id=\"favorite_%1_span_1\" "
                          "data-action=\"favorite-message\" data-uuid=\"%1\">"
                          "<img src=\"/resource/web/images/favorite_message.svg\" width=\"16\" height=\"16\"></button>")
        .arg(QLatin1String(uuid));
}

// The opening tag of the piece that carries the favorite's id. An id may occur once in a document,
// so further pieces of the same favorite are expected with kSpan instead.
QString firstSpan(const char* uuid)
{
    return QStringLiteral("<span id=\"favorite_%1_span_1\" class=\"favorite\">").arg(QLatin1String(uuid));
}

// The opening tag of a continuation: a later piece in the same section, or any piece in a section
// the favorite merely runs on into.
const QString kSpan = QStringLiteral("<span class=\"favorite\">");

// Gives the page code a real library to look comment authors up in, while books, sections and
// favorites come from the builders above. Set-up and tear-down mirror each other around the
// registered pool pointer.
class BookSectionHtml : public CatalogFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because the path and the connection used below come from it.
        CatalogFixture::SetUp();
        const QString file = path;
        // The pool is tied to the thread running the test and learns the file name through a
        // callback. The lambda holds its own copy of the path, so it does not depend on the
        // fixture member.
        pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [file] { return file; });
        setDatabasePool(pool.get());
        // The Russian name holds angle brackets so that the expected pages can show it escaped.
        // The id 3 and the first letter of the name in each language reappear in the author links,
        // as "Letter-Г/Author-3" and "Letter-G/Author-3".
        db->execSql(QStringLiteral("INSERT INTO Persons(id, slug, spiritalName_ru, spiritalNameLC_ru, "
                                   "spiritalName_en, spiritalNameLC_en) VALUES(3, 'gopala-charana', "
                                   "'Гопала <Чарана>', 'гопала чарана', 'Gopala Charana', 'gopala charana')"));
    }

    void TearDown() override
    {
        // Unregister before destroying: setDatabasePool was given a raw pointer, which would
        // dangle if the pool went first. The base class comes last, as it was set up first.
        setDatabasePool(nullptr);
        pool.reset();
        CatalogFixture::TearDown();
    }

    // Uses the default book, so an English page still shows the Cyrillic book name in section 0. A
    // test that needs another name calls the creator directly.
    QString html(C::Language language, const BookSectionItem& item, SectionFavorites* favorites = nullptr)
    {
        return creator.getBookSections(book(language), item, favorites);
    }

    HTMLCreator creator;
    std::unique_ptr<DatabasePool> pool;
};

TEST_F(BookSectionHtml, FirstSectionWithEveryPart)
{
    // Four paragraphs for four shapes: kind 1 has no class of its own, 9 has a class but no label,
    // 4 has a fixed label, and 7 has a label that names its author through a database lookup.
    const BookSectionItem first =
        section(QStringLiteral("r-1"), 0, QStringLiteral("Глава 1"),
                {paragraph(1, QStringLiteral("просто")), paragraph(9, QStringLiteral("ом")),
                 paragraph(4, QStringLiteral("<b>слово</b> — значение")),
                 paragraph(7, QStringLiteral("комментарий"), {{QStringLiteral("author-id"), QStringLiteral("gopala-charana")}})});
    // The whole string is compared, so the order of attributes, the nesting and even the trailing
    // blank in "paragraph " are fixed by this test.
    EXPECT_EQ(html(C::Russian, first),
              "<div id=\"r-1\" class=\"book-page\" data-section-index=\"0\">"
              "<h1 class=\"book-title\">Дипа-самхита</h1><h1 class=\"book-page-title\">Глава 1</h1>"
              "<div>"
              "<div class=\"paragraph \"><div>просто</div></div>"
              "<div class=\"paragraph paragraph--type-sanskrit\"><div>ом</div></div>"
              "<div class=\"paragraph paragraph--type-word-by-word\"><div class=\"note\">Пословный перевод:</div>"
              "<div><b>слово</b> — значение</div></div>"
              "<div class=\"paragraph paragraph--type-comment-plus\"><div class=\"note\">Комментарий. Автор "
              "<a href=\"tarnolix://openauthor.ru/Letter-Г/Author-3?catalogTab=Authors\">Гопала &lt;Чарана&gt;:</a>"
              "</div><div>комментарий</div></div>"
              "</div></div>");

    // A later section has no book title; one without paragraphs no wrapper.
    EXPECT_EQ(html(C::Russian, section(QStringLiteral("r-2"), 1, QStringLiteral("Глава 2"))),
              "<div id=\"r-2\" class=\"book-page\" data-section-index=\"1\">"
              "<h1 class=\"book-page-title\">Глава 2</h1></div>");
    // A null part has to give the same markup as a part with no paragraphs: the heading alone,
    // with no inner wrapper.
    BookSectionItem noText = section(QStringLiteral("r-3"), 2, QStringLiteral("Глава 3"));
    noText.part.reset();
    EXPECT_EQ(html(C::Russian, noText),
              "<div id=\"r-3\" class=\"book-page\" data-section-index=\"2\"><h1 class=\"book-page-title\">Глава 3</h1></div>");
}

TEST_F(BookSectionHtml, KindClassesAndLabelsByBookLanguage)
{
    std::vector<std::shared_ptr<BookEntity>> paragraphs;
    // Kind 7 is left out because its label depends on an author; CommentAuthors covers it. Each
    // paragraph's text is its own code number, which helps when a comparison fails.
    for (int kind : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 0})
        paragraphs.push_back(paragraph(kind, QString::number(kind)));
    // Index 4 rather than 0, so no book title is written.
    const BookSectionItem item = section(QStringLiteral("s"), 4, QStringLiteral("t"), paragraphs);

    // One entry per kind, in the order of the loop above. Kinds 2 and 9 share the Sanskrit class,
    // while 1, 11 and 0 are left with the bare "paragraph ".
    const QStringList classes = {"paragraph ",
                                 "paragraph paragraph--type-sanskrit",
                                 "paragraph paragraph--type-diacritic",
                                 "paragraph paragraph--type-word-by-word",
                                 "paragraph paragraph--type-literary",
                                 "paragraph paragraph--type-comment",
                                 "paragraph paragraph--type-text",
                                 "paragraph paragraph--type-sanskrit",
                                 "paragraph paragraph--type-quote-sanskrit-translate",
                                 "paragraph ",
                                 "paragraph "};
    // Three labels for eleven paragraphs: they belong to kinds 4, 5 and 6, and the others have
    // none. A Sanskrit book takes the English labels, as the third case below states.
    const QStringList english = {"Word-by-word translation:", "Translation:", "Commentary:"};
    const QStringList russian = {"Пословный перевод:", "Перевод:", "Комментарий:"};
    const std::pair<C::Language, QStringList> cases[] = {
        {C::Russian, russian}, {C::English, english}, {C::Sanskrit, english}};
    for (const auto& [language, labels] : cases) {
        // A new log for each language, so that the count of two warnings is per page and does not
        // add up over the loop.
        MessageLog log;
        const QString out = html(language, item);
        EXPECT_EQ(captures(out, QStringLiteral("<div class=\"(paragraph[^\"]*)\">")), classes) << language;
        // The pattern accepts no tag inside the label, which is enough here because none of these
        // labels holds a link.
        EXPECT_EQ(captures(out, QStringLiteral("<div class=\"note\">([^<]*)</div>")), labels) << language;
        // Codes 11 and 0 are unknown: a warning each, no class.
        EXPECT_EQ(log.texts(QtWarningMsg).count(QStringLiteral("getBookSection: Unknown type")), 2) << language;
    }
}

TEST_F(BookSectionHtml, CommentAuthors)
{
    struct Case
    {
        const char* what;
        C::Language language;
        // A null string means that the paragraph gets no "author-id" attribute at all.
        QString slug;
        QString label;
        bool warned;
    };
    // The letter in the path comes from the author's name in the book's language. The name is
    // escaped, and the colon stands inside the link.
    const QString ruLink = QStringLiteral("Комментарий. Автор <a href=\"tarnolix://openauthor.ru/Letter-Г/Author-3?"
                                          "catalogTab=Authors\">Гопала &lt;Чарана&gt;:</a>");
    // The first two rows give different slugs and expect the same author. When no author is found,
    // the label falls back to the plain one for the language and a warning is logged.
    const Case cases[] = {
        {"by slug", C::Russian, QStringLiteral("gopala-charana"), ruLink, false},
        {"by the alias of the slug", C::Russian, QLatin1String(HTMLCreator::kCommentAuthorSlug), ruLink, false},
        {"in English", C::English, QStringLiteral("gopala-charana"),
         QStringLiteral("Commentary by <a href=\"tarnolix://openauthor.en/Letter-G/Author-3?catalogTab=Authors\">"
                        "Gopala Charana:</a>"),
         false},
        {"missing", C::Russian, QStringLiteral("nobody"), QStringLiteral("Комментарий:"), true},
        {"no alias for other slugs", C::English, QStringLiteral("gopala"), QStringLiteral("Commentary:"), true},
        {"no attribute", C::English, QString(), QStringLiteral("Commentary:"), true},
    };
    for (const Case& c : cases) {
        MessageLog log;
        QMap<QString, QString> attributes;
        // Tests for null rather than empty, so the last case really has no such key in its map
        // instead of a key with an empty value.
        if (!c.slug.isNull())
            attributes.insert(QStringLiteral("author-id"), c.slug);
        const QString out =
            html(c.language, section(QStringLiteral("c-1"), 3, QStringLiteral("t"), {paragraph(7, QStringLiteral("x"), attributes)}));
        // The closing tag and the paragraph text are part of the searched string, so a label with
        // anything extra after it does not match.
        EXPECT_TRUE(out.contains(QStringLiteral("<div class=\"note\">") + c.label + QStringLiteral("</div><div>x</div>")))
            << c.what << ": " << out.toStdString();
        // Compared with the expected flag, not merely required, so a warning for an author who was
        // found fails too. The message names book 101 and section c-1; with no attribute nothing
        // follows "slug=".
        EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("getBookSection: Commentary author unavailable: book=101 "
                                                            "section=c-1 slug=") + c.slug),
                  c.warned)
            << c.what;
    }
}

TEST_F(BookSectionHtml, LibraryTextInAttributesAndTheBookNameIsEscaped)
{
    // The section code ends up inside a quoted attribute, so its quotation mark has to become
    // &quot; or it would end the id early. Index 0 is needed to have the book name written at all.
    const QString out = creator.getBookSections(book(C::English, QStringLiteral("Fire & <Wind>")),
                                                section(QStringLiteral("a\"b<c"), 0, QStringLiteral("T")), nullptr);
    EXPECT_EQ(out, "<div id=\"a&quot;b&lt;c\" class=\"book-page\" data-section-index=\"0\">"
                   "<h1 class=\"book-title\">Fire &amp; &lt;Wind&gt;</h1><h1 class=\"book-page-title\">T</h1></div>");
}

// A section's title is text, as the book source carries it: markup in it is
// shown, never run or fetched. A favorite ending in the title keeps its
// place, counted in the title's visible text.
TEST_F(BookSectionHtml, ASectionTitleIsText)
{
    const struct
    {
        const char* title;
        // The heading as it should be escaped, cut before its last visible character, because the
        // favorite's span opens there.
        const char* written; // without its last character
        const char* last;
    } cases[] = {
        {"<img src=x onerror=\"window.__ran=1\">", "&lt;img src=x onerror=&quot;window.__ran=1&quot;", "&gt;"},
        {"<script>window.__ran=1</script>", "&lt;script&gt;window.__ran=1&lt;/script", "&gt;"},
        {"<a href=javascript:window.__ran=1>go</a>", "&lt;a href=javascript:window.__ran=1&gt;go&lt;/a", "&gt;"},
        {"Fish &amp; rice", "Fish &amp;amp; ric", "e"},
        {"Глава <i>1</i>", "Глава &lt;i&gt;1&lt;/i", "&gt;"},
    };
    // Marks the last character of the title. At index 1 there is no book title ahead, so offsets
    // begin at the heading: "Fish &amp; rice" has 15 characters as written, and the favorite from
    // 14 to 15 covers the final "e".
    const auto build = [&](const QString& title) {
        FakeSectionFavorites favorites;
        favorites.listed[1] = {favorite(kUuidA, 1, int(title.size()) - 1, 1, int(title.size()))};
        return html(C::English, section(QStringLiteral("s"), 1, title, {paragraph(8, QStringLiteral("x"))}), &favorites);
    };
    // The number of tags on a page with a harmless title and the same kind of favorite. A title
    // that is fully escaped adds no "<" of its own, so every case has to reach exactly this
    // number.
    const int elements = build(QStringLiteral("Title")).count(QLatin1Char('<'));
    for (const auto& c : cases) {
        // The table holds UTF-8 bytes with Cyrillic among them, so they are decoded before their
        // length is used for offsets.
        const QString out = build(QString::fromUtf8(c.title));
        EXPECT_TRUE(out.contains(QStringLiteral("<h1 class=\"book-page-title\">") + QString::fromUtf8(c.written) +
                                 firstSpan(kUuidA) + QString::fromUtf8(c.last) + QStringLiteral("</span></h1>")))
            << c.title << ": " << out.toStdString();
        EXPECT_EQ(out.count(QLatin1Char('<')), elements) << "no element of the title's: " << out.toStdString();
    }
}

TEST_F(BookSectionHtml, AnItemWithoutItsSectionRecordFails)
{
    BookSectionItem item = section(QStringLiteral("x"), 0, QStringLiteral("t"));
    // Part and index stay in place, so it is the missing record alone that makes the call fail.
    item.section.reset();
    try {
        html(C::English, item);
        // Reached when the call returns normally; without it the test would pass although nothing
        // was thrown.
        FAIL() << "nothing thrown";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "ERROR 0x52349785");
    }
}

// ---- Favorites ----

TEST_F(BookSectionHtml, AFavoriteFromOffsetZeroCoversTheTitles)
{
    FakeSectionFavorites favorites;
    // The end offset adds up as 12 characters of book title, 7 of "Chapter" and 1 of the text,
    // which makes 20.
    favorites.listed[0] = {favorite(kUuidA, 0, 0, 0, 20)}; // the book title, "Chapter" and "o"
    const QString out = html(C::English,
                             section(QStringLiteral("e-1"), 0, QStringLiteral("Chapter"), {paragraph(8, QStringLiteral("one two"))}),
                             &favorites);
    // The mark starts before the titles: whole elements go inside one span,
    // and the text's first letter gets a span of its own.
    EXPECT_EQ(out, "<div id=\"e-1\" class=\"book-page\" data-section-index=\"0\">" + button(kUuidA) + firstSpan(kUuidA) +
                       "<h1 class=\"book-title\">Дипа-самхита</h1><h1 class=\"book-page-title\">Chapter</h1></span>"
                       "<div><div class=\"paragraph paragraph--type-text\"><div>" + kSpan + "o</span>ne two</div></div></div></div>");
    // One favorite was handed out once, although it appears on the page as two spans.
    EXPECT_EQ(favorites.renderedCount(), 1);
    EXPECT_TRUE(actionsWithoutInlineHandlers(out));
}

TEST_F(BookSectionHtml, AFavoriteOverThreeSections)
{
    FakeSectionFavorites favorites;
    // The start is 1 for "T", 12 for "Translation:" and 2 for "ab", together 15. The end offset 2
    // in section 7 covers the "T" of the title and the first letter of the label.
    const auto across = favorite(kUuidA, 5, 15, 7, 2);
    // The same favorite is listed under all three sections; which part of it each page marks
    // follows from its own start and end.
    favorites.listed[5] = favorites.listed[6] = favorites.listed[7] = {across};
    const auto make = [&](quint64 index) {
        return html(C::English,
                    section(QStringLiteral("v%1").arg(index), index, QStringLiteral("T"),
                            {paragraph(5, QStringLiteral("abcd"))}),
                    &favorites);
    };
    const QString head = QStringLiteral("<div id=\"v%1\" class=\"book-page\" data-section-index=\"%1\">");
    // The label is visible text and counts towards the offsets, which is why it takes part in the
    // sums and can itself be split by a span.
    const QString label = QStringLiteral("<div class=\"note\">Translation:</div>");
    // First section: the button and the one "_span_1", from "T", "Translation:" and "ab" on.
    EXPECT_EQ(make(5), head.arg(5) + button(kUuidA) + "<h1 class=\"book-page-title\">T</h1><div>"
                       "<div class=\"paragraph paragraph--type-literary\">" + label + "<div>ab" + firstSpan(kUuidA) +
                       "cd</span></div></div></div></div>");
    // Middle section: from the titles to the end, a plain span, no button.
    EXPECT_EQ(make(6), head.arg(6) + kSpan + "<h1 class=\"book-page-title\">T</h1><div>"
                       "<div class=\"paragraph paragraph--type-literary\">" + label + "<div>abcd</div></div></div></span></div>");
    // Last section: from the titles to offset 2.
    EXPECT_EQ(make(7), head.arg(7) + kSpan + "<h1 class=\"book-page-title\">T</h1></span><div>"
                       "<div class=\"paragraph paragraph--type-literary\"><div class=\"note\">" + kSpan +
                       "T</span>ranslation:</div><div>abcd</div></div></div></div>");
    // One favorite in each of three lists, and the counter was not reset between the pages.
    EXPECT_EQ(favorites.renderedCount(), 3);
}

TEST_F(BookSectionHtml, TwoFavoritesInStoreOrder)
{
    FakeSectionFavorites favorites;
    // B is stored first though it starts later in the text.
    favorites.listed[2] = {favorite(kUuidB, 2, 3, 2, 4), favorite(kUuidA, 2, 1, 2, 2)};
    // Offsets in "T" and "abcd": "a" is 1 to 2 and "c" is 3 to 4. The buttons keep the stored
    // order, B then A, while the spans stand in text order, so inserting one mark must not shift
    // the other.
    const QString out =
        html(C::English, section(QStringLiteral("s"), 2, QStringLiteral("T"), {paragraph(8, QStringLiteral("abcd"))}), &favorites);
    EXPECT_EQ(out, "<div id=\"s\" class=\"book-page\" data-section-index=\"2\">" + button(kUuidB) + button(kUuidA) +
                       "<h1 class=\"book-page-title\">T</h1><div><div class=\"paragraph paragraph--type-text\"><div>" +
                       firstSpan(kUuidA) + "a</span>b" + firstSpan(kUuidB) + "c</span>d</div></div></div></div>");
}

TEST_F(BookSectionHtml, AFavoriteThatDoesNotFitIsSkippedAndTheRestRender)
{
    struct Case
    {
        const char* what;
        // Shares section 2 with two favorites that fit. The visible text there is "T" and "abcd",
        // five characters, so 50 and 60 lie far outside, and the first case ends in section 1
        // before it starts in 2.
        std::shared_ptr<const Favorite> misfit;
        const char* error;
    };
    const Case cases[] = {
        {"ends before it starts", favorite(kUuidC, 2, 1, 1, 2), "ERROR 0x84F13B64"},
        {"starts beyond the text", favorite(kUuidC, 2, 50, 2, 60), "ERROR 0x858f9F50"},
        {"ends beyond the text", favorite(kUuidC, 2, 1, 2, 60), "ERROR 0x858f9F51"},
    };
    for (const Case& c : cases) {
        FakeSectionFavorites favorites;
        // The misfit stands between the two good ones, so that giving up at the first error would
        // lose B and fail the test.
        favorites.listed[2] = {favorite(kUuidA, 2, 1, 2, 2), c.misfit, favorite(kUuidB, 2, 3, 2, 4)};
        MessageLog log;
        const QString out = html(C::English, section(QStringLiteral("s"), 2, QStringLiteral("T"),
                                                     {paragraph(8, QStringLiteral("abcd"))}),
                                 &favorites);
        // Compares the end of the page alone, which leaves open what is written ahead of the
        // titles.
        EXPECT_TRUE(out.endsWith("<div>" + firstSpan(kUuidA) + "a</span>b" + firstSpan(kUuidB) + "c</span>d</div></div></div></div>"))
            << c.what << ": " << out.toStdString();
        // The quotation mark and "class" after the id make this match a span and not the button,
        // where the same id is followed by "data-action". The check therefore says nothing about a
        // button for the skipped favorite.
        EXPECT_FALSE(out.contains(QStringLiteral("favorite_%1_span_1\" class").arg(QLatin1String(kUuidC)))) << c.what;
        EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(c.error))) << c.what;
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Skipping invalid favorite markup for section 's', favorite '") +
                                                   QLatin1String(kUuidC)))
            << c.what;
    }
}

TEST_F(BookSectionHtml, AFavoriteOverUnbalancedMarkupIsMarkedOnceTheMarkupIsMended)
{
    FakeSectionFavorites favorites;
    // With the stray tag gone the text is "abcde" after "T": A from 2 to 4 is "bc" and B from 1 to
    // 2 is "a". A runs across the place where the tag stood.
    favorites.listed[1] = {favorite(kUuidA, 1, 2, 1, 4), favorite(kUuidB, 1, 1, 1, 2)};
    MessageLog log;
    // The library's own markup: an element closed that was never opened.
    // The sanitizer drops the stray tag, so both favorites fit.
    const QString out = html(C::English, section(QStringLiteral("s"), 1, QStringLiteral("T"),
                                                 {paragraph(8, QStringLiteral("ab</i>cde"))}),
                             &favorites);
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Skipping invalid favorite markup"))) << out.toStdString();
    // "bc" has to come out as one unbroken span, which shows that offsets are counted on the
    // mended markup.
    EXPECT_TRUE(out.contains(QStringLiteral("<div>") + firstSpan(kUuidB) + "a</span>" + firstSpan(kUuidA) +
                             "bc</span>de</div>"))
        << out.toStdString();
}

} // namespace
} // namespace tarnolix::test
