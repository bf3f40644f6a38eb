/*
 * Turns batches of word pairs into Lucene documents, replacing whatever the index held for the
 * same book and language. A run goes from beginIndexing through index calls to finishIndexing, and
 * m_cachedDocument is non-null just while a run is on. Within a batch, repeated editions are
 * reduced to one, old documents are deleted, and indexEdition then adds the new ones. One document
 * object, the content slots and two text buffers are refilled for each pair, so indexing must stay
 * on a single thread.
 */
#include "search/index/WordByWordIndex.h"

#include "core/Exception.h"
#include "core/LocationInfo.h"
#include "core/ProgramConstants.h"
#include "core/TarnolixConstants.h"
#include "database/LibrarySettingsKeys.h"
#include "search/index/BookDocuments.h"
#include "search/index/ErrorText.h"
#include "search/index/IndexLocations.h"
#include "search/index/IndexRuns.h"
#include "search/index/StringReader.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <set>

namespace tarnolix {

namespace {

// Matches a whole indexed term without analysis, so the value must be spelled exactly as
// indexEdition wrote it.
Lucene::QueryPtr termQuery(const wchar_t* field, const std::wstring& value)
{
    return Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(field, value));
}

void setStored(CachedDocument& cached, const wchar_t* name, const std::wstring& value, Lucene::Field::Index index)
{
    cached.set(name, value, Lucene::Field::STORE_YES, index);
}

} // namespace

WordByWordIndex::WordByWordIndex(QObject* parent)
    : SearchIndex(parent)
{
    initAnalyzers();
}

WordByWordIndex::~WordByWordIndex()
{
    // A background opening calls this class's overrides.
    endBackgroundOpening();
    m_cachedDocument.reset();
    m_contentFields.clear();
}

QString WordByWordIndex::indexPath() const
{
    return indexLocations().index2Path();
}

bool WordByWordIndex::isPreparedLibrary() const
{
    return isPreparedLibraryIndex();
}

double WordByWordIndex::writerRamBufferMB() const
{
    return kLibraryUpdateRamBufferMB;
}

bool WordByWordIndex::optimizeError()
{
    return readOptimizeErrorMark(LibrarySettingsKeys::WBWIndexOptimizeError);
}

void WordByWordIndex::setOptimizeError(bool error)
{
    writeOptimizeErrorMark(LibrarySettingsKeys::WBWIndexOptimizeError, error);
}

void WordByWordIndex::open()
{
    openIndexOrCreate(*this, "WordByWordIndex");
}

bool WordByWordIndex::openOrRebuild()
{
    return openIndexOrRebuild(*this, "WordByWordIndex");
}

void WordByWordIndex::beginIndexing()
{
    // Besides holding the fields, this pointer tells index() that a run has begun.
    m_cachedDocument = std::make_unique<CachedDocument>();
    cachedDocumentClear(*m_cachedDocument);
    // Names and slots are built together on the first run and outlive it, so later runs reuse the
    // grown buffers. The original appears twice, plain and for exact match, the translation once.
    if (m_contentFields.empty()) {
        m_contentFields.emplace_back(false, false, false, IndexField::wwo);
        m_contentFields.emplace_back(true, false, false, IndexField::wwo);
        m_contentFields.emplace_back(false, false, false, IndexField::wwt);
        makeContentSlots();
    }
}

void WordByWordIndex::index(const std::vector<std::shared_ptr<WordByWordDataForIndex>>& data)
{
    qInfo("WordByWordIndex::index");
    if (isPreparedLibrary())
        throw Exception("Prepared library indexes are read-only");
    if (!isWriterOpen())
        SearchIndex::open(true, Write);
    if (!m_cachedDocument)
        throw Exception("not initialized");
    const Lucene::IndexWriterPtr writer = writableIndexWriter();

    // An edition given twice keeps its last pairs, as if each had replaced
    // the one before.
    std::vector<const WordByWordDataForIndex*> editions;
    {
        std::set<std::pair<int, int>> seen;
        // The backward walk meets the last entry of an edition first and skips the earlier ones;
        // the reversal afterwards restores the batch order. For A1, B, A2, where A1 and A2 share
        // book and language, it collects A2, B and ends with B, A2.
        for (auto it = data.crbegin(); it != data.crend(); ++it) {
            const WordByWordDataForIndex& edition = **it;
            // Entries must not be null pointers. A missing book throws here, before the first
            // delete, so a bad batch leaves the documents as they were.
            if (!edition.book)
                throw Exception("WordByWordIndex::index: the book is not set");
            // The key includes the language, so one book in two languages counts as two editions.
            if (seen.emplace(edition.book->id, int(edition.language)).second)
                editions.push_back(&edition);
        }
        std::reverse(editions.begin(), editions.end());
    }
    // Every old document goes first: deletes reach only the documents added
    // before them, so the new pairs added next are left alone.
    for (const WordByWordDataForIndex* edition : editions) {
        // Both terms are required: the book id alone would also remove the book's other languages.
        // The strings must be built the same way as in indexEdition, or old documents would
        // survive beside the new. An edition without pairs still loses its old documents here.
        const auto editionQuery = Lucene::newLucene<Lucene::BooleanQuery>();
        editionQuery->add(termQuery(IndexField::L, languageToString(edition->language).toStdWString()),
                          Lucene::BooleanClause::MUST);
        editionQuery->add(termQuery(IndexField::bid, QString::number(edition->book->id).toStdWString()),
                          Lucene::BooleanClause::MUST);
        writer->deleteDocuments(editionQuery);
    }

    // One thread feeds the writer: Lucene++'s writer corrupts its buffers
    // when several threads add documents at once, and a rollback after such
    // a failure waits forever for the threads it believes are still adding.
    for (const WordByWordDataForIndex* edition : editions)
        indexEdition(*edition, *m_cachedDocument, getAnalyzer(int(edition->language)), writer);
}

void WordByWordIndex::makeContentSlots()
{
    m_contentSlots.clear();
    for (const FTFieldName& field : m_contentFields) {
        ContentSlot slot;
        if (field.base() == IndexField::wwo)
            slot.original = true;
        else if (field.base() != IndexField::wwt)
            throw Exception("unknown field");
        slot.name = field.toString();
        slot.exactMatch = field.exactMatch();
        slot.text = std::make_shared<std::wstring>();
        // The reader starts without text; indexEdition sets it before each addDocument. Every slot
        // needs its own reader and buffer because the document holds all the content fields at
        // once.
        slot.reader = Lucene::newLucene<StringReader>(std::shared_ptr<const std::wstring>());
        m_contentSlots.push_back(std::move(slot));
    }
}

namespace {

// What QString::toStdWString gives, into a buffer that keeps its capacity.
void assignWide(std::wstring& buffer, const QString& text)
{
    // The UTF-16 length is an upper bound for the wide characters, so the conversion has room; the
    // second resize cuts to the count written. A letter followed by a surrogate pair reserves 3
    // and keeps 2.
    buffer.resize(std::size_t(text.size()));
    buffer.resize(std::size_t(text.toWCharArray(buffer.data())));
}

} // namespace

void WordByWordIndex::indexEdition(const WordByWordDataForIndex& edition, CachedDocument& cached,
                                   const Lucene::AnalyzerPtr& analyzer, const Lucene::IndexWriterPtr& writer)
{
    // The edition's and the section's fields keep their values from pair to
    // pair: only the pair's own fields are refilled. They are set in the
    // order, and only for the editions with pairs, that setting them for
    // every pair would give, so the documents' fields come in the same order.
    static const std::wstring originalName = IndexField::wwso;
    static const std::wstring translationName = IndexField::wwst;
    const std::wstring marker = IndexField::lucenematch;
    bool editionFieldsSet = false;
    for (auto section = edition.pairs.cbegin(); section != edition.pairs.cend(); ++section) {
        // Skipping before any field is set means an edition with no pairs leaves the cached
        // document untouched.
        if (section.value().empty())
            continue;
        if (!editionFieldsSet) {
            setStored(cached, IndexField::L, languageToString(edition.language).toStdWString(),
                      Lucene::Field::INDEX_NOT_ANALYZED);
            setStored(cached, IndexField::bid, QString::number(edition.book->id).toStdWString(),
                      Lucene::Field::INDEX_NOT_ANALYZED);
        }
        setStored(cached, IndexField::s, section.key().toStdWString(), Lucene::Field::INDEX_NOT_ANALYZED);
        // The edition's fields are set in two parts around the section code, which gives the field
        // order L, bid, s, c.
        if (!editionFieldsSet) {
            const std::wstring categories = joinedCategories(edition.book->categories);
            // The document still carries the previous edition's fields, so without this removal a
            // book with no categories would be indexed under those of the book before it.
            if (categories.empty())
                cachedDocumentRemoveField(cached, IndexField::c);
            else
                setStored(cached, IndexField::c, categories, Lucene::Field::INDEX_ANALYZED);
            editionFieldsSet = true;
        }
        for (const WordByWordDataForIndex::WordPair& pair : section.value()) {
            assignWide(m_original, pair.first);
            assignWide(m_translation, pair.second);
            // These two fields just carry the text for retrieval; searching goes through the
            // content slots below.
            cached.set(originalName, m_original, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NO);
            cached.set(translationName, m_translation, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NO);

            for (ContentSlot& slot : m_contentSlots) {
                const std::wstring& source = slot.original ? m_original : m_translation;
                std::wstring& text = *slot.text;
                // The markers become the first and last terms of the field, so a phrase that
                // includes both can match just the entire text. The original "a b" is indexed as
                // "lucenematch a b lucenematch", which a phrase of marker, a, marker does not
                // match.
                if (slot.exactMatch) {
                    text.assign(marker);
                    text += L' ';
                    text += source;
                    text += L' ';
                    text += marker;
                } else {
                    text.assign(source);
                }
                // The writer analyses the field before addDocument returns,
                // so the text may be refilled for the next pair.
                slot.reader->setText(slot.text);
                cached.set(slot.name, slot.reader, Lucene::Field::TERM_VECTOR_NO);
            }
            writer->addDocument(cached.document(), analyzer);
        }
    }
}

void WordByWordIndex::deleteBooks(const std::vector<int>& bookIds)
{
    qInfo("WordByWordIndex::deleteBooks");
    // This check stands outside the try block, so refusing a prepared library does not close its
    // index.
    if (isPreparedLibrary())
        throw Exception("Prepared library indexes are read-only");
    try {
        if (!isWriterOpen())
            SearchIndex::open(true, Write);
        // The terms are alternatives: a document goes when it holds any one of them. No language
        // is given, so all editions of a book are covered.
        Lucene::Collection<Lucene::TermPtr> terms = Lucene::Collection<Lucene::TermPtr>::newInstance();
        for (const int id : bookIds)
            terms.add(bookIdTerm(id));
        writableIndexWriter()->deleteDocuments(terms);
        qInfo("WordByWordIndex::deleteBooks: Ok!");
    } catch (const std::exception& error) {
        qInfo("WordByWordIndex::deleteBooks: %s", qUtf8Printable(errorText(error)));
        close(true);
        // A bare throw passes on the original exception with its type intact, after the index has
        // been closed.
        throw;
    }
}

void WordByWordIndex::finishIndexing()
{
    qInfo("WordByWordIndex::finishIndexing");
    // Dropping the document first ends the run: a later index() throws until beginIndexing is
    // called again. The content slots stay for the next run.
    m_cachedDocument.reset();
    finishIndexRun(*this, "WordByWordIndex");
}

} // namespace tarnolix
