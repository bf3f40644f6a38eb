/*
 * Feeds small hand-written XML documents to BookBaseParser and BookParser and compares the
 * structures they return, the warnings they log and the errors they throw. A base record is given
 * as bare XML. An edition is put together by the helpers from property, section and part fragments
 * and is parsed under a language and book id that the test supplies. Parsing an edition gives a
 * pair: the book, and the word pairs collected from its word-by-word paragraphs. Where warnings
 * matter, a LogCapture is created before the parser runs, and its whole list is usually compared,
 * so an extra warning fails the test as well as a lost one.
 */
#include "updates/BookParser.h"

#include "tests/core/ExceptionText.h"
#include "tests/core/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Language = TarnolixConstants::Language;

// The fragments go in as raw XML, so text holding markup must be escaped by the caller, and an
// empty fragment leaves an empty element. The three values are passed to one arg() call, which
// replaces the places in a single pass: a "%1" inside a fragment survives. The limit cases rely on
// this to use the finished edition as a template in its turn; chained arg() calls would fill that
// "%1" with the next fragment.
QByteArray edition(const QString& properties, const QString& sections, const QString& parts)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><properties>%1</properties>"
                          "<content><sections>%2</sections><parts>%3</parts></content></data>")
        .arg(properties, sections, parts)
        .toUtf8();
}

// A section with nothing but its code and index, for tests on numbering. The arg() calls are
// chained, so a code must not hold a percent place of its own: the index would be written into it.
QString section(const QString& code, int index)
{
    return QStringLiteral("<section><code>%1</code><index>%2</index></section>").arg(code).arg(index);
}

// Makes markup travel as character data: "<p>" is written as "&lt;p&gt;", and the XML reader hands
// back the three original characters. Without this step the tag would become a child element of
// the value, which spoils it.
QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Lists of ids keep the order of the XML. The foreign <x> between categories 4 and 5 adds no entry
// and does not end the list, and the empty log at the end shows that it is passed over silently.
TEST(BookBaseParser, ReadsEveryField)
{
    LogCapture log;
    BookBaseParser parser(
        "<data><archi_book_id>12</archi_book_id><id>101</id><slug>dipa</slug><name>Dipa</name>"
        "<cover>http://127.0.0.1:1/c.png</cover><is_article>1</is_article>"
        "<authors><id>1</id><id>2</id></authors><commentators><id>3</id></commentators>"
        "<categories><id>4</id><x>bad</x><id>5</id></categories>"
        "<languages><language>ru</language><language>en</language></languages>"
        "<related_books><id>102</id></related_books><other_publications><id>107</id></other_publications></data>");
    const auto base = parser.parse();
    EXPECT_EQ(base->id, 101);
    EXPECT_EQ(base->archiBookId, 12);
    EXPECT_TRUE(base->isArticle);
    EXPECT_EQ(base->slug, QStringLiteral("dipa"));
    EXPECT_EQ(base->name, QStringLiteral("Dipa"));
    EXPECT_EQ(base->cover, QStringLiteral("http://127.0.0.1:1/c.png"));
    EXPECT_EQ(base->authors, (std::vector<int>{1, 2}));
    EXPECT_EQ(base->commentators, (std::vector<int>{3}));
    EXPECT_EQ(base->categories, (std::vector<int>{4, 5}));
    EXPECT_EQ(base->languages, (std::vector<Language>{TarnolixConstants::Russian, TarnolixConstants::English}));
    EXPECT_EQ(base->relatedBooks, (std::vector<int>{102}));
    EXPECT_EQ(base->otherPublications, (std::vector<int>{107}));
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

// The language and the book id come from the caller: the edition says "en" but is read as Russian
// with one warning, and 42 appears nowhere in the XML. The number "x" gives 0, and a download file
// without a path is still kept.
TEST(BookParser, ReadsTheEditionPropertiesUnderTheArchiveLanguage)
{
    LogCapture log;
    BookParser parser(TarnolixConstants::Russian,
                      edition(QStringLiteral(
                                  "<language>en</language><name>Full name</name><cover>c.png</cover>"
                                  "<annotation>&lt;p&gt;About&lt;/p&gt;</annotation>"
                                  "<search_macros_section>m<b>x</b></search_macros_section>"
                                  "<parent_translator_id>1</parent_translator_id><translator_id>2</translator_id>"
                                  "<editor_id>3</editor_id><publisher_id>4</publisher_id>"
                                  "<publishing_year>2019</publishing_year><ISBN>978</ISBN>"
                                  "<pages_count>48</pages_count><book_copies>x</book_copies>"
                                  "<download_files><file><file>a.pdf</file><name>A</name><extension>pdf</extension>"
                                  "<size>10</size><order>2</order></file><file><name>B</name></file></download_files>"),
                              QString(), QString()),
                      42);
    const auto [book, wordByWord] = parser.parse();
    const BookInfo& info = *book->info;
    EXPECT_EQ(info.bookId, 42);
    EXPECT_EQ(info.language, TarnolixConstants::Russian);
    EXPECT_EQ(wordByWord->language, TarnolixConstants::Russian);
    EXPECT_EQ(info.name, QStringLiteral("Full name"));
    // No <short_name> is given here, so the full name stands in for it; the second parser below
    // has one and keeps it.
    EXPECT_EQ(info.shortName, QStringLiteral("Full name"));
    // The escaped tags are decoded by the XML reading, so the annotation holds real markup, unlike
    // the search macro, whose <b> is a child element.
    EXPECT_EQ(info.annotation, QStringLiteral("<p>About</p>"));
    EXPECT_EQ(info.searchMacrosSection, QString()); // markup spoils it
    EXPECT_EQ(info.cover, QStringLiteral("c.png"));
    EXPECT_EQ(info.parentTranslatorId, 1);
    EXPECT_EQ(info.translatorId, 2);
    EXPECT_EQ(info.editorId, 3);
    EXPECT_EQ(info.publisherId, 4);
    EXPECT_EQ(info.publishingYear, 2019);
    EXPECT_EQ(info.ISBN, QStringLiteral("978"));
    EXPECT_EQ(info.pagesCount, 48);
    EXPECT_EQ(info.bookCopies, 0);
    ASSERT_EQ(info.downloadFiles.size(), 2u);
    EXPECT_EQ(info.downloadFiles[0].file, QStringLiteral("a.pdf"));
    EXPECT_EQ(info.downloadFiles[0].name, QStringLiteral("A"));
    EXPECT_EQ(info.downloadFiles[0].extension, QStringLiteral("pdf"));
    EXPECT_EQ(info.downloadFiles[0].size, 10);
    EXPECT_EQ(info.downloadFiles[0].order, 2);
    EXPECT_EQ(info.downloadFiles[1].name, QStringLiteral("B"));
    // Exactly one warning, the one on the language: the spoiled search macro, the unreadable copy
    // count and the incomplete download file are not reported.
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings()[0].startsWith(QStringLiteral("BookParser::readProperties: language \"en\" differs")));

    // Here the edition's own language agrees with the caller's. The log is shared with the first
    // parser, so the count checked below stays at 1 when this one adds nothing.
    BookParser named(TarnolixConstants::English,
                     edition(QStringLiteral("<name>N</name><short_name>S</short_name><language>en</language>"),
                             QString(), QString()),
                     1);
    EXPECT_EQ(named.parse().first->info->shortName, QStringLiteral("S"));
    EXPECT_EQ(log.warnings().size(), 1);
}

// Sections are numbered by their place among those kept, whatever index they carry. Seven are
// written; the one without content and the one with only spaces are dropped with a warning each
// and take no number, so "1.3" is expected to be 3 and its 4 is reported. After that the numbering
// is known to be broken: the 9 of "1.4", where 4 is due, and the missing index of "1.5" add no
// further warning.
TEST(BookParser, NumbersSectionsInOrderAndReportsABrokenIndexOnce)
{
    LogCapture log;
    BookParser parser(TarnolixConstants::English,
                      edition(QString(),
                              section("1.1", 1) + section("1.2", 2) + QStringLiteral("<section/>")
                                  + QStringLiteral("<section>  </section>") + section("1.3", 4) + section("1.4", 9)
                                  + QStringLiteral("<section><code>1.5</code><parent_code>1.1</parent_code>"
                                                   "<left>3</left><right>4</right><depth>2</depth><slug>s</slug>"
                                                   "<name>n</name><number_code_section>1</number_code_section>"
                                                   "<number_code_chapter>2</number_code_chapter>"
                                                   "<number_code_poem>3</number_code_poem>"
                                                   "<number_other_poems>4</number_other_poems><title>t</title>"
                                                   "</section>"),
                              QString()),
                      7);
    const auto book = parser.parse().first;
    // The size is asserted, not just expected, because the code below indexes up to the fifth
    // section.
    ASSERT_EQ(book->sections.size(), 5u);
    QStringList codes;
    for (std::size_t i = 0; i < book->sections.size(); ++i) {
        codes << book->sections[i]->code;
        EXPECT_EQ(book->sections[i]->index, int(i) + 1);
    }
    EXPECT_EQ(codes, (QStringList{"1.1", "1.2", "1.3", "1.4", "1.5"}));
    const BookSection& last = *book->sections[4];
    EXPECT_EQ(last.parentCode, QStringLiteral("1.1"));
    EXPECT_EQ(last.left, 3);
    EXPECT_EQ(last.right, 4);
    EXPECT_EQ(last.depth, 2);
    EXPECT_EQ(last.slug, QStringLiteral("s"));
    EXPECT_EQ(last.name, QStringLiteral("n"));
    EXPECT_EQ(last.numberCodeSection, 1);
    EXPECT_EQ(last.numberCodeChapter, 2);
    EXPECT_EQ(last.numberCodePoem, 3);
    EXPECT_EQ(last.numberOtherPoems, 4);
    EXPECT_EQ(last.title, QStringLiteral("t"));
    EXPECT_EQ(log.warnings(),
              (QStringList{QStringLiteral("BookParser::readSection: section is empty (bookId=7)"),
                           QStringLiteral("BookParser::readSection: section is empty (bookId=7)"),
                           QStringLiteral("BookParser::readSection: индексы секций книги повреждены (bookId=7 "
                                          "sectionCode='1.3' receivedIndex=4 desiredIndex=3)")}));
}

TEST(BookParser, ReadsPartsWithTheirParagraphKindsAndDecodedReferences)
{
    // The order matters: the element at position i must be read as kind i + 1, so "unallocated" is
    // 1 and "quote-sanskrit-translate" is 10. A new kind belongs at the position of its number,
    // and the counts of 10 below grow with it.
    const char* const kinds[] = {"unallocated", "sanskrit", "diacritic", "word-by-word", "literary", "comment",
                                 "comment-plus", "text", "quote-sanskrit", "quote-sanskrit-translate"};
    QString entities;
    // One arg() call fills all four places, so the tag, the data-n attribute and the text each
    // carry the kind's name and a mix-up between paragraphs shows.
    for (const char* kind : kinds)
        entities += QStringLiteral("<%1 class=\"k\" data-n=\"%1\">%1 text</%1>").arg(kind);
    LogCapture log;
    BookParser parser(
        TarnolixConstants::English,
        edition(QString(), QString(),
                QStringLiteral("<part><section-code>1.1</section-code><title>T<b>x</b></title>%1</part>"
                               "<part/>"
                               "<part><section-code>1.2</section-code><poem>skipped</poem>"
                               "<text>&amp;eacute;&amp;#233;&amp;#xE9; &amp;amp;lt; &#233; &amp;nosuch;</text></part>"
                               "<part><title>only a title</title></part>")
                    .arg(entities)),
        1);
    const auto book = parser.parse().first;
    // Four parts are written and three come back: the empty <part/> is dropped, while the one with
    // only a title is kept without paragraphs.
    ASSERT_EQ(book->parts.size(), 3u);
    const BookPart& first = *book->parts[0];
    EXPECT_EQ(first.sectionCode, QStringLiteral("1.1"));
    // The <b> inside the title is an element, not text, so the whole title is lost, not just the
    // bold piece.
    EXPECT_EQ(first.title, QString());
    ASSERT_EQ(first.entities.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(kinds[i]);
        EXPECT_EQ(first.entities[i]->kind, i + 1);
        EXPECT_EQ(first.entities[i]->attributes.value("class"), QStringLiteral("k"));
        EXPECT_EQ(first.entities[i]->attributes.value("data-n"), QString::fromUtf8(kinds[i]));
    }
    EXPECT_EQ(first.entities[7]->texts, QStringList{QStringLiteral("text text")});

    const BookPart& second = *book->parts[1];
    EXPECT_EQ(second.sectionCode, QStringLiteral("1.2"));
    ASSERT_EQ(second.entities.size(), 1u);
    // References are resolved once by the XML reading and once more in the paragraph.
    // "&amp;eacute;" becomes "&eacute;" and then é, and the decimal and hexadecimal forms end the
    // same way. "&amp;amp;lt;" becomes "&amp;lt;" and then "&lt;", where it must stop: a third
    // round would turn it into a bare "<" and so into markup. An unknown name such as "&nosuch;"
    // stays as written.
    EXPECT_EQ(joinStrings(*second.entities[0]), QStringLiteral("\u00e9\u00e9\u00e9 &lt; \u00e9 &nosuch;"));
    EXPECT_EQ(book->parts[2]->title, QStringLiteral("only a title"));
    EXPECT_TRUE(book->parts[2]->entities.empty());
    // The unknown "poem" element (the word-by-word paragraph above was
    // not in any reader's style, so it warns as well).
    EXPECT_TRUE(log.warnings().contains(QStringLiteral("XMLParser: Unknown element")));
}

TEST(BookParser, CutsLongParagraphsAtParagraphMarks)
{
    // Each mark overwrites three characters, so the text keeps its length and the positions in the
    // cases are exact. A mark must start at least three characters before the end, or the text
    // would grow.
    auto textWithMarks = [](int length, std::initializer_list<int> marks) {
        QString text(length, QLatin1Char('x'));
        for (int at : marks)
            text.replace(at, 3, QStringLiteral("<p>"));
        return text;
    };
    struct Case
    {
        QString text;
        std::vector<std::pair<int, int>> chunks; // [from, to)
    };
    // A cut falls just before a "<p>" that lies more than 500 characters from the start of the
    // current chunk. With marks at 0, 300, 700 and 1100, 300 is too near, 700 cuts, and 1100 is
    // only 400 past that cut. Marks at 501 and 1002 both cut, and the rest may be short, here 198
    // characters. A mark at exactly 500 does not cut, text without marks stays whole, and empty
    // text gives one empty chunk, not an empty list.
    const Case cases[] = {
        {QString(), {{0, 0}}},
        {textWithMarks(1200, {0, 300, 700, 1100}), {{0, 700}, {700, 1200}}},
        {textWithMarks(1200, {0, 501, 1002}), {{0, 501}, {501, 1002}, {1002, 1200}}},
        {textWithMarks(1000, {500}), {{0, 1000}}},
        {textWithMarks(900, {}), {{0, 900}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        QStringList expected;
        for (const auto& [from, to] : c.chunks)
            expected << c.text.mid(from, to - from);
        EXPECT_EQ(BookParser::splitIntoChunks(c.text), expected);
    }

    // The same cut through the whole parser. Each escaped mark takes nine characters in the XML,
    // so the break at 700 shows that lengths are counted in the decoded text.
    const QString text = textWithMarks(1200, {0, 300, 700, 1100});
    BookParser parser(TarnolixConstants::English,
                      edition(QString(), QString(),
                              QStringLiteral("<part><section-code>1</section-code><text>%1</text></part>")
                                  .arg(xmlEscaped(text))),
                      1);
    const auto book = parser.parse().first;
    ASSERT_EQ(book->parts.size(), 1u);
    EXPECT_EQ(book->parts[0]->entities[0]->texts, (QStringList{text.left(700), text.mid(700)}));
}

// In the first part the section code comes after the paragraphs, yet their pairs must be filed
// under "2.1", so they cannot be filed before the whole part is read. The <text> paragraph repeats
// the word-by-word content to show that only the other kind is rewritten.
TEST(BookParser, RewritesWordByWordParagraphsAndCollectsTheirPairsBySection)
{
    LogCapture log;
    BookParser parser(
        TarnolixConstants::Russian,
        edition(QString(), QString(),
                QStringLiteral("<part><word-by-word>dharma — долг; karma — действие</word-by-word>"
                               "<text>dharma — долг; karma — действие</text>"
                               "<word-by-word>yoga - союз</word-by-word><section-code>2.1</section-code></part>"
                               "<part><section-code>2.2</section-code><word-by-word>word note: ведь</word-by-word>"
                               "</part>")),
        9);
    const auto [book, wordByWord] = parser.parse();
    ASSERT_EQ(book->parts.size(), 2u);
    const auto& entities = book->parts[0]->entities;
    // The link target is trimmed but the visible text keeps its spaces: the blank after the
    // semicolon ends up inside the second link, as " karma".
    EXPECT_EQ(joinStrings(*entities[0]),
              QStringLiteral("<i><a href=\"tarnolix://wbwsearch.ru?original=dharma\">dharma</a></i> — долг;"
                             "<i><a href=\"tarnolix://wbwsearch.ru?original=karma\"> karma</a></i> — действие"));
    EXPECT_EQ(joinStrings(*entities[1]), QStringLiteral("dharma — долг; karma — действие"));
    EXPECT_EQ(joinStrings(*entities[2]),
              QStringLiteral("<i><a href=\"tarnolix://wbwsearch.ru?original=yoga\">yoga </a></i>- союз"));
    // Without a dash there is no word and meaning to split, so the paragraph is left as it came,
    // section "2.2" gets no key in the pairs, and one warning names the book and section.
    EXPECT_EQ(joinStrings(*book->parts[1]->entities[0]), QStringLiteral("word note: ведь"));

    using Pairs = WordByWordDataForIndex::WordPairs;
    EXPECT_EQ(wordByWord->pairs.keys(), QList<QString>{QStringLiteral("2.1")});
    // Both word-by-word paragraphs of the part add to the same entry, and words and meanings are
    // stored trimmed, whether a long dash or a hyphen parts them.
    EXPECT_EQ(wordByWord->pairs.value(QStringLiteral("2.1")),
              (Pairs{{"dharma", "долг"}, {"karma", "действие"}, {"yoga", "союз"}}));
    EXPECT_EQ(log.warnings(), QStringList{QStringLiteral("processWordByWord for book 9 section 2.2 failed")});
}

// Each text past its limit refuses the book with the field named (never its
// text); at the limit it is read as it came.
TEST(BookParser, TextsPastTheirLimitsRefuseTheBook)
{
    using namespace BookTextLimits;
    // The filler is a Cyrillic letter of two bytes in UTF-8, so a text at its limit has twice as
    // many bytes. It must still pass, which holds the limits to characters.
    const auto filler = [](int length) { return QString(length, QChar(0x0436)); };
    struct Case
    {
        // The name expected in the error message, so it must match the parser's wording exactly.
        const char* field;
        int cap;
        QString xml; // "%1" is the text
        bool base;
    };
    // Each document is valid except for the length of the one text under test. Sections whose
    // slug, name or title is tested carry a short code of their own.
    const Case cases[] = {
        {"book slug", kCode, QStringLiteral("<data><id>5</id><slug>%1</slug></data>"), true},
        {"book name", kName, QStringLiteral("<data><id>5</id><name>%1</name></data>"), true},
        {"book cover", kName, QStringLiteral("<data><id>5</id><cover>%1</cover></data>"), true},
        {"edition name", kName, QString::fromUtf8(edition(QStringLiteral("<name>%1</name>"), {}, {})), false},
        {"edition short name", kName,
         QString::fromUtf8(edition(QStringLiteral("<name>n</name><short_name>%1</short_name>"), {}, {})), false},
        {"ISBN", kCode, QString::fromUtf8(edition(QStringLiteral("<ISBN>%1</ISBN>"), {}, {})), false},
        {"search macro", kName,
         QString::fromUtf8(edition(QStringLiteral("<search_macros_section>%1</search_macros_section>"), {}, {})),
         false},
        {"download file name", kName,
         QString::fromUtf8(
             edition(QStringLiteral("<download_files><file><name>%1</name></file></download_files>"), {}, {})),
         false},
        {"section code", kCode,
         QString::fromUtf8(edition({}, QStringLiteral("<section><code>%1</code></section>"), {})), false},
        {"section slug", kCode,
         QString::fromUtf8(edition({}, QStringLiteral("<section><code>1</code><slug>%1</slug></section>"), {})),
         false},
        {"section name", kName,
         QString::fromUtf8(edition({}, QStringLiteral("<section><code>1</code><name>%1</name></section>"), {})),
         false},
        {"section title", kName,
         QString::fromUtf8(edition({}, QStringLiteral("<section><code>1</code><title>%1</title></section>"), {})),
         false},
        {"part section code", kCode,
         QString::fromUtf8(edition({}, {}, QStringLiteral("<part><section-code>%1</section-code></part>"))), false},
        {"part title", kName,
         QString::fromUtf8(edition({}, {}, QStringLiteral("<part><title>%1</title></part>"))), false},
        {"paragraph attribute", kName,
         QString::fromUtf8(edition({}, {}, QStringLiteral("<part><text class=\"%1\">x</text></part>"))), false},
        {"paragraph", kParagraph,
         QString::fromUtf8(edition({}, {}, QStringLiteral("<part><text>%1</text></part>"))), false},
        {"word-by-word paragraph", kWordByWord,
         QString::fromUtf8(edition({}, {}, QStringLiteral("<part><word-by-word>%1</word-by-word></part>"))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The result is dropped, since only the exception counts. A base record brings its id 5 in
        // the XML and an edition gets 5 from here, so one expected message serves both.
        const auto parse = [&](int length) {
            const QByteArray xml = c.xml.arg(filler(length)).toUtf8();
            if (c.base)
                BookBaseParser(xml).parse();
            else
                BookParser(TarnolixConstants::Russian, xml, 5).parse();
        };
        EXPECT_EQ(errorOf([&] { parse(c.cap); }), QStringLiteral("<no exception>"));
        // One character more is refused. The message gives the limit, not the length found.
        EXPECT_EQ(errorOf([&] { parse(c.cap + 1); }),
                  QStringLiteral("Book text too long: %1 of more than %2 characters (bookId=5)")
                      .arg(QLatin1String(c.field))
                      .arg(c.cap));
    }
}

// An annotation past its limit is cut, never inside a tag, a character
// reference or a surrogate pair, and the cut is logged.
TEST(BookParser, AnAnnotationPastItsLimitIsCut)
{
    const int cap = BookTextLimits::kAnnotation;
    // Leaves exactly ten characters before the limit, so each case is decided by the few
    // characters added after it.
    const QString body(cap - 10, QLatin1Char('a'));
    struct Case
    {
        QString annotation;
        QString expected;
    };
    // In the ten characters left, "<b>bold" takes 7 and "</b>" would end at 11, so the cut falls
    // before the closing tag and <b> stays open. The link would end at 14 and goes whole. "&amp;"
    // after seven letters would end at 12, counted as its five characters and not as the one it
    // stands for. The emoji takes two UTF-16 units, 10 and 11, so neither half stays. Ten plain
    // digits fit exactly and are not cut.
    const Case cases[] = {
        {body + QStringLiteral("<b>bold</b> and more"), body + QStringLiteral("<b>bold")},
        {body + QStringLiteral("xx<a href=\"x\">"), body + QStringLiteral("xx")},
        {body + QStringLiteral("xxxxxxx&amp;z"), body + QStringLiteral("xxxxxxx")},
        {body + QStringLiteral("xxxxxxxxx") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z"),
         body + QStringLiteral("xxxxxxxxx")},
        {body + QStringLiteral("0123456789"), body + QStringLiteral("0123456789")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation.mid(cap - 10).toStdString());
        LogCapture log;
        BookParser parser(TarnolixConstants::English,
                          edition(QStringLiteral("<annotation>%1</annotation>").arg(xmlEscaped(c.annotation)), {}, {}),
                          8);
        EXPECT_EQ(parser.parse().first->info->annotation, c.expected);
        // The logged length is what is left after stepping back to a clean place, so it may be
        // below the limit: three below it in the first case.
        const QStringList expectedLog =
            c.annotation == c.expected
                ? QStringList()
                : QStringList{QStringLiteral("BookParser::readProperties: annotation longer than %1 characters "
                                             "cut to %2 (bookId=8)")
                                  .arg(cap)
                                  .arg(c.expected.size())};
        EXPECT_EQ(log.warnings(), expectedLog);
    }
}

// A paragraph nested 100,000 divs deep is read as the text it is (its markup
// is text in the XML); nested as elements, it is markup inside a value and
// spoils the paragraph. Neither goes down a call per level.
TEST(BookParser, AParagraphNestedDeepIsReadWithoutRecursion)
{
    const int depth = 100000;
    const QString html = QStringLiteral("<div>").repeated(depth) + QStringLiteral("deep")
                         + QStringLiteral("</div>").repeated(depth);
    // The escaped divs make one text of 1,100,004 characters (100,000 times 11, plus "deep"). The
    // paragraph limit must stay at or above that, or the book would be refused here.
    BookParser asText(TarnolixConstants::English,
                      edition({}, {},
                              QStringLiteral("<part><section-code>1</section-code><text>%1</text></part>")
                                  .arg(xmlEscaped(html))),
                      1);
    const auto text = asText.parse().first;
    ASSERT_EQ(text->parts.size(), 1u);
    ASSERT_EQ(text->parts[0]->entities.size(), 1u);
    EXPECT_EQ(joinStrings(*text->parts[0]->entities[0]), html);

    BookParser asElements(TarnolixConstants::English,
                          edition({}, {},
                                  QStringLiteral("<part><section-code>1</section-code><text>%1</text>"
                                                 "<text>after</text></part>")
                                      .arg(html)),
                          1);
    const auto elements = asElements.parse().first;
    ASSERT_EQ(elements->parts.size(), 1u);
    // The spoiled paragraph keeps its place as an empty one, and "after" shows that the reader
    // comes out of all the nested elements at the right point and goes on with the next paragraph.
    ASSERT_EQ(elements->parts[0]->entities.size(), 2u);
    EXPECT_EQ(joinStrings(*elements->parts[0]->entities[0]), QString());
    EXPECT_EQ(joinStrings(*elements->parts[0]->entities[1]), QStringLiteral("after"));
}

} // namespace
