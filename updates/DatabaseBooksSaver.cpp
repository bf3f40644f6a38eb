#include "updates/DatabaseBooksSaver.h"

#include "core/Exception.h"
#include "core/FavoriteRecords.h"
#include "core/SharedHelpers.h"
#include "core/TarnolixEvents.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "search/index/WordByWordIndex.h"
#include "updates/BookArchivePool.h"
#include "updates/BookParser.h"
#include "updates/HeldBytes.h"
#include "updates/WordByWordFeeder.h"
#include "updates/XmlTokenMeter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <exception>
#include <functional>
#include <map>
#include <set>

using Language = TarnolixConstants::Language;

namespace {

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

// An archive entry read as it inflates, never held whole: the parser takes
// it a few kilobytes at a time and stops at its document's end, so bytes
// after it are never inflated. More than `cap` bytes, whatever the entry's
// header claims, end the read (the parse then fails; overflowed() tells why),
// and so does one XML token longer than the saver's token cap, which the
// reader would hold whole (tokenTooLong()).
class EntryDevice : public QIODevice
{
public:
    EntryDevice(QIODevice& source, qint64 cap)
        : m_source(source), m_cap(cap), m_tokens(DatabaseBooksSaver::kMaxXmlTokenBytes)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + m_source.bytesAvailable(); }
    bool atEnd() const override { return QIODevice::bytesAvailable() == 0 && m_source.atEnd(); }
    bool overflowed() const { return m_overflowed; }
    bool tokenTooLong() const { return m_tokens.exceeded(); }
    qint64 inflated() const { return m_read; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_overflowed || m_tokens.exceeded())
            return -1;
        const qint64 got = m_source.read(data, std::min(maxSize, m_cap - m_read + 1));
        if (got < 0)
            return -1;
        m_read += got;
        if (m_read > m_cap) {
            m_overflowed = true;
            return -1;
        }
        return m_tokens.feed(data, got) ? got : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_source;
    const qint64 m_cap;
    XmlTokenMeter m_tokens;
    qint64 m_read = 0;
    bool m_overflowed = false;
};

// What parsed records hold in memory, near enough to bound it: their texts
// (two bytes a character) and packed parts, and a little per record.
qint64 recordBytes(const Book& book)
{
    qint64 bytes = 1024;
    for (const auto& section : book.sections) {
        if (section)
            bytes += 128 + 2 * (section->code.size() + section->parentCode.size() + section->slug.size() +
                                section->name.size() + section->title.size());
    }
    for (const auto& part : book.parts) {
        if (part)
            bytes += 64 + part->packed.size() + 2 * (part->sectionCode.size() + part->title.size());
    }
    return bytes;
}

qint64 recordBytes(const WordByWordDataForIndex& data)
{
    qint64 bytes = 1024;
    for (auto it = data.pairs.constBegin(); it != data.pairs.constEnd(); ++it) {
        bytes += 64 + 2 * it.key().size();
        for (const auto& pair : it.value())
            bytes += 48 + 2 * (pair.first.size() + pair.second.size());
    }
    return bytes;
}

// What an entry of a book archive is: "base.xml", or "book_<language
// code>.xml". A name whose part before the first "." is "base" or begins
// with "book_" names that entry too, but only the exact name is taken: a
// stray copy such as "book_ru.xml.bak" refuses the archive, since the
// reader could not tell which one the server meant.
struct ArchiveEntry
{
    enum Kind { Base, Edition, Unknown };
    Kind kind = Unknown;
    Language language = TarnolixConstants::InvalidLanguage;
    QString code;
    bool exact = false;
};

ArchiveEntry classifyEntry(const QString& name)
{
    ArchiveEntry entry;
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    if (stem == QLatin1String("base")) {
        entry.kind = ArchiveEntry::Base;
    } else if (stem.startsWith(QLatin1String("book_"))) {
        entry.kind = ArchiveEntry::Edition;
        entry.code = stem.mid(5);
        entry.language = languageFromString(entry.code);
        if (entry.language == TarnolixConstants::InvalidLanguage)
            throw Exception(QStringLiteral("Unknown book language: %1. File name: %2").arg(entry.code, name));
    }
    entry.exact = name == stem + QLatin1String(".xml");
    return entry;
}

using ParsedEdition = std::pair<std::shared_ptr<Book>, std::shared_ptr<WordByWordDataForIndex>>;

// Parses one edition and makes its parts' stored form on the parse task's
// own thread, so that the batch's transaction only inserts rows.
ParsedEdition parseAndPackEdition(Language language, QIODevice& entry, int expectedBookId)
{
    ParsedEdition parsed = BookParser(language, &entry, expectedBookId).parse();
    for (const std::shared_ptr<BookPart>& part : parsed.first->parts) {
        if (!part)
            continue;
        part->packed = TarnolixDB::packBookPart(TarnolixDB::bookEntitiesToBytes(part->entities), 1, 1);
        std::vector<std::shared_ptr<BookEntity>>().swap(part->entities);
    }
    return parsed;
}

// Reads one archive into its records (any thread); with a budget, each
// edition's parse first holds what its entry may come to, and the records
// then hold what they are. Throws Exception.
ParsedBookArchive parseBookArchive(QuaZip& zip, int expectedBookId, qint64 maxEntrySize, qint64 maxArchiveSize,
                                   const std::shared_ptr<HeldBytes>& budget)
{
    qDebug("DatabaseBooksSaver: Process book...");

    if (!zip.open(QuaZip::mdUnzip) || zip.getZipError() != UNZ_OK)
        throw Exception(QStringLiteral("Open zip error. Error code: %1").arg(zip.getZipError()));
    if (!zip.goToFirstFile())
        throw Exception("Error read zip archive");

    // First the names and sizes, from the archive's directory: an archive
    // that names the base or a language twice, or whose entries would
    // inflate beyond the cap together, is refused before anything is read.
    QString baseName;
    std::map<Language, QString> editionNames;
    qint64 declared = 0;
    const auto nextInfo = [&zip](QuaZipFileInfo64& info) {
        if (zip.getZipError() != UNZ_OK || !zip.getCurrentFileInfo(&info))
            throw Exception(QStringLiteral("Error read zip archive. Error code: %1").arg(zip.getZipError()));
    };
    do {
        QuaZipFileInfo64 info;
        nextInfo(info);
        const ArchiveEntry entry = classifyEntry(info.name);
        if (entry.kind == ArchiveEntry::Unknown)
            continue;
        if (entry.kind == ArchiveEntry::Base) {
            if (!baseName.isEmpty())
                throw Exception(QStringLiteral("Archive holds two base entries: %1 and %2").arg(baseName, info.name));
            baseName = info.name;
        } else {
            const auto earlier = editionNames.find(entry.language);
            if (earlier != editionNames.end())
                throw Exception(QStringLiteral("Archive holds two editions in language %1: %2 and %3")
                                    .arg(entry.code, earlier->second, info.name));
            editionNames.emplace(entry.language, info.name);
        }
        if (!entry.exact)
            throw Exception(QStringLiteral("Unexpected entry in archive: %1").arg(info.name));
        if (info.uncompressedSize > quint64(maxEntrySize))
            throw Exception(QStringLiteral("Archive entry is too large: %1 (%2 bytes)")
                                .arg(info.name)
                                .arg(info.uncompressedSize));
        declared += qint64(std::min<quint64>(info.uncompressedSize, quint64(maxArchiveSize) + 1));
        if (declared > maxArchiveSize)
            throw Exception(QStringLiteral("Archive is too large: more than %1 bytes uncompressed").arg(maxArchiveSize));
    } while (zip.goToNextFile());
    if (zip.getZipError() != UNZ_OK)
        throw Exception(QStringLiteral("Error read zip archive. Error code: %1").arg(zip.getZipError()));

    // Then the entries themselves, parsed as they inflate, each bounded by
    // its header's size and what is left of the cap: a header may lie. At
    // most one edition per language, one at a time.
    std::shared_ptr<BookBase> base;
    ParsedBookArchive parsed;
    qint64 inflated = 0;
    if (!zip.goToFirstFile())
        throw Exception("Error read zip archive");
    do {
        QuaZipFileInfo64 info;
        nextInfo(info);
        const ArchiveEntry entry = classifyEntry(info.name);
        if (entry.kind == ArchiveEntry::Unknown) {
            qWarning("Unknown file in archive. File name: %s", qUtf8Printable(info.name));
            continue;
        }
        const qint64 cap = std::min({qint64(info.uncompressedSize), maxEntrySize, maxArchiveSize - inflated});
        // An edition's records come to a few times its text while parsed.
        const std::shared_ptr<HeldBytes::Hold> parsing =
            budget && entry.kind == ArchiveEntry::Edition
                ? budget->holdForParse(DatabaseBooksSaver::kParseBytesPerEntryByte * qint64(info.uncompressedSize))
                : nullptr;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly) || file.getZipError() != UNZ_OK)
            throw Exception(QStringLiteral("Open file error. Error code: %1").arg(zip.getZipError()));
        EntryDevice device(file, cap);
        try {
            if (entry.kind == ArchiveEntry::Base) {
                base = BookBaseParser(&device).parse();
            } else {
                ParsedEdition edition = parseAndPackEdition(entry.language, device, expectedBookId);
                parsed.books.push_back(std::move(edition.first));
                parsed.wordByWord.push_back(std::move(edition.second));
            }
        } catch (const std::exception&) {
            if (device.overflowed())
                throw Exception(QStringLiteral("Archive entry is too large: %1").arg(info.name));
            if (device.tokenTooLong())
                throw Exception(QStringLiteral("Archive entry holds a text or tag longer than %1 bytes: %2")
                                    .arg(DatabaseBooksSaver::kMaxXmlTokenBytes)
                                    .arg(info.name));
            throw;
        }
        inflated += device.inflated();
        file.close();
        if (file.getZipError() != UNZ_OK)
            throw Exception(QStringLiteral("Error read zip archive. Error code: %1").arg(file.getZipError()));
    } while (zip.goToNextFile());
    if (zip.getZipError() != UNZ_OK)
        throw Exception(QStringLiteral("Error read zip archive. Error code: %1").arg(zip.getZipError()));

    if (!base)
        throw Exception("base.xml not found in archive");
    if (expectedBookId == 0) {
        for (const auto& book : parsed.books)
            book->info->bookId = base->id;
    } else if (base->id != expectedBookId) {
        throw Exception("Invalid book received(different identifiers)");
    }
    for (const auto& data : parsed.wordByWord)
        data->setBook(base);
    parsed.base = std::move(base);
    if (budget) {
        qint64 books = 0;
        for (const auto& book : parsed.books)
            books += recordBytes(*book);
        qint64 pairs = 0;
        for (const auto& data : parsed.wordByWord)
            pairs += recordBytes(*data);
        parsed.booksHold = budget->hold(books);
        parsed.pairsHold = budget->hold(pairs);
    }
    return parsed;
}

} // namespace

DatabaseBooksSaver::DatabaseBooksSaver(std::shared_ptr<TarnolixDB> database, tarnolix::WordByWordIndex& wordByWordIndex,
                                       BooksSaved onBooksSaved, BookIdsSaved onBookIdsSaved)
    : m_db(std::move(database))
    , m_wordByWordIndex(wordByWordIndex)
    , m_onBooksSaved(std::move(onBooksSaved))
    , m_onBookIdsSaved(std::move(onBookIdsSaved))
    , m_clock(monotonicMs)
{
}

DatabaseBooksSaver::~DatabaseBooksSaver()
{
    if (!buffersEmpty())
        qWarning("DatabaseBooksSaver: has buffered data");
    if (m_budget)
        m_budget->stop();
    m_pool.reset();
    m_feeder.reset();
}

void DatabaseBooksSaver::init()
{
    qDebug("DatabaseBooksSaver::init");
    if (m_budget)
        m_budget->stop();
    m_pool.reset();
    m_feeder.reset();
    m_budget = std::make_shared<HeldBytes>(HeldBytes::kLibraryUpdateBytes);
    m_stored.clear();
    m_wordByWordIndex.beginIndexing();
    m_feeder = std::make_unique<WordByWordFeeder>(m_wordByWordIndex, m_indexedNotifier, m_indexCommitDelayMs);
    m_pool = std::make_unique<BookArchivePool>(std::clamp(QThread::idealThreadCount() / 4, 2, kParseThreads),
                                               m_parsedNotifier, m_parseDelayMs);
}

bool DatabaseBooksSaver::buffersEmpty() const
{
    return m_bases.empty() && m_books.empty() && m_wordByWord.empty();
}

bool DatabaseBooksSaver::isBookBuffered(int bookId) const
{
    for (const auto& base : m_bases) {
        if (base->id == bookId)
            return true;
    }
    return false;
}

int DatabaseBooksSaver::heldBooksCount() const
{
    return parsingCount() + bufferedBooksCount() + int(m_stored.size());
}

bool DatabaseBooksSaver::isBookHeld(int bookId) const
{
    return m_stored.count(bookId) > 0 || isBookBuffered(bookId) || (m_pool && m_pool->holds(bookId));
}

void DatabaseBooksSaver::clearBuffers()
{
    m_bases.clear();
    m_books.clear();
    m_wordByWord.clear();
    m_booksHolds.clear();
    m_pairsHolds.clear();
    m_bufferedBytes = 0;
}

void DatabaseBooksSaver::processBookArchive(QuaZip& zip, int expectedBookId)
{
    bufferArchive(parseBookArchive(zip, expectedBookId, m_maxEntrySize, m_maxArchiveSize, m_budget));
}

void DatabaseBooksSaver::acceptBookArchive(const QByteArray& archive, int expectedBookId)
{
    if (!m_pool)
        throw Exception("DatabaseBooksSaver: not initialized");
    // The archive's bytes are held until its parse has ended.
    m_pool->add(expectedBookId, [archive, expectedBookId, maxEntry = m_maxEntrySize, maxArchive = m_maxArchiveSize,
                                 budget = m_budget, held = m_budget->hold(archive.size())] {
        QBuffer buffer;
        buffer.setData(archive);
        buffer.open(QIODevice::ReadOnly);
        QuaZip zip(&buffer);
        return parseBookArchive(zip, expectedBookId, maxEntry, maxArchive, budget);
    });
}

int DatabaseBooksSaver::parsingCount() const
{
    return m_pool ? m_pool->size() : 0;
}

bool DatabaseBooksSaver::takeParsed(int& bookId)
{
    ParsedBookArchive parsed;
    if (!m_pool || !m_pool->take(bookId, parsed))
        return false;
    bufferArchive(std::move(parsed));
    return true;
}

void DatabaseBooksSaver::waitParsed()
{
    if (m_pool)
        m_pool->waitParsed();
}

void DatabaseBooksSaver::finishParsing()
{
    if (!m_pool)
        return;
    m_pool->waitParsed();
    for (;;) {
        int bookId = 0;
        try {
            if (!takeParsed(bookId))
                return;
        } catch (const std::exception& error) {
            qWarning("DatabaseBooksSaver: book %d not buffered: %s", bookId, error.what());
        }
    }
}

void DatabaseBooksSaver::bufferArchive(ParsedBookArchive parsed)
{
    const bool wasEmpty = buffersEmpty();
    m_bases.push_back(parsed.base);
    m_books.insert(m_books.end(), parsed.books.begin(), parsed.books.end());
    m_wordByWord.insert(m_wordByWord.end(), parsed.wordByWord.begin(), parsed.wordByWord.end());
    if (parsed.booksHold) {
        m_bufferedBytes += parsed.booksHold->bytes();
        m_booksHolds.push_back(std::move(parsed.booksHold));
    }
    if (parsed.pairsHold) {
        m_bufferedBytes += parsed.pairsHold->bytes();
        m_pairsHolds.push_back(std::move(parsed.pairsHold));
    }
    qDebug("DatabaseBooksSaver: Process book finished");

    bool save = false;
    if (int(m_bases.size()) > kBatchBooks || m_bufferedBytes > kBatchBytes)
        save = true;
    else if (wasEmpty)
        m_batchStart = m_clock();
    else
        save = m_batchStart >= 0 && m_clock() - m_batchStart > kBatchMs;
#ifdef __GLIBC__
    // The parse's temporaries were freed on its thread between records that
    // stay: give their whole pages back before the batch's write, or the
    // allocator keeps tens of megabytes between two writes. Every second
    // archive is enough for that, and each trim's unmapping interrupts every
    // core that runs a thread of ours; a write trims after itself anyway.
    if (!save && ++m_archivesSinceTrim >= kArchivesPerTrim) {
        m_archivesSinceTrim = 0;
        malloc_trim(0);
    }
#endif
    if (save) {
        saveBufferedBooks();
        if (wasEmpty)
            m_batchStart = m_clock();
    }
}

void DatabaseBooksSaver::saveBufferedBooks()
{
    if (buffersEmpty())
        return;
    if (!m_feeder)
        throw Exception("DatabaseBooksSaver: not initialized");
    qDebug("DatabaseBooksSaver: saveBufferedBooks... held %lld of %lld bytes", m_budget->held(),
           m_budget->limit());
    WordByWordFeeder::Batch batch;
    try {
        DatabaseTransaction transaction(m_db);
        std::map<Language, std::vector<int>> idsByLanguage;
        std::set<Language> changedLanguages;
        for (const auto& base : m_bases) {
            if (m_db->isBookExists(base->id))
                m_db->deleteBook(base->id);
            m_db->insertBookBase(*base);
            for (const Language language : base->languages)
                idsByLanguage[language].push_back(base->id);
            batch.bookIds.push_back(base->id);
        }
        for (const auto& book : m_books) {
            m_db->insertBook(book);
            changedLanguages.insert(book->info->language);
            restoreFavoritesSectionCodes(*book);
        }
        for (const auto& [language, languageIds] : idsByLanguage)
            m_db->upsertBFIList(language, languageIds, 1);
        m_db->insertBFLC(batch.bookIds);
        transaction.commit();

        if (TarnolixEvents* events = TarnolixEvents::current()) {
            for (const int id : batch.bookIds)
                events->emitBookContentChanged(id);
            events->emitBooksForIndexingChanged();
            events->emitBooksForLoadCoversChanged();
            for (const Language language : changedLanguages)
                events->emitBooksBaseChanged(language);
        }
    } catch (const std::exception& error) {
        qWarning("Save buffered books error: %s", error.what());
        clearBuffers();
        throw;
    }
    // The rows are in; the books count as saved once the writer thread has
    // committed their pairs (takeIndexed). Re-indexing replaces an
    // edition's documents, so a book stored again is indexed again.
    batch.pairs = std::move(m_wordByWord);
    batch.holds = std::move(m_pairsHolds);
    clearBuffers();
#ifdef __GLIBC__
    // The batch's records were made on the parse threads, between their
    // temporaries: give the pages they leave free back at once.
    malloc_trim(0);
    m_archivesSinceTrim = 0;
#endif
    m_stored.insert(batch.bookIds.begin(), batch.bookIds.end());
    m_feeder->add(std::move(batch));
    qDebug("DatabaseBooksSaver: saveBufferedBooks finished");
}

void DatabaseBooksSaver::takeIndexed()
{
    if (!m_feeder)
        return;
    WordByWordFeeder::Done done = m_feeder->takeDone();
    for (const auto* batches : {&done.failed, &done.indexed}) {
        for (const WordByWordFeeder::Batch& batch : *batches) {
            for (const int id : batch.bookIds)
                m_stored.erase(id);
        }
    }
    for (const WordByWordFeeder::Batch& batch : done.failed) {
        qWarning("DatabaseBooksSaver: %d stored books not indexed: %s", int(batch.bookIds.size()),
                 qUtf8Printable(done.error));
        if (m_onNotIndexed)
            m_onNotIndexed(batch.bookIds, done.error);
    }
    for (const WordByWordFeeder::Batch& batch : done.indexed) {
        m_onBooksSaved(int(batch.bookIds.size()));
        m_onBookIdsSaved(batch.bookIds);
    }
}

void DatabaseBooksSaver::waitIndexed()
{
    if (!m_feeder)
        return;
    m_feeder->waitIdle();
    takeIndexed();
}

void DatabaseBooksSaver::completeUpdate()
{
    qDebug("DatabaseBooksSaver::completeUpdate");
    if (!buffersEmpty() || parsingCount() > 0)
        throw Exception("DatabaseBooksSaver::completeUpdate: has buffered data");
    waitIndexed();
    // The run ends here: nothing may feed the index beside finishIndexing.
    m_budget->stop();
    qDebug("DatabaseBooksSaver: held at most %lld of %lld bytes", m_budget->peak(), m_budget->limit());
    m_pool.reset();
    m_feeder.reset();
    {
        ScopedElapsedLogger logger("wordByWordIndex->finishIndexing");
        m_wordByWordIndex.finishIndexing();
    }
#ifdef __GLIBC__
    // The run's batches, parses and the pairs' last merge have left their
    // pages free in the arenas since the last batch's trim. The completion
    // reloads the catalogue next, which grows with the library: let it not
    // sit on top of them.
    malloc_trim(0);
#endif
}

void DatabaseBooksSaver::restoreFavoritesSectionCodes(const Book& book)
{
    const int bookId = book.info->bookId;
    const Language language = book.info->language;
    const TarnolixDB::FavoriteList favorites = m_db->selectFavoriteSlugs(bookId, language);
    if (favorites.empty()) {
        qDebug("Обновление изрбанного для книги %d langauge=%d не требуется", bookId, int(language));
        return;
    }
    qDebug("Обновление изрбанного для книги %d langauge=%d", bookId, int(language));

    std::map<QString, std::vector<SelectedPosition*>> bySlug;
    for (const auto& favorite : favorites) {
        for (SelectedPosition* position : {&favorite->startSelectedPosition(), &favorite->endSelectedPosition()}) {
            if (position->sectionSlug())
                bySlug[*position->sectionSlug()].push_back(position);
        }
    }

    quint64 ordinal = 0;
    for (const auto& section : book.sections) {
        const auto group = bySlug.find(section->slug);
        if (group != bySlug.end()) {
            for (SelectedPosition* position : group->second) {
                if (position->sectionIndex()) {
                    qWarning("Restore favorites section codes error: slugs duplicate found! bookId=%d slug='%s'",
                             bookId, qUtf8Printable(section->slug));
                    for (SelectedPosition* other : group->second)
                        other->setSectionCode(QString());
                    break;
                }
                position->setSectionCode(section->code);
                position->setSectionIndex(ordinal);
            }
        }
        ++ordinal;
    }

    for (const auto& favorite : favorites) {
        SelectedPosition& start = favorite->startSelectedPosition();
        SelectedPosition& end = favorite->endSelectedPosition();
        if (start.sectionCode().isEmpty() || end.sectionCode().isEmpty()) {
            qWarning("Restore favorite section codes failed. favorite uuid: %s",
                     qUtf8Printable(favorite->uuid().toString()));
            for (SelectedPosition* position : {&start, &end}) {
                position->setSectionCode(QString());
                position->setSectionIndex(std::nullopt);
            }
        }
        TarnolixDB::FavoriteUpdate update;
        update.startSectionCode = start.sectionCode();
        update.startSectionIndex = start.sectionIndex();
        update.endSectionCode = end.sectionCode();
        update.endSectionIndex = end.sectionIndex();
        m_db->updateFavoriteFields(favorite->uuid(), update);
    }
}

void DatabaseBooksSaver::addBook(const QString& fileName, tarnolix::WordByWordIndex& wordByWordIndex)
{
    qDebug("DatabaseBooksSaver::addBook %s", qUtf8Printable(fileName));
    DatabaseBooksSaver saver(
        currentDatabase(), wordByWordIndex, [](int) {}, [](const std::vector<int>&) {});
    saver.setOnNotIndexed([](const std::vector<int>&, const QString& error) { throw Exception(error); });
    saver.init();
    QuaZip zip(fileName);
    saver.processBookArchive(zip, 0);
    saver.saveBufferedBooks();
    saver.completeUpdate();
    qDebug("DatabaseBooksSaver: books saved");
}
