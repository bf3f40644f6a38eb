/*
 * Turns a plan string into a cached benchmark library and gives a benchmark the services to use
 * it. External tools write source files and XML, the program's parsers read the XML, and the
 * result goes into a database or into the two shared indexes. Both loaders work in a ".part"
 * folder and leave a marker file once the work is done, so a later run with the same plan skips
 * it. loadGeneratedLibrary comes first, since the other entry points take its result;
 * loadSharedIndexes also writes through currentDatabase(), so a connection must already be set up.
 * Errors caught here end the process.
 */
#include "bench/GeneratedLibrary.h"

#include "bench/BenchCache.h"
#include "bench/BenchSupport.h"
#include "core/BookRecords.h"
#include "core/Glossary.h"
#include "core/TextNormalization.h"
#include "database/DatabasePool.h"
#include "database/BookTextCipher.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "search/index/GlossaryIndex.h"
#include "search/index/WordByWordIndex.h"
#include "updates/BookParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <thread>
#include <cstdio>

namespace bench {

namespace {

// Doubles as the sign of a finished library: it is written after the database is closed, and
// loadGeneratedLibrary regenerates everything when it is absent.
const char kTotalsFile[] = "totals.json";
// Renamed whenever what it marks grows: a library marked by an older loader
// is filled again.
const char kSharedIndexesMark[] = "shared-indexes-glossary-compounds.done";
// Books whose word-by-word pairs are written per commit.
constexpr int kWordByWordBatch = 20;

// std::exit does not unwind the stack, so destructors of the callers' locals do not run and a
// half-filled work folder stays on disk. The next run that needs that folder removes it first.
[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "generated library: %s\n", qUtf8Printable(text));
    std::exit(2);
}

// Blocks until the child ends, with no time limit, and passes its output straight through to this
// process's streams.
void run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // The order matters: the exit code means something only after a normal exit, so a crash is
    // ruled out before the code is read.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        fail(QStringLiteral("%1 failed").arg(program));
}

// Returns the whole content at once. A file that cannot be opened ends the process, so callers
// have no error to test for.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// Each language is keyed by its enum number, so renumbering the enum would make cached totals
// files read back under the wrong language.
QJsonObject totalsToJson(const std::map<TarnolixConstants::Language, EditionTotals>& editions)
{
    QJsonObject json;
    for (const auto& [language, totals] : editions) {
        // The 64-bit counts go through double because JSON numbers are doubles here; they stay
        // exact up to 2^53.
        json.insert(QString::number(language), QJsonObject{{"books", totals.books},
                                                           {"sections", double(totals.sections)},
                                                           {"paragraphs", double(totals.paragraphs)},
                                                           {"textBytes", double(totals.textBytes)}});
    }
    return json;
}

// The inverse of totalsToJson. A field that is missing or not a number reads as 0.
std::map<TarnolixConstants::Language, EditionTotals> totalsFromJson(const QJsonObject& json)
{
    std::map<TarnolixConstants::Language, EditionTotals> editions;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QJsonObject value = it.value().toObject();
        EditionTotals& totals = editions[TarnolixConstants::Language(it.key().toInt())];
        totals.books = value.value(QLatin1String("books")).toInt();
        totals.sections = qint64(value.value(QLatin1String("sections")).toDouble());
        totals.paragraphs = qint64(value.value(QLatin1String("paragraphs")).toDouble());
        totals.textBytes = qint64(value.value(QLatin1String("textBytes")).toDouble());
    }
    return editions;
}

// Reads every book's documents under `xmlDir` and stores them in `db`.
std::map<TarnolixConstants::Language, EditionTotals> storeBooks(const std::shared_ptr<TarnolixDB>& db,
                                                              const QString& xmlDir)
{
    std::map<TarnolixConstants::Language, EditionTotals> editions;
    QStringList ids = QDir(xmlDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Folder names are compared as numbers, so book 10 comes after book 9; sorted by name it would
    // come before it.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (const QString& id : ids) {
        const QDir book(xmlDir + QLatin1Char('/') + id);
        // One transaction per book: its base record and its editions in every language are
        // committed together.
        DatabaseTransaction transaction(db);
        const std::shared_ptr<BookBase> base = BookBaseParser(readFile(book.filePath(QStringLiteral("base.xml")))).parse();
        db->insertBookBase(*base);
        for (const QString& entry : book.entryList({QStringLiteral("book_*.xml")}, QDir::Files, QDir::Name)) {
            // Cuts the language out of the file name: 5 characters for "book_" and 4 for ".xml"
            // make the 9. For "book_en.xml", 11 characters long, this takes 2 characters from
            // position 5, "en".
            const TarnolixConstants::Language language = languageFromString(entry.mid(5, entry.size() - 9));
            auto parsed = BookParser(language, readFile(book.filePath(entry)), base->id).parse();
            db->insertBook(parsed.first);
            // The first book of a language creates its entry here, with all counts at zero.
            EditionTotals& totals = editions[language];
            ++totals.books;
            totals.sections += qint64(parsed.first->sections.size());
            for (const auto& part : parsed.first->parts) {
                for (const auto& entity : part->entities) {
                    // Counts one paragraph per text. The indexing benchmark compares its number of
                    // indexed documents with this total, so the unit must stay the same on both
                    // sides.
                    totals.paragraphs += entity->texts.size();
                    // QString's own size counts UTF-16 units, so each text is converted to get its
                    // bytes; a Cyrillic letter counts as 2.
                    for (const QString& text : entity->texts)
                        totals.textBytes += text.toUtf8().size();
                }
            }
        }
        transaction.commit();
    }
    return editions;
}

// The generator's source files in <work>/source and the books' archive
// documents in <work>/xml.
void generateSources(const QString& plan, const QString& work)
{
    // The path is fixed at build time, so the source tree must still be there when a library has
    // to be generated.
    const QString source = QStringLiteral(TARNOLIX_SOURCE_DIR);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Must run first: library_xml.py takes the source folder written here as its input.
    run(source + QStringLiteral("/tools/gen-library"),
        {QStringLiteral("--out"), work + QStringLiteral("/source"), QStringLiteral("--plan"), plan}, environment);
    // Lets the script import modules from the tools folder; the next setting keeps Python from
    // leaving bytecode files in the source tree.
    environment.insert(QStringLiteral("PYTHONPATH"), source + QStringLiteral("/tools"));
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    run(QStringLiteral("python3"),
        {source + QStringLiteral("/bench/library_xml.py"), work + QStringLiteral("/source"), work + QStringLiteral("/xml")},
        environment);
}

// Parses the XML again instead of reading the database, because the word-by-word data is the
// second half of the parser's result and storeBooks saves only the first.
void indexWordByWord(tarnolix::WordByWordIndex& index, const QString& xmlDir)
{
    QStringList ids = QDir(xmlDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    index.beginIndexing();
    std::vector<std::shared_ptr<WordByWordDataForIndex>> batch;
    // Writes and commits what has gathered, then empties the batch. With 45 books it has work
    // after book 20, after book 40 and once more for the last 5; with 40 the final call finds
    // nothing and returns.
    auto flush = [&] {
        if (batch.empty())
            return;
        // The writer is opened only when there is something to write, and again if it is found
        // closed.
        if (!index.isWriterOpen())
            index.open(true, tarnolix::SearchIndex::Write);
        index.index(batch);
        index.commit();
        batch.clear();
    };
    int books = 0;
    for (const QString& id : ids) {
        const QDir book(xmlDir + QLatin1Char('/') + id);
        const std::shared_ptr<BookBase> base = BookBaseParser(readFile(book.filePath(QStringLiteral("base.xml")))).parse();
        for (const QString& entry : book.entryList({QStringLiteral("book_*.xml")}, QDir::Files, QDir::Name)) {
            const TarnolixConstants::Language language = languageFromString(entry.mid(5, entry.size() - 9));
            auto parsed = BookParser(language, readFile(book.filePath(entry)), base->id).parse();
            // The parser was given only the book's id, so the full base record is attached before
            // the data goes to the index.
            parsed.second->setBook(base);
            batch.push_back(std::move(parsed.second));
        }
        if (++books % kWordByWordBatch == 0)
            flush();
    }
    flush();
    index.finishIndexing();
}

// The generator's glossaries, as the glossaries' installer leaves them: the
// tree (categories and glossaries numbered in document order), the words and
// their articles in the library, the words in the glossary index.
void installGlossaries(tarnolix::GlossaryIndex& index, const QString& glossariesJson)
{
    const QJsonObject json = QJsonDocument::fromJson(readFile(glossariesJson)).object();
    GlossaryTree tree;
    // Map the generator's text ids to the numbers given here. Numbers start at 1, so the 0 that a
    // lookup of an unknown id returns matches no entry.
    QHash<QString, int> categoryIds, glossaryIds;
    int order = 0;
    for (const QJsonValue& value : json.value(QLatin1String("categories")).toArray()) {
        const QJsonObject object = value.toObject();
        auto category = std::make_shared<GlossaryCategory>();
        // The size is read before the insert, so the first category gets 1. This relies on
        // distinct ids: a repeated one would not grow the hash, and the next category would get
        // the same number.
        category->id = categoryIds.size() + 1;
        // One counter serves categories and glossaries alike: a category at 1 with two glossaries
        // at 2 and 3 is followed by a category at 4.
        category->order = ++order;
        category->name = object.value(QLatin1String("name")).toString();
        category->searchName = removeDiacritics(TarnolixConstants::English, category->name);
        categoryIds.insert(object.value(QLatin1String("id")).toString(), category->id);
        tree.addCategory(category);
        for (const QJsonValue& item : object.value(QLatin1String("glossaries")).toArray()) {
            auto glossary = std::make_shared<Glossary>();
            // Numbered across the whole tree, not anew within each category.
            glossary->id = glossaryIds.size() + 1;
            glossary->order = ++order;
            glossary->name = item.toObject().value(QLatin1String("name")).toString();
            glossary->shortName = glossary->name;
            glossary->searchName = removeDiacritics(TarnolixConstants::English, glossary->name);
            glossaryIds.insert(item.toObject().value(QLatin1String("id")).toString(), glossary->id);
            category->addGlossary(glossary);
        }
    }
    tree.glossariesCount = glossaryIds.size();

    std::vector<std::shared_ptr<GlossaryWord>> words;
    std::vector<GlossaryWordDataRow> articles;
    for (const QJsonValue& value : json.value(QLatin1String("words")).toArray()) {
        const QJsonObject object = value.toObject();
        auto word = std::make_shared<GlossaryWord>();
        word->id = int(words.size()) + 1;
        for (const QJsonValue& text : object.value(QLatin1String("words")).toArray())
            word->words << text.toString();
        const QJsonObject where = object.value(QLatin1String("where")).toObject();
        // Each key is a category's text id and its value the list of glossary ids in that category
        // where the word occurs.
        for (auto it = where.begin(); it != where.end(); ++it) {
            GlossaryWordWhere place;
            place.categoryId = categoryIds.value(it.key());
            for (const QJsonValue& glossary : it.value().toArray())
                place.glossaryIds.push_back(glossaryIds.value(glossary.toString()));
            word->where.push_back(place);
        }
        const QJsonObject texts = object.value(QLatin1String("articles")).toObject();
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            GlossaryWordDataRow row;
            row.data = it.value().toString().toUtf8();
            row.glossaryWordId = word->id;
            // Article keys have the form "category/glossary": the part before the slash gives the
            // category, the next part the glossary.
            row.glossaryCategoryId = categoryIds.value(it.key().section(QLatin1Char('/'), 0, 0));
            row.glossaryId = glossaryIds.value(it.key().section(QLatin1Char('/'), 1, 1));
            articles.push_back(std::move(row));
        }
        words.push_back(word);
    }

    const std::shared_ptr<TarnolixDB>& db = currentDatabase();
    // Deleting the old rows and inserting the new ones share one transaction, so the commit
    // replaces the glossaries as a whole.
    DatabaseTransaction transaction(db);
    // Word numbers start from 1 on every run, so rows left by a run that stopped before its mark
    // was written must go first.
    db->deleteGlossaryWords();
    db->deleteGlossaryWordsData();
    db->insertGlossaryWords(words);
    db->insertGlossaryWordsData(articles);
    db->setGlossaryTree(tree);
    transaction.commit();

    index.beginIndexing();
    // Cleared for the same reason as the tables: a repeated run would otherwise add the words to
    // those already there.
    index.deleteAll();
    index.addWord(words);
    index.finishIndexing();
}

} // namespace

void loadSharedIndexes(const QString& plan, const GeneratedLibrary& library, tarnolix::WordByWordIndex& wordByWord,
                       tarnolix::GlossaryIndex& glossary)
{
    const QString mark = library.folder + QLatin1Char('/') + QLatin1String(kSharedIndexesMark);
    if (!QFile::exists(mark)) {
        QElapsedTimer timer;
        timer.start();
        const QString work = library.folder + QStringLiteral("/shared-indexes.part");
        QDir(work).removeRecursively();
        // The plan must be the one the library was loaded with. Its sources are made again because
        // loadGeneratedLibrary deletes them once the database is filled.
        generateSources(plan, work);
        try {
            indexWordByWord(wordByWord, work + QStringLiteral("/xml"));
            installGlossaries(glossary, work + QStringLiteral("/source/glossaries.json"));
            wordByWord.close(true);
            glossary.close(true);
        } catch (const std::exception& e) {
            fail(QStringLiteral("shared indexes: %1").arg(QString::fromUtf8(e.what())));
        }
        QDir(work).removeRecursively();
        // The mark is an empty file whose existence is all that counts. It comes after both
        // indexes are closed, so a run that fails earlier fills them again.
        QFile done(mark);
        if (!done.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write %1").arg(mark));
        std::fprintf(stderr, "word-by-word and glossary indexes of %s made in %.1f s\n", qUtf8Printable(plan),
                     double(timer.elapsed()) / 1000);
    }
    // Reached with the mark found or just made, so the caller gets both indexes open either way.
    try {
        wordByWord.open();
        glossary.open();
    } catch (const std::exception& e) {
        fail(QStringLiteral("shared indexes: %1").arg(QString::fromUtf8(e.what())));
    }
}

GeneratedLibrary loadGeneratedLibrary(const QString& plan)
{
    GeneratedLibrary library;
    // The plan becomes a folder name: "books=2,seed=1" gives "books-2_seed-1". The copy is needed
    // because replace() changes the string in place.
    library.folder = cacheRoot() + QLatin1Char('/') +
                     QString(plan).replace(QLatin1Char('='), QLatin1Char('-')).replace(QLatin1Char(','), QLatin1Char('_'));
    library.databasePath = library.folder + QStringLiteral("/Tarnolix.db");
    // Set ahead of the cache check, so the keys are in place on the early return too.
    setBookTextCipher(&keyPair());

    const QString totalsPath = library.folder + QLatin1Char('/') + QLatin1String(kTotalsFile);
    if (QFile::exists(totalsPath)) {
        library.editions = totalsFromJson(QJsonDocument::fromJson(readFile(totalsPath)).object());
        return library;
    }

    QElapsedTimer timer;
    timer.start();
    const QString work = library.folder + QStringLiteral(".part");
    QDir(work).removeRecursively();
    // The later rename needs this name to be free. Removing the folder also drops any shared
    // indexes mark in it, so those indexes are filled again for the new database.
    QDir(library.folder).removeRecursively();
    if (!QDir().mkpath(work))
        fail(QStringLiteral("cannot create %1").arg(work));
    generateSources(plan, work);

    {
        auto db = std::make_shared<TarnolixDB>();
        db->open(work + QStringLiteral("/Tarnolix.db"), 60000);
        db->setJournalMode(QStringLiteral("wal"));
        db->initialize();
        library.editions = storeBooks(db, work + QStringLiteral("/xml"));
        // Moves the write-ahead log's content into the database file and empties the log, so that
        // the file is complete by itself when the folder is moved.
        db->walCheckpoint(QStringLiteral("TRUNCATE"));
        db->close();
    }
    QDir(work + QStringLiteral("/source")).removeRecursively();
    QDir(work + QStringLiteral("/xml")).removeRecursively();
    QFile totals(work + QLatin1Char('/') + QLatin1String(kTotalsFile));
    if (!totals.open(QIODevice::WriteOnly) ||
        totals.write(QJsonDocument(totalsToJson(library.editions)).toJson()) < 0)
        fail(QStringLiteral("cannot write the totals"));
    // Closing writes out buffered data before the folder is renamed.
    totals.close();
    // The library appears under its final name only here, with its totals already inside, so an
    // interrupted run is never taken for a finished one.
    if (!QDir().rename(work, library.folder))
        fail(QStringLiteral("cannot move %1 into place").arg(work));
    std::fprintf(stderr, "generated library %s made in %.1f s\n", qUtf8Printable(plan), double(timer.elapsed()) / 1000);
    return library;
}

LibraryServices::LibraryServices(const GeneratedLibrary& library)
    : m_settings(m_settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
{
    // Must be set before LocationInfo is built from these settings. The settings file lies in a
    // temporary folder, so no lasting settings are changed.
    m_settings.setValue(QStringLiteral("Locations/Data"), library.folder);
    m_locations = std::make_unique<LocationInfo>(m_settings);
    LocationInfo::setCurrent(m_locations.get());
    setBookTextCipher(&keyPair());
    // The pool keeps the lambda beyond this constructor, so it captures its own copy of the path
    // and not the library reference.
    const QString path = library.databasePath;
    m_pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [path] { return path; });
    setDatabasePool(m_pool.get());
    TarnolixEvents::setCurrent(&m_events);
}

LibraryServices::~LibraryServices()
{
    // Each current pointer is cleared before its object goes, in the reverse order of the
    // constructor. The events object and the locations are destroyed after this body, as members;
    // the book-text keys stay set.
    TarnolixEvents::setCurrent(nullptr);
    setDatabasePool(nullptr);
    m_pool.reset();
    LocationInfo::setCurrent(nullptr);
}

} // namespace bench
