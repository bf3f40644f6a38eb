/*
 * Builds small books in memory, passes them to indexBookDocuments and checks the documents its
 * sink receives. The fixture's run() copies each document into a plain map as it arrives, so the
 * tests can compare fields after the call has moved on. One CachedDocument is carried through the
 * runs of a test, which shows whether fields of one book leak into the next. The holder's own
 * rules are then tested alone, and the last test sends documents through a real index writer to
 * count the terms that come out.
 */
#include "search/index/BookDocuments.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "search/index/Analyzers.h"
#include "search/index/StringReader.h"
#include "tests/support/MessageLog.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarnolix;
using tarnolix::test::MessageLog;

namespace {

using Snapshot = std::map<std::wstring, std::wstring>;

// Reads blocks of up to 64 characters until read() returns 0 or less. Only the first n characters
// of the buffer are appended, since a short block leaves older characters behind it.
std::wstring readAll(const Lucene::ReaderPtr& reader)
{
    std::wstring text;
    wchar_t buffer[64];
    for (int32_t n; (n = reader->read(buffer, 0, 64)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

// The document's fields by name: stored text, or what a reader field reads.
Snapshot snapshot(const Lucene::DocumentPtr& document)
{
    Snapshot fields;
    for (const Lucene::FieldablePtr& field : document->getFields()) {
        // Checked before the assignment below, which would silently overwrite an earlier field of
        // the same name.
        EXPECT_EQ(fields.count(field->name()), 0u) << "one field per name";
        EXPECT_FALSE(field->isTermVectorStored());
        // A field holding a reader has its text only there, so the reader is read to its end here.
        fields[field->name()] = field->readerValue() ? readAll(field->readerValue()) : field->stringValue();
    }
    return fields;
}

std::shared_ptr<BookSection> section(const QString& code, const QString& slug, const QString& title = {})
{
    auto result = std::make_shared<BookSection>();
    result->code = code;
    result->slug = slug;
    result->title = title;
    return result;
}

// A part whose elements hold the given paragraphs.
std::shared_ptr<BookPart> part(const QString& code, const std::vector<QStringList>& elements)
{
    // Each inner list becomes one entity: {{"p0", "p1"}, {"q0"}} gives two, with two paragraphs
    // and one. The section code is what ties the part to its section.
    auto result = std::make_shared<BookPart>();
    result->sectionCode = code;
    for (const QStringList& paragraphs : elements)
        result->entities.push_back(std::make_shared<BookEntity>(quint8(8), QMap<QString, QString>{},
                                                                QStringList(paragraphs)));
    return result;
}

// All the input of one indexBookDocuments call. Copying the vectors from one book to another
// shares the sections and parts instead of cloning them.
struct BookRows
{
    BookBase base;
    BookInfo info;
    std::vector<std::shared_ptr<BookSection>> sections;
    std::vector<std::shared_ptr<BookPart>> parts;
};

// Gives both rows the same id and leaves sections and parts empty for the test to fill. The
// language is English unless a test overwrites it.
BookRows book(int id, std::vector<int> categories, const QString& macro = {})
{
    BookRows result;
    result.base.id = id;
    result.base.slug = QStringLiteral("gita");
    result.base.categories = std::move(categories);
    result.info.bookId = id;
    result.info.language = TarnolixConstants::English;
    result.info.searchMacrosSection = macro;
    return result;
}

class BookDocumentsTest : public ::testing::Test
{
protected:
    // A new holder has no document and set() throws on it, so it must be cleared before the first
    // run.
    BookDocumentsTest() { cachedDocumentClear(cached); }

    // Indexes the book, keeping a snapshot of every document; the sink's text
    // must be what "A" reads.
    void run(const BookRows& each, int language = TarnolixConstants::English)
    {
        indexBookDocuments(
            language, cached, each.base, each.info, each.sections, each.parts, [this] { ++stops; },
            [this](const Lucene::DocumentPtr& document, const std::wstring& text) {
                // The sink gets the holder's own document, not a copy, so its fields are taken out
                // right here instead of keeping the pointer.
                EXPECT_EQ(document, cached.document());
                documents.push_back(snapshot(document));
                EXPECT_EQ(documents.back()[L"A"], text);
            });
    }

    // Returns the message of the Exception thrown, or a placeholder that matches no expected
    // message. Documents delivered before the throw stay in `documents`, so a test can see how far
    // indexing got.
    QString failure(const BookRows& each)
    {
        try {
            run(each);
        } catch (const Exception& error) {
            return error.message();
        }
        return QStringLiteral("<nothing thrown>");
    }

    CachedDocument cached;
    // Grows over all the runs of a test unless the test clears it, as `stops` does too.
    std::vector<Snapshot> documents;
    int stops = 0;
};

TEST_F(BookDocumentsTest, OneDocumentPerParagraphWithTheTitleFirst)
{
    // The repeated category 3 and the repeated :book_slug check that neither is collapsed: the
    // categories come out as "3 17 3" and the macro as "/gita/s-2/gita".
    BookRows each = book(12, {3, 17, 3}, QStringLiteral("/:book_slug/:section_slug/:book_slug"));
    each.sections = {section(QStringLiteral("1.2"), QStringLiteral("s-2"), QStringLiteral("T"))};
    each.parts = {part(QStringLiteral("1.2"), {{"p0", "p1"}, {"q0"}})};
    run(each);

    // Only the element index, paragraph index and text differ between the three documents. The
    // paragraph index restarts in each element, so q0 is 1/0, and the title goes before p0 alone.
    const auto expected = [](const wchar_t* ei, const wchar_t* pi, const std::wstring& text) {
        return Snapshot{{L"bid", L"12"}, {L"s", L"1.2"}, {L"ei", ei},  {L"pi", pi},
                        {L"sn", L"/gita/s-2/gita"}, {L"c", L"3 17 3"}, {L"A", text}, {L"E", text}};
    };
    // ASSERT, because the lines below would index past the end of a shorter vector.
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0], expected(L"0", L"0", L"T\n\np0"));
    EXPECT_EQ(documents[1], expected(L"0", L"1", L"p1"));
    EXPECT_EQ(documents[2], expected(L"1", L"0", L"q0"));
    // Three documents but one call: the stop check does not run per paragraph.
    EXPECT_EQ(stops, 1);
}

TEST_F(BookDocumentsTest, EmptyMacroAndNoCategoryLeaveTheirFieldsOut)
{
    BookRows first = book(1, {5}, QStringLiteral("x-:section_slug"));
    first.sections = {section(QStringLiteral("1"), QStringLiteral("one"))};
    first.parts = {part(QStringLiteral("1"), {{"a"}})};
    // Runs between two books that have both fields, through the same holder: "sn" and "c" of the
    // first must be gone here, and come back for the third.
    BookRows bare = book(2, {});
    bare.sections = first.sections;
    bare.parts = first.parts;
    BookRows again = book(3, {7, 8}, QStringLiteral(":section_slug"));
    again.sections = first.sections;
    again.parts = first.parts;

    run(first);
    run(bare);
    run(again);
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0][L"sn"], L"x-one");
    // count() is used because operator[] would insert an empty entry and hide the difference
    // between an absent and an empty field.
    EXPECT_EQ(documents[1].count(L"sn"), 0u);
    EXPECT_EQ(documents[1].count(L"c"), 0u);
    EXPECT_EQ(documents[1][L"bid"], L"2");
    EXPECT_EQ(documents[2][L"sn"], L"one");
    EXPECT_EQ(documents[2][L"c"], L"7 8");
}

TEST_F(BookDocumentsTest, PartsFollowTheirSections)
{
    const auto s1 = section(QStringLiteral("s1"), QStringLiteral("a"));
    const auto s2 = section(QStringLiteral("s2"), QStringLiteral("b"));
    const auto s3 = section(QStringLiteral("s3"), QStringLiteral("c"));
    const auto p1 = part(QStringLiteral("s1"), {{"one"}});
    // The second element has no paragraphs and must add no document.
    const auto p3 = part(QStringLiteral("s3"), {{"three"}, {}});
    // Returns the section code of each document and empties the list, so each step below sees only
    // its own documents.
    const auto sectionsOf = [this] {
        std::vector<std::wstring> codes;
        for (Snapshot& each : documents)
            codes.push_back(each[L"s"]);
        documents.clear();
        return codes;
    };

    BookRows each = book(9, {});
    each.sections = {s1, s2, s3};
    each.parts = {p1, p3};
    run(each);
    // s2 has no part and is passed over without an error; the stop check ran twice, for two parts
    // among three sections.
    EXPECT_EQ(sectionsOf(), (std::vector<std::wstring>{L"s1", L"s3"}));
    EXPECT_EQ(stops, 2);

    // p3 is delivered first; s1 then lies behind s3 in the section order, so p1 makes the call
    // throw with one document already out.
    each.parts = {p3, p1};
    EXPECT_EQ(failure(each), "Indexing Unknown error 0x54657898");
    EXPECT_EQ(sectionsOf(), std::vector<std::wstring>{L"s3"});

    // No section has the code s3. The call throws before any document is delivered, even though p1
    // has its section.
    each.sections = {s1};
    each.parts = {p1, p3};
    EXPECT_EQ(failure(each), "Indexing Unknown error 0x54657896");
    EXPECT_TRUE(documents.empty());

    each.sections = {s1, s2};
    each.parts = {part(QStringLiteral("s1"), {}), part(QStringLiteral("s2"), {{}, {}})};
    run(each);
    EXPECT_TRUE(documents.empty()) << "no paragraphs, no documents";
}

TEST_F(BookDocumentsTest, StopCheckAbandonsTheBookAndLanguageMismatchWarns)
{
    BookRows each = book(4, {});
    // Differs from the index language passed below. That only logs a warning, and indexing goes
    // on.
    each.info.language = TarnolixConstants::Russian;
    each.sections = {section(QStringLiteral("1"), {}), section(QStringLiteral("2"), {})};
    each.parts = {part(QStringLiteral("1"), {{"a"}}), part(QStringLiteral("2"), {{"b"}})};
    MessageLog log;
    int sectionsStarted = 0;
    int added = 0;
    EXPECT_THROW(indexBookDocuments(
                     TarnolixConstants::English, cached, each.base, each.info, each.sections, each.parts,
                     [&] {
                         // Throws on the second call. As "a" was added and "b" was not, the check
                         // comes before a section's paragraphs, and the exception passes through
                         // to the caller.
                         if (++sectionsStarted == 2)
                             throw Exception("IndexWriterThreadRejected");
                     },
                     [&](const Lucene::DocumentPtr&, const std::wstring&) { ++added; }),
                 Exception);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{"Book language(2) != index language(1)"});
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Indexing bookId=4")));
}

TEST(CachedDocumentTest, FieldsKeepTheirModes)
{
    CachedDocument cached;
    EXPECT_FALSE(cached.document());
    EXPECT_THROW(cached.set(L"bid", L"1", Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED), Exception);

    cachedDocumentClear(cached);
    const Lucene::DocumentPtr document = cached.document();
    // The first set() of a name fixes its modes. Each rejected call below changes exactly one of
    // them: store, index, then term vector.
    cached.set(L"bid", L"1", Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED);
    cached.set(L"A", Lucene::newLucene<StringReader>(L"x"), Lucene::Field::TERM_VECTOR_NO);
    const Lucene::FieldPtr bid = document->getField(L"bid");

    const auto invalid = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::invalid_argument& error) {
            return std::string(error.what());
        }
        return std::string("<nothing thrown>");
    };
    EXPECT_EQ(invalid([&] { cached.set(L"bid", L"2", Lucene::Field::STORE_NO, Lucene::Field::INDEX_NOT_ANALYZED); }),
              "CachedDocument::set: Invalid arguments");
    EXPECT_EQ(invalid([&] { cached.set(L"bid", L"2", Lucene::Field::STORE_YES, Lucene::Field::INDEX_ANALYZED); }),
              "CachedDocument::set: Invalid arguments");
    EXPECT_EQ(invalid([&] {
                  cached.set(L"A", Lucene::newLucene<StringReader>(L"y"), Lucene::Field::TERM_VECTOR_YES);
              }),
              "CachedDocument::set: Invalid arguments");

    // Removed and set again: the same field object, back in the document.
    cachedDocumentRemoveField(cached, L"bid");
    // Removing a name that was never set does nothing.
    cachedDocumentRemoveField(cached, L"unknown");
    EXPECT_FALSE(document->getField(L"bid"));
    cached.set(L"bid", L"3", Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED);
    // Setting a field already in the document replaces its value: one "bid" remains, with "4".
    cached.set(L"bid", L"4", Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED);
    EXPECT_EQ(document->getField(L"bid"), bid);
    EXPECT_EQ(document->getFields(L"bid").size(), 1);
    EXPECT_EQ(document->get(L"bid"), L"4");

    // A cleared holder forgets the modes.
    cachedDocumentClear(cached);
    // `document` still keeps the old one alive, so a new one cannot have the same address by
    // chance.
    EXPECT_NE(cached.document(), document);
    EXPECT_TRUE(cached.document()->getFields().empty());
    // Both modes differ from those "bid" had before, and would have been rejected without the
    // clear.
    cached.set(L"bid", L"5", Lucene::Field::STORE_NO, Lucene::Field::INDEX_ANALYZED);
    EXPECT_EQ(cached.document()->getFields().size(), 1);

    // Unlike a clear, a reset leaves the holder without a document.
    cachedDocumentReset(cached);
    EXPECT_FALSE(cached.document());
}

// Through a real writer and the languages' analyzers: what the searches and
// filters rely on finds the documents.
TEST_F(BookDocumentsTest, IndexedDocumentsAreFoundByTheirTerms)
{
    for (const int language : {int(TarnolixConstants::English), int(TarnolixConstants::Russian)}) {
        cachedDocumentClear(cached);
        const auto russian = Lucene::newLucene<RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        const auto english = Lucene::newLucene<EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        const auto directory = Lucene::newLucene<Lucene::RAMDirectory>();
        // The English analyzer is only the writer's default; add() passes the one for the language
        // with each document.
        const auto writer = Lucene::newLucene<Lucene::IndexWriter>(directory, english, true,
                                                                   Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
        const auto add = [&](const Lucene::DocumentPtr& document, const std::wstring& text) {
            if (language == TarnolixConstants::Russian) {
                // Must run before addDocument, with this document's text, as the tag positions
                // belong to that text alone.
                russian->setHTMLTagsPositions(text);
                writer->addDocument(document, russian);
            } else {
                english->setHTMLTagsPositions(text);
                writer->addDocument(document, english);
            }
        };
        // 12 is a prefix of 120, so deleting book 120 must match the whole id. Each book gives two
        // documents, four in all.
        for (const int id : {12, 120}) {
            BookRows each = book(id, {id, 17, 3}, QStringLiteral(":section_slug"));
            each.info.language = TarnolixConstants::Language(language);
            each.sections = {section(QStringLiteral("1"), QStringLiteral("bg 1.1"), QStringLiteral("Title"))};
            each.parts = {part(QStringLiteral("1"), {{"<em>lotus</em> root", "lotus"}})};
            indexBookDocuments(language, cached, each.base, each.info, each.sections, each.parts, [] {}, add);
        }
        writer->deleteDocuments(bookIdTerm(120));
        writer->commit();

        const Lucene::IndexReaderPtr reader = Lucene::IndexReader::open(directory, true);
        const auto freq = [&](const wchar_t* field, const wchar_t* text) {
            return reader->docFreq(Lucene::newLucene<Lucene::Term>(field, text));
        };
        // numDocs leaves out deleted documents: 4 - 2 = 2. docFreq still counts them until their
        // segment is merged, which is why terms found in both books give 4 below.
        EXPECT_EQ(reader->numDocs(), 2) << language;
        EXPECT_EQ(freq(L"c", L"17"), 4) << language << ": \"c\" gives one term per id";
        EXPECT_EQ(freq(L"c", L"12"), 2) << language;
        EXPECT_EQ(freq(L"c", L"17 3"), 0) << language;
        EXPECT_EQ(freq(L"A", L"lotus"), 4) << language;
        EXPECT_EQ(freq(L"E", L"lotus"), 4) << language;
        // The title is in the first paragraph of each book only, hence 2 and not 4.
        EXPECT_EQ(freq(L"A", L"title"), 2) << language;
        EXPECT_EQ(freq(L"A", L"em"), 0) << language << ": tags are not text";
        EXPECT_EQ(freq(L"s", L"1"), 4) << language;
        EXPECT_GT(freq(L"sn", L"1.1"), 0) << language;

        // Document numbers follow the order of adding, so 1 is the second paragraph of book 12.
        const Lucene::DocumentPtr stored = reader->document(1);
        EXPECT_EQ(stored->get(L"bid"), L"12") << language;
        EXPECT_EQ(stored->get(L"ei"), L"0") << language;
        EXPECT_EQ(stored->get(L"pi"), L"1") << language;
        EXPECT_EQ(stored->get(L"A"), L"") << language << ": content is not stored";
        reader->close();
        writer->close();
    }
}

} // namespace
