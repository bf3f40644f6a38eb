// A full library update of the stand-in's synthetic library (fixed seed),
// each side in a process of its own so that its peak RSS and CPU time are
// its own, and each timed the same way: from its process's launch (by a
// process of this program that launches it and reads its rusage once it
// has exited) to its finished line:
// - the engine without the request budget (the update driver's benchmark
//   option; the program always keeps the budget), to Finished, beside a bare
//   pipeline doing what the engine must do per book: fetch the archive with
//   as many downloads in flight or waiting to be read as the engine keeps
//   (8), unzip it, parse its XML documents with QXmlStreamReader, compress
//   and encipher each part, insert the rows with prepared statements in one
//   transaction per batch of 50 books, and add the word-by-word pairs as
//   documents through bare Lucene++ (the program's fields, analyzers and
//   writer settings), committed with their batch; before the books it signs
//   in and fetches the reference data (the categories into a table of their
//   own) and the book list, after them the glossaries; then, as the update
//   must before its end, it optimises and commits its word-by-word index and
//   numbers every section of each language in catalogue order (the
//   categories depth first, a category's books by short name, each book's
//   sections depth first), storing the table; it is finished once its index
//   writer and its database are closed. Beside it, as the program's index
//   writers index the stored books while the update runs, each stored
//   batch's paragraphs go to a full-text index per language on threads of
//   their own, done after the finished line (each side's time until its
//   indexes are done is printed). Both sides each round, each first in every
//   other round. Goal: the median of the rounds' ratios (ours / bare of the
//   same round) <= 1.5x, on the whole update: a ratio compares both sides
//   under the same machine load, where the two sides' own p50s could pair
//   rounds run under different loads. The two closing steps' spans are
//   printed for both sides.
// - the engine with the budget (500 requests per 60 s), once, beside the
//   earliest it can finish: the later of the budget's floor (the time to its
//   first request, 60 s for every 500 requests after the first, and its tail
//   from the last reply to Finished) and the work's own (the same first
//   request and windows, then the time the rounds' updates without the
//   budget took, median, from the request that opens the last window to
//   Finished; and never before their whole time, median): on a machine where
//   the update is held by its own work rather than the budget, the budget's
//   floor alone would ask it to do after the last window opens, in the
//   budget's tail, what takes longer than that; a median, as one update's
//   own time varies by a quarter from run to run on two cores. Goal: <= that
//   floor + 3 s.
//   Measured at the first size only: the budget paces requests the same way
//   at every size.
// Memory: the update's peak RSS without the budget, p50, <= 200 MiB at every
// size, and at the largest size <= 1.1x the smallest (what grows with the
// library stays on disk). The sizes (500 and 2,000 books by default) each
// run on a stand-in of their own.
// The request counts and times come from the stand-in's request log.
//
//   bench_libraryupdate [--books N[,N...]] [--sections N] [--seed N] [--rounds N[,N...]]
// --rounds gives each size its rounds, the last repeated for the sizes
// after it (5 at the first size and 3 at the others by default: a round at
// 2,000 books takes about 8 minutes).

#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/StandinProcess.h"
#include "core/ProgramConstants.h"
#include "core/TarnolixConstants.h"
#include "core/TextNormalization.h"
#include "search/index/Analyzers.h"
#include "search/index/FTFieldName.h"
#include "search/index/SearchIndex.h"

#include <LuceneHeaders.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <openssl/evp.h>
#include <quazip.h>
#include <quazipfile.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char kEmail[] = "reader@tarnolix.invalid";
const char kPassword[] = "lamp-of-verses";
constexpr int kBatchBooks = 50;
constexpr int kBudget = 500;
constexpr double kBudgetWindowS = 60;
constexpr double kBudgetSlackS = 3;
// The update's peak RSS without the budget, p50, at every size; and at the
// largest size against the smallest.
constexpr double kPeakRssMiB = 200;
constexpr double kRssGrowth = 1.1;

QString argument(const QStringList& args, const QString& name, const QString& fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// The counts of `name` ("N[,N...]"), each above 0; empty when one is not.
std::vector<int> positiveCounts(const QStringList& args, const QString& name, const QString& fallback)
{
    std::vector<int> counts;
    for (const QString& count : argument(args, name, fallback).split(',')) {
        bool ok = false;
        counts.push_back(count.toInt(&ok));
        if (!ok || counts.back() <= 0)
            return {};
    }
    return counts;
}

QNetworkReply* waitFor(QNetworkReply* reply)
{
    while (!reply->isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return reply;
}

long long millis(const timeval& t)
{
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

// ---- The stand-in's side of a run.

// Signs in at `origin`; the token, or empty.
QByteArray signIn(QNetworkAccessManager& network, const QString& origin)
{
    QNetworkRequest login(QUrl(origin + QStringLiteral("/auth/login")));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), QLatin1String(kEmail));
    form.addQueryItem(QStringLiteral("password"), QLatin1String(kPassword));
    std::unique_ptr<QNetworkReply> reply(waitFor(network.post(login, form.toString(QUrl::FullyEncoded).toUtf8())));
    return reply->rawHeader("api-token");
}

// Fetches every archive the account may download, eight at a time, so
// that the stand-in has built and cached them before a side is timed.
void warmArchives(const QString& origin)
{
    QNetworkAccessManager network;
    const QByteArray token = signIn(network, origin);
    const auto request = [&](const QString& path) {
        QNetworkRequest r(QUrl(origin + path));
        r.setRawHeader("Api-Authorization", token);
        r.setRawHeader("device-id", "bench");
        return r;
    };
    std::unique_ptr<QNetworkReply> list(waitFor(network.get(request(QStringLiteral("/books/books?time=0")))));
    std::deque<int> ids;
    for (const QJsonValue& book : QJsonDocument::fromJson(list->readAll()).object().value(QLatin1String("data")).toArray())
        ids.push_back(book.toObject().value(QLatin1String("id")).toInt());
    int inFlight = 0;
    const std::function<void()> startNext = [&] {
        while (inFlight < 8 && !ids.empty()) {
            QNetworkReply* reply = network.get(request(QStringLiteral("/books/download/%1").arg(ids.front())));
            ids.pop_front();
            ++inFlight;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                --inFlight;
                reply->deleteLater();
                startNext();
            });
        }
    };
    startNext();
    while (inFlight > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// A control request to the stand-in; its reply's "data".
QJsonValue control(const QString& origin, const QByteArray& verb, const QString& path)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(origin + path));
    std::unique_ptr<QNetworkReply> reply(waitFor(network.sendCustomRequest(request, verb)));
    return QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("data"));
}

// ---- The bare pipeline.

struct Section
{
    QString code, parent, slug, name, title;
    int left = 0, right = 0, depth = 0, index = 0, number[3] = {0, 0, 0}, other = 0;
};

struct Part
{
    QString code, title;
    QByteArray packed;
};

struct Pair
{
    QString section, original, translation;
};

// One paragraph of a part, as the full-text index takes it: its section,
// its place among the part's paragraphs and its text (the first with the
// part's title before it).
struct Paragraph
{
    QString section;
    int index = 0;
    QString text;
};

struct Edition
{
    QString language, name, shortName, annotation;
    std::vector<Section> sections;
    std::vector<Part> parts;
    std::vector<Pair> pairs;
    std::vector<Paragraph> paragraphs;
};

struct Book
{
    int id = 0;
    QString slug, name, categories;
    std::vector<Edition> editions;
};

class Packer
{
public:
    Packer()
        : m_ctx(EVP_CIPHER_CTX_new())
    {
    }
    ~Packer() { EVP_CIPHER_CTX_free(m_ctx); }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    // Compressed with zlib, then enciphered with AES-128-CBC.
    QByteArray pack(const QByteArray& payload)
    {
        uLongf size = compressBound(static_cast<uLong>(payload.size()));
        m_compressed.resize(size);
        compress2(m_compressed.data(), &size, reinterpret_cast<const Bytef*>(payload.constData()),
                  static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION);
        QByteArray out(int(size) + 16, Qt::Uninitialized);
        int n = 0, tail = 0;
        EVP_EncryptInit_ex(m_ctx, EVP_aes_128_cbc(), nullptr, m_key, m_iv);
        EVP_EncryptUpdate(m_ctx, reinterpret_cast<unsigned char*>(out.data()), &n, m_compressed.data(), int(size));
        EVP_EncryptFinal_ex(m_ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
        out.resize(n + tail);
        return out;
    }

private:
    EVP_CIPHER_CTX* m_ctx;
    const unsigned char m_key[16] = {'b', 'e', 'n', 'c', 'h', '-', 'k', 'e', 'y', '-', 's', 'i', 'x', 't', 'e', 'n'};
    const unsigned char m_iv[16] = {'b', 'e', 'n', 'c', 'h', '-', 'i', 'v', '-', 's', 'i', 'x', 't', 'e', 'e', 'n'};
    std::vector<Bytef> m_compressed;
};

// The next element's text; the reader stands on its start.
QString text(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

void readBase(const QByteArray& data, Book& book)
{
    QXmlStreamReader xml(data);
    QStringList categories;
    bool inCategories = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("categories"))
            inCategories = false;
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("categories"))
            inCategories = true;
        else if (name == QLatin1String("id") && inCategories)
            categories.append(text(xml));
        else if (name == QLatin1String("id") && book.id == 0)
            book.id = text(xml).toInt();
        else if (name == QLatin1String("slug"))
            book.slug = text(xml);
        else if (name == QLatin1String("name"))
            book.name = text(xml);
    }
    book.categories = categories.join(QLatin1Char(' '));
}

// A word-by-word paragraph's pairs: "original — translation; ...".
void readPairs(const QString& section, const QString& paragraph, std::vector<Pair>& pairs)
{
    for (const QString& item : paragraph.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const int dash = item.indexOf(QStringLiteral(" — "));
        if (dash > 0)
            pairs.push_back({section, item.left(dash), item.mid(dash + 3)});
    }
}

void readPart(QXmlStreamReader& xml, Packer& packer, Edition& edition)
{
    Part part;
    QByteArray payload;
    const std::size_t firstParagraph = edition.paragraphs.size();
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (name == QLatin1String("section-code")) {
            part.code = text(xml);
        } else if (name == QLatin1String("title")) {
            part.title = text(xml);
        } else {
            // One paragraph: its kind, attributes and text.
            payload += name.toUtf8();
            payload += '\0';
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                payload += attribute.name().toUtf8() + '=' + attribute.value().toUtf8();
                payload += '\0';
            }
            const QString paragraph = text(xml);
            payload += paragraph.toUtf8();
            payload += '\0';
            if (name == QLatin1String("word-by-word"))
                readPairs(part.code, paragraph, edition.pairs);
            const int index = int(edition.paragraphs.size() - firstParagraph);
            edition.paragraphs.push_back(
                {part.code, index, index == 0 ? part.title + QLatin1String("\n\n") + paragraph : paragraph});
        }
    }
    part.packed = packer.pack(payload);
    edition.parts.push_back(std::move(part));
}

void readSection(QXmlStreamReader& xml, Edition& edition)
{
    Section section;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString value = text(xml);
        if (name == QLatin1String("code"))
            section.code = value;
        else if (name == QLatin1String("parent_code"))
            section.parent = value;
        else if (name == QLatin1String("left"))
            section.left = value.toInt();
        else if (name == QLatin1String("right"))
            section.right = value.toInt();
        else if (name == QLatin1String("depth"))
            section.depth = value.toInt();
        else if (name == QLatin1String("index"))
            section.index = value.toInt();
        else if (name == QLatin1String("slug"))
            section.slug = value;
        else if (name == QLatin1String("name"))
            section.name = value;
        else if (name == QLatin1String("title"))
            section.title = value;
        else if (name == QLatin1String("number_code_section"))
            section.number[0] = value.toInt();
        else if (name == QLatin1String("number_code_chapter"))
            section.number[1] = value.toInt();
        else if (name == QLatin1String("number_code_poem"))
            section.number[2] = value.toInt();
        else if (name == QLatin1String("number_other_poems"))
            section.other = value.toInt();
    }
    edition.sections.push_back(std::move(section));
}

void readEdition(const QByteArray& data, Packer& packer, Edition& edition)
{
    QXmlStreamReader xml(data);
    bool inProperties = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("properties"))
            inProperties = false;
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("properties"))
            inProperties = true;
        else if (name == QLatin1String("section"))
            readSection(xml, edition);
        else if (name == QLatin1String("part"))
            readPart(xml, packer, edition);
        else if (inProperties && name == QLatin1String("language"))
            edition.language = text(xml);
        else if (inProperties && name == QLatin1String("name"))
            edition.name = text(xml);
        else if (inProperties && name == QLatin1String("short_name"))
            edition.shortName = text(xml);
        else if (inProperties && name == QLatin1String("annotation"))
            edition.annotation = text(xml);
    }
    // An edition without a short name is listed by its name.
    if (edition.shortName.isEmpty())
        edition.shortName = edition.name;
}

// One book archive, unzipped and read; false when it is not one.
bool readArchive(QByteArray& archive, Packer& packer, Book& book)
{
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = file.readAll();
        const QString name = zip.getCurrentFileName();
        if (name == QLatin1String("base.xml")) {
            readBase(data, book);
        } else if (name.startsWith(QLatin1String("book_"))) {
            book.editions.emplace_back();
            readEdition(data, packer, book.editions.back());
        }
    }
    return book.id != 0;
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, int value)
    {
        sqlite3_bind_int(m_stmt, i, value);
        return *this;
    }
    Statement& bind(int i, const QString& value)
    {
        sqlite3_bind_text16(m_stmt, i, value.utf16(), value.size() * 2, SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, const QByteArray& value)
    {
        sqlite3_bind_blob(m_stmt, i, value.constData(), value.size(), SQLITE_TRANSIENT);
        return *this;
    }
    bool run()
    {
        const bool ok = sqlite3_step(m_stmt) == SQLITE_DONE;
        sqlite3_reset(m_stmt);
        return ok;
    }
    // The next row; at the end the statement is reset for its next use.
    bool next()
    {
        if (sqlite3_step(m_stmt) == SQLITE_ROW)
            return true;
        sqlite3_reset(m_stmt);
        return false;
    }
    int integer(int column) const { return sqlite3_column_int(m_stmt, column); }
    QString text(int column) const
    {
        const auto* units = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, column));
        return units ? QString(units, sqlite3_column_bytes16(m_stmt, column) / 2) : QString();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

const char kSchema[] = "PRAGMA journal_mode=WAL;"
                       "CREATE TABLE Reference(kind TEXT, id TEXT, record TEXT, PRIMARY KEY(kind, id));"
                       "CREATE TABLE Settings(key TEXT PRIMARY KEY, value BLOB);"
                       "CREATE TABLE Categories(id INTEGER PRIMARY KEY, parent INTEGER, lft INTEGER, "
                       "lftEn INTEGER);"
                       "CREATE TABLE Books(id INTEGER PRIMARY KEY, slug TEXT, name TEXT, categories TEXT);"
                       "CREATE TABLE Editions(book INTEGER, language TEXT, name TEXT, shortName TEXT, "
                       "shortNameLC TEXT, annotation TEXT, PRIMARY KEY(book, language));"
                       "CREATE TABLE Sections(code TEXT, language TEXT, book INTEGER, parent TEXT, lft INTEGER, "
                       "rgt INTEGER, depth INTEGER, idx INTEGER, slug TEXT, name TEXT, title TEXT, n1 INTEGER, "
                       "n2 INTEGER, n3 INTEGER, other INTEGER, PRIMARY KEY(code, language));"
                       "CREATE INDEX SectionsByBook ON Sections(book, language, idx, lft);"
                       "CREATE TABLE Parts(code TEXT, language TEXT, title TEXT, data BLOB, "
                       "PRIMARY KEY(code, language));"
                       "CREATE TABLE GlossaryWords(id TEXT PRIMARY KEY, words TEXT, places TEXT);";

// The library the pipeline writes: its rows and its word-by-word index.
class BareLibrary
{
public:
    explicit BareLibrary(const QString& folder)
    {
        sqlite3_open((folder + QStringLiteral("/bare.db")).toUtf8().constData(), &m_db);
        exec(m_db, kSchema);
        m_books = std::make_unique<Statement>(m_db, "INSERT INTO Books VALUES(?,?,?,?)");
        m_editions = std::make_unique<Statement>(m_db, "INSERT INTO Editions VALUES(?,?,?,?,?,?)");
        m_sections = std::make_unique<Statement>(m_db, "INSERT INTO Sections VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        m_parts = std::make_unique<Statement>(m_db, "INSERT INTO Parts VALUES(?,?,?,?)");
        m_reference = std::make_unique<Statement>(m_db, "INSERT OR REPLACE INTO Reference VALUES(?,?,?)");
        m_glossary = std::make_unique<Statement>(m_db, "INSERT OR REPLACE INTO GlossaryWords VALUES(?,?,?)");
        m_category = std::make_unique<Statement>(m_db, "INSERT OR REPLACE INTO Categories VALUES(?,?,?,?)");
        m_setting = std::make_unique<Statement>(m_db, "INSERT OR REPLACE INTO Settings VALUES(?,?)");
        m_writer = Lucene::newLucene<Lucene::IndexWriter>(
            Lucene::FSDirectory::open((folder + QStringLiteral("/wbw")).toStdWString()),
            Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), true, Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
        tarnolix::configureIndexWriter(m_writer, tarnolix::kLibraryUpdateRamBufferMB);
    }
    ~BareLibrary()
    {
        m_writer->close();
        m_category.reset();
        m_setting.reset();
        m_books.reset();
        m_editions.reset();
        m_sections.reset();
        m_parts.reset();
        m_reference.reset();
        m_glossary.reset();
        sqlite3_close(m_db);
    }
    BareLibrary(const BareLibrary&) = delete;
    BareLibrary& operator=(const BareLibrary&) = delete;

    bool reference(const QString& kind, const QJsonArray& records)
    {
        bool ok = exec(m_db, "BEGIN");
        const bool categories = kind == QLatin1String("categories");
        for (const QJsonValue& record : records) {
            const QJsonObject object = record.toObject();
            if (categories) {
                ok = m_category->bind(1, object.value(QLatin1String("id")).toInt())
                         .bind(2, object.value(QLatin1String("parent_id")).toInt())
                         .bind(3, object.value(QLatin1String("left")).toInt())
                         .bind(4, object.value(QLatin1String("left_en")).toInt())
                         .run()
                  && ok;
            }
            ok = m_reference->bind(1, kind)
                     .bind(2, object.value(QLatin1String("id")).toVariant().toString())
                     .bind(3, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)))
                     .run()
              && ok;
        }
        return exec(m_db, "COMMIT") && ok;
    }

    // One batch: its rows in one transaction, its pairs committed with it.
    bool save(const std::vector<Book>& books)
    {
        bool ok = exec(m_db, "BEGIN");
        for (const Book& book : books) {
            ok = m_books->bind(1, book.id).bind(2, book.slug).bind(3, book.name).bind(4, book.categories).run() && ok;
            const QString id = QString::number(book.id);
            for (const Edition& edition : book.editions) {
                ok = m_editions->bind(1, book.id)
                         .bind(2, edition.language)
                         .bind(3, edition.name)
                         .bind(4, edition.shortName)
                         .bind(5, removeDiacritics(languageFromString(edition.language), edition.shortName))
                         .bind(6, edition.annotation)
                         .run()
                  && ok;
                for (const Section& s : edition.sections) {
                    ok = m_sections->bind(1, s.code)
                             .bind(2, edition.language)
                             .bind(3, book.id)
                             .bind(4, s.parent)
                             .bind(5, s.left)
                             .bind(6, s.right)
                             .bind(7, s.depth)
                             .bind(8, s.index)
                             .bind(9, s.slug)
                             .bind(10, s.name)
                             .bind(11, s.title)
                             .bind(12, s.number[0])
                             .bind(13, s.number[1])
                             .bind(14, s.number[2])
                             .bind(15, s.other)
                             .run()
                      && ok;
                }
                for (const Part& part : edition.parts)
                    ok = m_parts->bind(1, part.code).bind(2, edition.language).bind(3, part.title).bind(4, part.packed).run() && ok;
                const Lucene::AnalyzerPtr& analyzer =
                    edition.language == QLatin1String("ru") ? m_russian : m_english;
                for (const Pair& pair : edition.pairs)
                    m_writer->addDocument(pairDocument(edition.language, id, book.categories, pair), analyzer);
            }
        }
        m_writer->commit();
        return exec(m_db, "COMMIT") && ok;
    }

    bool glossaryWord(const QString& id, const QString& words, const QString& places)
    {
        return m_glossary->bind(1, id).bind(2, words).bind(3, places).run();
    }
    bool begin() { return exec(m_db, "BEGIN"); }
    bool commit() { return exec(m_db, "COMMIT"); }

    // The word pairs merged down and committed, as a run of the index ends.
    void optimizePairs()
    {
        m_writer->optimize();
        m_writer->commit();
    }

    // Every section of `language` numbered in catalogue order, the table
    // stored as one setting: the categories depth first in the language's
    // order, each one's subcategories before its books, a category's books
    // by their short names' search keys (the catalogue's sort), each book's
    // sections depth first in book order.
    bool numberSections(const QString& language)
    {
        const bool russian = language == QLatin1String("ru");
        std::map<int, std::vector<int>> subcategories;
        {
            Statement categories(m_db, russian ? "SELECT id, parent FROM Categories ORDER BY lft"
                                               : "SELECT id, parent FROM Categories ORDER BY lftEn");
            while (categories.next())
                subcategories[categories.integer(1)].push_back(categories.integer(0));
        }
        std::map<int, std::vector<int>> booksOf;
        {
            Statement books(m_db, "SELECT e.book, b.categories FROM Editions e JOIN Books b ON b.id=e.book "
                                  "WHERE e.language=? ORDER BY e.shortNameLC");
            books.bind(1, language);
            while (books.next()) {
                for (const QString& category : books.text(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    booksOf[category.toInt()].push_back(books.integer(0));
            }
        }
        Statement sections(m_db, "SELECT code, parent FROM Sections WHERE book=? AND language=? ORDER BY idx, lft");
        QHash<QString, int> positions;
        int position = 0;
        QHash<QString, std::vector<QString>> children;
        const std::function<void(const QString&)> walkSections = [&](const QString& parent) {
            const auto level = children.constFind(parent);
            if (level == children.constEnd())
                return;
            for (const QString& code : level.value()) {
                if (!positions.contains(code))
                    positions.insert(code, position);
                ++position;
                walkSections(code);
            }
        };
        const auto walkBook = [&](int book) {
            children.clear();
            sections.bind(1, book).bind(2, language);
            while (sections.next())
                children[sections.text(1)].push_back(sections.text(0));
            walkSections(QString());
        };
        const std::function<void(int)> walkCategory = [&](int category) {
            const auto below = subcategories.find(category);
            if (below != subcategories.end()) {
                for (const int child : below->second)
                    walkCategory(child);
            }
            const auto books = booksOf.find(category);
            if (books != booksOf.end()) {
                for (const int book : books->second)
                    walkBook(book);
            }
        };
        walkCategory(0);
        // As the library keeps it: the count, then each code and its position.
        QByteArray table;
        QDataStream out(&table, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_12);
        out << qint32(positions.size());
        for (auto it = positions.cbegin(); it != positions.cend(); ++it)
            out << it.key() << qint32(it.value());
        return !positions.isEmpty()
            && m_setting->bind(1, QStringLiteral("SectionsCatalogPositions_") + language).bind(2, table).run();
    }

    std::vector<QString> languages()
    {
        std::vector<QString> languages;
        Statement query(m_db, "SELECT DISTINCT language FROM Editions ORDER BY language");
        while (query.next())
            languages.push_back(query.text(0));
        return languages;
    }

private:
    static Lucene::DocumentPtr pairDocument(const QString& language, const QString& book, const QString& categories,
                                            const Pair& pair)
    {
        const auto document = Lucene::newLucene<Lucene::Document>();
        const auto add = [&](const wchar_t* name, const QString& value, Lucene::Field::Store store,
                             Lucene::Field::Index index) {
            document->add(Lucene::newLucene<Lucene::Field>(name, value.toStdWString(), store, index));
        };
        // The program's fields: the pair stored apart from its analysed
        // content fields, the original also as an exact-match field between
        // its markers.
        static const std::wstring original = tarnolix::FTFieldName(false, false, false, IndexField::wwo).toString();
        static const std::wstring exactOriginal =
            tarnolix::FTFieldName(true, false, false, IndexField::wwo).toString();
        static const std::wstring translation = tarnolix::FTFieldName(false, false, false, IndexField::wwt).toString();
        static const QString marker = QString::fromWCharArray(IndexField::lucenematch);
        const auto content = [&](const std::wstring& name, const QString& value) {
            document->add(Lucene::newLucene<Lucene::Field>(
                name, Lucene::newLucene<Lucene::StringReader>(value.toStdWString())));
        };
        add(IndexField::L, language, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED);
        add(IndexField::bid, book, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED);
        add(IndexField::s, pair.section, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NOT_ANALYZED);
        if (!categories.isEmpty())
            add(IndexField::c, categories, Lucene::Field::STORE_YES, Lucene::Field::INDEX_ANALYZED);
        add(IndexField::wwso, pair.original, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NO);
        add(IndexField::wwst, pair.translation, Lucene::Field::STORE_YES, Lucene::Field::INDEX_NO);
        content(original, pair.original);
        content(exactOriginal, marker + QLatin1Char(' ') + pair.original + QLatin1Char(' ') + marker);
        content(translation, pair.translation);
        return document;
    }

    sqlite3* m_db = nullptr;
    std::unique_ptr<Statement> m_books, m_editions, m_sections, m_parts, m_reference, m_glossary, m_category,
        m_setting;
    Lucene::IndexWriterPtr m_writer;
    const Lucene::AnalyzerPtr m_russian =
        Lucene::newLucene<tarnolix::RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
    const Lucene::AnalyzerPtr m_english =
        Lucene::newLucene<tarnolix::EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
};

// The full-text indexes of the books' paragraphs, one per language, each
// written on a thread of its own beside the pipeline, as the program's
// index writers index the stored books while the update goes on: the same
// fields as theirs (book, section, paragraph places, categories, the text in
// two analysed fields), the language's analysis as the writers analyse it
// (the paragraph's tags left out), the writers' settings, one optimisation
// and commit once the last batch is in.
class BareTextIndexes
{
public:
    explicit BareTextIndexes(const QString& folder)
        : m_folder(folder)
    {
    }
    ~BareTextIndexes() { finish(); }
    BareTextIndexes(const BareTextIndexes&) = delete;
    BareTextIndexes& operator=(const BareTextIndexes&) = delete;

    // A stored batch's paragraphs, taken out of its books.
    void add(std::vector<Book>& books)
    {
        for (Book& book : books) {
            for (Edition& edition : book.editions) {
                if (edition.paragraphs.empty())
                    continue;
                Language& language = of(edition.language);
                std::lock_guard<std::mutex> lock(language.mutex);
                language.queue.push_back({QString::number(book.id).toStdWString(), book.categories.toStdWString(),
                                          std::move(edition.paragraphs)});
                language.wake.notify_one();
            }
        }
    }

    // Indexes what is queued, optimises, commits and closes every index;
    // the documents indexed.
    long long finish()
    {
        for (auto& entry : m_languages) {
            {
                std::lock_guard<std::mutex> lock(entry.second->mutex);
                entry.second->done = true;
            }
            entry.second->wake.notify_one();
        }
        long long documents = 0;
        for (auto& entry : m_languages) {
            if (entry.second->thread.joinable())
                entry.second->thread.join();
            documents += entry.second->documents;
        }
        m_languages.clear();
        return documents;
    }

private:
    struct Queued
    {
        std::wstring book, categories;
        std::vector<Paragraph> paragraphs;
    };
    struct Language
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Queued> queue;
        bool done = false;
        long long documents = 0;
        std::thread thread;
    };

    Language& of(const QString& name)
    {
        std::unique_ptr<Language>& language = m_languages[name];
        if (!language) {
            language = std::make_unique<Language>();
            Language* self = language.get();
            const QString path = m_folder + QStringLiteral("/ft-") + name;
            self->thread = std::thread([self, path] { run(*self, path); });
        }
        return *language;
    }

    static void run(Language& language, const QString& path)
    {
        const auto writer = Lucene::newLucene<Lucene::IndexWriter>(
            Lucene::FSDirectory::open(path.toStdWString()), Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), true,
            Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
        tarnolix::configureIndexWriter(writer, tarnolix::kLibraryUpdateTextRamBufferMB);
        const bool russian = path.endsWith(QLatin1String("-ru"));
        const auto russianAnalyzer =
            russian ? Lucene::newLucene<tarnolix::RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT) : nullptr;
        const auto englishAnalyzer =
            russian ? nullptr : Lucene::newLucene<tarnolix::EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        std::vector<std::wstring> contentFields;
        for (const tarnolix::FTFieldName& field : tarnolix::FTFieldName::registry())
            contentFields.push_back(field.toString());
        for (;;) {
            Queued edition;
            {
                std::unique_lock<std::mutex> lock(language.mutex);
                language.wake.wait(lock, [&] { return language.done || !language.queue.empty(); });
                if (language.queue.empty())
                    break;
                edition = std::move(language.queue.front());
                language.queue.pop_front();
            }
            for (const Paragraph& paragraph : edition.paragraphs) {
                const auto document = Lucene::newLucene<Lucene::Document>();
                const auto stored = [&](const wchar_t* name, const std::wstring& value, Lucene::Field::Index index) {
                    document->add(Lucene::newLucene<Lucene::Field>(name, value, Lucene::Field::STORE_YES, index));
                };
                stored(L"bid", edition.book, Lucene::Field::INDEX_NOT_ANALYZED);
                stored(L"s", paragraph.section.toStdWString(), Lucene::Field::INDEX_NOT_ANALYZED);
                stored(L"ei", std::to_wstring(paragraph.index), Lucene::Field::INDEX_NOT_ANALYZED);
                stored(L"pi", L"0", Lucene::Field::INDEX_NOT_ANALYZED);
                if (!edition.categories.empty())
                    stored(L"c", edition.categories, Lucene::Field::INDEX_ANALYZED);
                const std::wstring text = paragraph.text.toStdWString();
                for (const std::wstring& field : contentFields)
                    document->add(
                        Lucene::newLucene<Lucene::Field>(field, Lucene::newLucene<Lucene::StringReader>(text)));
                if (russian) {
                    russianAnalyzer->setHTMLTagsPositions(text);
                    writer->addDocument(document, russianAnalyzer);
                } else {
                    englishAnalyzer->setHTMLTagsPositions(text);
                    writer->addDocument(document, englishAnalyzer);
                }
                ++language.documents;
            }
        }
        writer->optimize();
        writer->commit();
        writer->close();
    }

    const QString m_folder;
    std::map<QString, std::unique_ptr<Language>> m_languages;
};

// The glossaries archive: every word's document read and its row inserted.
bool readGlossaries(QByteArray& archive, BareLibrary& library)
{
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip) || !library.begin())
        return false;
    int words = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = file.readAll();
        if (!name.startsWith(QLatin1String("tarnolix/words/")))
            continue;
        QXmlStreamReader xml(data);
        QString id;
        QStringList texts, places;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("id") && id.isEmpty())
                id = text(xml);
            else if (xml.name() == QLatin1String("word"))
                texts.append(text(xml));
            else if (xml.name() == QLatin1String("category_id") || xml.name() == QLatin1String("glossary"))
                places.append(text(xml));
        }
        words += library.glossaryWord(id, texts.join(QLatin1Char('\n')), places.join(QLatin1Char(' '))) ? 1 : 0;
    }
    return library.commit() && words > 0;
}

// Book downloads in flight or waiting to be read at most, as the engine
// keeps them.
constexpr int kInFlight = 8;

// The pipeline, in a process of its own: its counts, then "finished" once
// its writer and its database are closed. False on failure.
bool runBare(const QString& origin, const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    // Where its time goes, from its own start: printed with its counts.
    QByteArray phases, spans;
    const auto phase = [&](const char* name) {
        phases += QByteArray("  bare ") + name + ' ' + QByteArray::number(clock.elapsed()) + " ms\n";
    };
    QNetworkAccessManager network;
    const QByteArray token = signIn(network, origin);
    if (token.isEmpty())
        return false;
    const auto request = [&](const QString& path) {
        QNetworkRequest r(QUrl(origin + path));
        r.setRawHeader("Api-Authorization", token);
        r.setRawHeader("device-id", "bench");
        return r;
    };
    const auto get = [&](const QString& path) {
        std::unique_ptr<QNetworkReply> reply(waitFor(network.get(request(path))));
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    };
    const auto data = [](const QByteArray& body) {
        return QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toArray();
    };

    phase("signed in at");
    std::size_t books = 0;
    long long pairs = 0, parts = 0;
    BareTextIndexes textIndexes(folder);
    {
        BareLibrary library(folder);
        for (const char* kind : {"categories", "persons", "publishers", "archi_books"}) {
            if (!library.reference(QLatin1String(kind), data(get(QStringLiteral("/base/") + QLatin1String(kind)))))
                return false;
        }
        std::vector<int> ids;
        for (const QJsonValue& book : data(get(QStringLiteral("/books/books?time=0"))))
            ids.push_back(book.toObject().value(QLatin1String("id")).toInt());
        books = ids.size();
        phase("had the reference data and the book list at");

        // The archives downloaded kInFlight at a time in the list's order,
        // each read as soon as it and those before it are in, while the next
        // ones download.
        std::map<std::size_t, QByteArray> arrived;
        std::size_t requested = 0;
        int inFlight = 0;
        bool failed = false;
        const auto startMore = [&] {
            while (inFlight + int(arrived.size()) < kInFlight && requested < ids.size()) {
                const std::size_t at = requested++;
                QNetworkReply* reply = network.get(request(QStringLiteral("/books/download/%1").arg(ids[at])));
                ++inFlight;
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, at] {
                    --inFlight;
                    failed = failed || reply->error() != QNetworkReply::NoError;
                    arrived[at] = reply->readAll();
                    reply->deleteLater();
                });
            }
        };
        Packer packer;
        std::vector<Book> batch;
        for (std::size_t read = 0; read < ids.size();) {
            startMore();
            const auto next = arrived.find(read);
            if (next == arrived.end()) {
                if (failed)
                    return false;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                continue;
            }
            QByteArray archive = std::move(next->second);
            arrived.erase(next);
            startMore();
            Book book;
            if (!readArchive(archive, packer, book)) {
                std::fprintf(stderr, "book %d did not read\n", ids[read]);
                return false;
            }
            ++read;
            for (const Edition& edition : book.editions) {
                pairs += qint64(edition.pairs.size());
                parts += qint64(edition.parts.size());
            }
            batch.push_back(std::move(book));
            if (int(batch.size()) == kBatchBooks) {
                if (!library.save(batch))
                    return false;
                textIndexes.add(batch);
                batch.clear();
            }
        }
        if (!batch.empty() && !library.save(batch))
            return false;
        textIndexes.add(batch);
        phase("had stored the books at");

        const QByteArray md5 = get(QStringLiteral("/storage/desktop-dictionaries-update/glossaries.zip.md5"));
        QByteArray glossaries = get(QStringLiteral("/storage/desktop-dictionaries-update/glossaries.zip"));
        if (md5.isEmpty() || !readGlossaries(glossaries, library))
            return false;
        phase("had stored the glossaries at");

        QElapsedTimer span;
        span.start();
        library.optimizePairs();
        phase("had optimised and committed its word pairs at");
        spans += "span pairs-optimize-ms " + QByteArray::number(span.restart()) + '\n';
        for (const QString& language : library.languages()) {
            if (!library.numberSections(language)) {
                std::fprintf(stderr, "the sections of %s were not numbered\n", qUtf8Printable(language));
                return false;
            }
        }
        phase("had numbered the sections in catalogue order at");
        spans += "span catalog-positions-ms " + QByteArray::number(span.elapsed()) + '\n';
    }
    phase("had closed its index writer and database at");
    std::printf("%s%s", phases.constData(), spans.constData());
    std::printf("  bare books %zu parts %lld pairs %lld\n", books, parts, pairs);
    std::printf("finished\n");
    std::fflush(stdout);
    // The full-text indexes go on after the update's end, as the program's
    // writers do.
    const long long documents = textIndexes.finish();
    std::printf("  bare full-text documents %lld, indexed at %lld ms\n", documents,
                static_cast<long long>(clock.elapsed()));
    return true;
}

// ---- A side: its process launched from this one, timed from the launch.

// The catalogue order a side stored for each language, as "catalog-<code>-
// sections" (how many it numbered) and "catalog-<code>-digest" (a hash of
// the codes in position order, so two sides agree only when they numbered
// the same sections the same way); the update keys its tables by language
// id, the pipeline by code.
void printCatalogue(const QString& databasePath, bool bare)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    const std::pair<const char*, const char*> languages[] = {{"ru", "2"}, {"en", "1"}};
    for (const auto& [code, id] : languages) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM Settings WHERE key=?", -1, &query, nullptr);
        const QByteArray key = QByteArray("SectionsCatalogPositions_") + (bare ? code : id);
        sqlite3_bind_text(query, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
        QByteArray table;
        if (sqlite3_step(query) == SQLITE_ROW)
            table = QByteArray(static_cast<const char*>(sqlite3_column_blob(query, 0)), sqlite3_column_bytes(query, 0));
        sqlite3_finalize(query);
        QDataStream in(table);
        in.setVersion(QDataStream::Qt_5_12);
        qint32 count = 0;
        in >> count;
        std::vector<std::pair<qint32, QString>> byPosition;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString section;
            qint32 position = 0;
            in >> section >> position;
            byPosition.emplace_back(position, section);
        }
        std::sort(byPosition.begin(), byPosition.end());
        quint32 digest = 2166136261u;
        for (const auto& [position, section] : byPosition) {
            const QByteArray entry = section.toUtf8() + '\t' + QByteArray::number(position) + '\n';
            for (const char c : entry)
                digest = (digest ^ quint8(c)) * 16777619u;
        }
        const bool read = in.status() == QDataStream::Ok;
        std::printf("catalog-%s-sections %lld\n", code, read ? static_cast<long long>(byPosition.size()) : -1LL);
        std::printf("catalog-%s-digest %lu\n", code, static_cast<unsigned long>(digest));
    }
    sqlite3_close(db);
}

// Two closing steps both sides do, printed per round beside each other (the
// update's from its own elapsed-time log, the pipeline's from its "span"
// lines): the word-by-word index optimised and committed at the run's end
// (every batch's pairs were committed before it, so its commit is the
// merge's alone), and the sections numbered in catalogue order.
struct ClosingSpan
{
    const char* key;
    const char* logged;
};
const ClosingSpan kClosingSpans[] = {
    {"pairs-optimize-ms", "wordByWordIndex->finishIndexing finished. "},
    {"catalog-positions-ms", "updateCatalogPositions finished. "},
};

// The milliseconds of the span logged as "<name> finished. <ms> ms", or 0
// when the log has none (the bare pipeline's, or a run that skipped it).
double loggedSpanMs(const QByteArray& log, const char* logged)
{
    const int at = log.indexOf(logged);
    if (at < 0)
        return 0;
    const int start = at + int(std::strlen(logged));
    const int end = log.indexOf(' ', start);
    return end > start ? log.mid(start, end - start).toDouble() : 0;
}

// The update driver or the bare pipeline as a child of this process, its
// only one, timed from its launch to its finished line and to its exit; the
// peak RSS and CPU time are the child's, read once it has exited.
bool runTimed(const QString& program, const QStringList& arguments, const QByteArray& finishedLine)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    const qint64 startedEpochMs = QDateTime::currentMSecsSinceEpoch();
    clock.start();
    child.start(program, arguments);
    qint64 finishedMs = -1;
    QByteArray out;
    QByteArray log;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(50);
        out += child.readAllStandardOutput();
        log += child.readAllStandardError();
        if (finishedMs < 0 && out.contains(finishedLine))
            finishedMs = clock.elapsed();
    }
    child.waitForFinished(-1);
    const qint64 idleMs = clock.elapsed();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || finishedMs < 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qUtf8Printable(program), out.constData());
        return false;
    }
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // The child's own lines of where its time went.
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("  bare "))
            std::printf("%s\n", line.constData());
    }
    // The closing steps' spans: the pipeline's own lines, else the update's
    // log.
    for (const ClosingSpan& span : kClosingSpans) {
        const QByteArray key = QByteArray("span ") + span.key + ' ';
        const int at = out.indexOf(key);
        const double ms = at >= 0 ? out.mid(at + key.size(), out.indexOf('\n', at) - at - key.size()).toDouble()
                                  : loggedSpanMs(log, span.logged);
        std::printf("%s %.0f\n", span.key, ms);
    }
    std::printf("started-epoch-ms %lld\n", static_cast<long long>(startedEpochMs));
    std::printf("finished-ms %lld\n", static_cast<long long>(finishedMs));
    std::printf("idle-ms %lld\n", static_cast<long long>(idleMs));
    std::printf("peak-rss-kib %ld\n", usage.ru_maxrss);
    std::printf("cpu-ms %lld\n", millis(usage.ru_utime) + millis(usage.ru_stime));
    return true;
}

bool runEngine(const QString& origin, const QString& folder, bool budget)
{
    QStringList arguments{QStringLiteral("--library"), folder + QStringLiteral("/library"), QStringLiteral("--origin"),
                          origin,
                          QStringLiteral("--email"),
                          QLatin1String(kEmail),
                          QStringLiteral("--password"),
                          QLatin1String(kPassword)};
    if (!budget)
        arguments.append(QStringLiteral("--no-request-budget"));
    return runTimed(QStringLiteral(TARNOLIX_UPDATE_DRIVER), arguments, "\nstatus 6\n");
}

bool runBareSide(const QString& origin, const QString& folder)
{
    return runTimed(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--bare-pipeline"), QStringLiteral("--origin"), origin, QStringLiteral("--folder"),
                     folder},
                    "\nfinished\n");
}

// ---- The driver of the sides.

struct SideFigures
{
    std::map<QByteArray, double> values;
    double value(const char* key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? -1 : it->second;
    }
};

bool runSide(const QString& side, const QString& origin, const QString& folder, SideFigures& figures)
{
    QDir().mkpath(folder);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--side"), side, QStringLiteral("--origin"), origin, QStringLiteral("--folder"), folder});
    child.waitForFinished(-1);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            figures.values[words[0]] = words[1].toDouble();
        else if (line.startsWith("  bare "))
            std::printf("%s\n", line.constData());
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// The requests of the run that started at `startedEpochMs`: each one's
// start, in order, and the last one's end, in ms from that start.
struct Requests
{
    std::vector<double> startsMs;
    double lastEndMs = -1;
    int count() const { return int(startsMs.size()); }
    double firstStartMs() const { return startsMs.empty() ? -1 : startsMs.front(); }
};

Requests requestsOf(const QJsonArray& log, double startedEpochMs)
{
    Requests requests;
    for (const QJsonValue& value : log) {
        const QJsonObject entry = value.toObject();
        const double start = entry.value(QLatin1String("start")).toDouble() * 1000;
        const double end = entry.value(QLatin1String("end")).toDouble() * 1000;
        if (start < startedEpochMs)
            continue;
        requests.startsMs.push_back(start - startedEpochMs);
        requests.lastEndMs = std::max(requests.lastEndMs, end - startedEpochMs);
    }
    std::sort(requests.startsMs.begin(), requests.startsMs.end());
    return requests;
}

// The median: the middle value, or the mean of the two middle ones; 0 for
// no values. Unlike the nearest rank, it does not take the lower of two.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The peak RSS p50 of the update without the budget at one library size.
struct SizeFigures
{
    int books = 0;
    double engineRssMiB = -1;
};

// Every round of both sides on a library of `books` books, and with
// `withBudget` the budgeted update once; its goals checked.
bool runSize(int books, const QString& sections, const QString& seed, int rounds, bool withBudget,
             SizeFigures& figures)
{
    figures.books = books;
    const QString plan = QStringLiteral("books=%1,sections=%2,seed=%3").arg(books).arg(sections, seed);
    QTemporaryDir dir;
    bench::StandinProcess server(dir.path());
    if (!server.start(plan)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        bench::outcome("the stand-in started", false);
        return false;
    }
    const QString serverOrigin = server.origin();
    std::printf("library: %s (%d cores), %d rounds, each side first in every other\n", qUtf8Printable(plan),
                QThread::idealThreadCount(), rounds);
    // Built and cached by the stand-in before either side asks.
    warmArchives(serverOrigin);

    // Each round both sides, each first in every other round: the second
    // finds the stand-in's and the system's caches as the first left them.
    std::vector<double> bareFinished, bareIdle, engineFinished, engineIdle, bareCpu, engineCpu, bareRss, engineRss;
    std::vector<double> timeRatios, cpuRatios;
    std::vector<Requests> engineRequests;
    // The stand-in's request log, cleared before a run and read after it.
    const auto clearRequestLog = [&] { control(serverOrigin, "DELETE", QStringLiteral("/_control/requests")); };
    const auto requestLog = [&](const SideFigures& side) {
        return requestsOf(control(serverOrigin, "GET", QStringLiteral("/_control/requests")).toArray(),
                          side.value("started-epoch-ms"));
    };
    std::map<QByteArray, std::pair<std::vector<double>, std::vector<double>>> closingMs;
    bool sameCatalogue = true;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d, load before: %s\n", round + 1, bench::loadAverage().c_str());
        std::fflush(stdout);
        SideFigures bare, engine;
        const auto runBareRound = [&] {
            return runSide(QStringLiteral("bare"), serverOrigin, dir.filePath(QStringLiteral("bare-%1").arg(round)), bare);
        };
        const auto runEngineRound = [&] {
            // Its requests alone, for the budget's work floor.
            if (withBudget)
                clearRequestLog();
            if (!runSide(QStringLiteral("engine"), serverOrigin, dir.filePath(QStringLiteral("engine-%1").arg(round)),
                         engine))
                return false;
            if (withBudget)
                engineRequests.push_back(requestLog(engine));
            return true;
        };
        const bool bareFirst = round % 2 == 0;
        const bool done = bareFirst ? runBareRound() && runEngineRound() : runEngineRound() && runBareRound();
        if (!done) {
            std::fprintf(stderr, "a side failed\n");
            bench::outcome("both sides updated the library", false);
            return false;
        }
        std::printf("  %s first: bare %.0f ms to finished, %.0f ms until its full-text indexes are done (CPU %.0f ms, "
                    "peak RSS %.0f MiB); update without the budget %.0f ms to Finished, %.0f ms until the index "
                    "writers are idle (CPU %.0f ms, peak RSS %.0f MiB)\n",
                    bareFirst ? "bare" : "update", bare.value("finished-ms"), bare.value("idle-ms"),
                    bare.value("cpu-ms"), bare.value("peak-rss-kib") / 1024, engine.value("finished-ms"),
                    engine.value("idle-ms"), engine.value("cpu-ms"), engine.value("peak-rss-kib") / 1024);
        const double timeRatio = bench::ratio(engine.value("finished-ms"), bare.value("finished-ms"));
        const double cpuRatio = bench::ratio(engine.value("cpu-ms"), bare.value("cpu-ms"));
        std::printf("  round %d, %s first: update %.1f s / bare %.1f s = %.2fx (of them the pairs' optimisation "
                    "%.1f s / %.1f s, the catalogue positions %.1f s / %.1f s); CPU %.1f s / %.1f s = %.2fx; "
                    "load after: %s\n",
                    round + 1, bareFirst ? "bare" : "update", engine.value("finished-ms") / 1000,
                    bare.value("finished-ms") / 1000, timeRatio, engine.value("pairs-optimize-ms") / 1000,
                    bare.value("pairs-optimize-ms") / 1000, engine.value("catalog-positions-ms") / 1000,
                    bare.value("catalog-positions-ms") / 1000, engine.value("cpu-ms") / 1000,
                    bare.value("cpu-ms") / 1000, cpuRatio, bench::loadAverage().c_str());
        for (const char* language : {"ru", "en"}) {
            const QByteArray sections = QByteArray("catalog-") + language + "-sections";
            const QByteArray digest = QByteArray("catalog-") + language + "-digest";
            const bool same = engine.value(sections) > 0 && engine.value(sections) == bare.value(sections)
                           && engine.value(digest) == bare.value(digest);
            if (!same) {
                std::printf("  %s: the update numbered %.0f sections, bare %.0f, not the same sections in the "
                            "same order\n",
                            language, engine.value(sections), bare.value(sections));
            }
            sameCatalogue = sameCatalogue && same;
        }
        timeRatios.push_back(timeRatio);
        for (const ClosingSpan& span : kClosingSpans) {
            closingMs[span.key].first.push_back(engine.value(span.key));
            closingMs[span.key].second.push_back(bare.value(span.key));
        }
        cpuRatios.push_back(cpuRatio);
        bareFinished.push_back(bare.value("finished-ms"));
        bareIdle.push_back(bare.value("idle-ms"));
        engineFinished.push_back(engine.value("finished-ms"));
        engineIdle.push_back(engine.value("idle-ms"));
        bareCpu.push_back(bare.value("cpu-ms"));
        engineCpu.push_back(engine.value("cpu-ms"));
        bareRss.push_back(bare.value("peak-rss-kib") / 1024);
        engineRss.push_back(engine.value("peak-rss-kib") / 1024);
    }
    // Without the budget against the bare pipeline, each from its launch.
    const bench::Percentiles bareMs = bench::percentiles(bareFinished);
    const bench::Percentiles engineMs = bench::percentiles(engineFinished);
    std::printf("bare pipeline, %d in flight (fetch, unzip, parse, pack, insert, word pairs, closed), p50 %8.0f ms\n",
                kInFlight, bareMs.p50);
    std::printf("  until its full-text indexes are done, p50                                  %8.0f ms\n",
                bench::percentiles(bareIdle).p50);
    std::printf("update without the request budget, to Finished, p50                         %8.0f ms\n", engineMs.p50);
    std::printf("  until the index writers are idle, p50                                      %8.0f ms\n",
                bench::percentiles(engineIdle).p50);
    // A missing figure in any round makes its ratio 0, and the goal not met.
    const bool everyRatio = std::all_of(timeRatios.begin(), timeRatios.end(), [](double r) { return r > 0; });
    std::printf("the sides' own p50s, for reference: %.2fx\n", bench::ratio(engineMs.p50, bareMs.p50));
    for (const ClosingSpan& span : kClosingSpans) {
        std::printf("%s, median: update %.0f ms, bare %.0f ms\n", span.key, median(closingMs[span.key].first),
                    median(closingMs[span.key].second));
    }
    bench::outcome("both sides numbered the same sections in the same catalogue order in every round", sameCatalogue);
    std::printf("the whole update without the budget / bare, median of %zu rounds' ratios, %d books: %s\n",
                timeRatios.size(), books, bench::atMost(everyRatio ? median(timeRatios) : 0.0, 1.5).c_str());
    std::printf("CPU ratio, median of the rounds': %.2fx\n", median(cpuRatios));
    figures.engineRssMiB = bench::percentiles(engineRss).p50;
    std::printf("CPU p50, user + system: update %.0f ms, bare %.0f ms; bare peak RSS p50 %.0f MiB\n",
                bench::percentiles(engineCpu).p50, bench::percentiles(bareCpu).p50, bench::percentiles(bareRss).p50);
    std::printf("update's peak RSS p50, %d books: %s\n", books,
                bench::atMost(figures.engineRssMiB, kPeakRssMiB, " MiB").c_str());
    if (!withBudget)
        return true;

    // With the budget, once, alone on a cleared request log, against the
    // earliest it can finish.
    clearRequestLog();
    SideFigures budget;
    if (!runSide(QStringLiteral("budget"), serverOrigin, dir.filePath(QStringLiteral("budget")), budget)) {
        std::fprintf(stderr, "the update with the budget did not finish\n");
        bench::outcome("the update with the budget finished", false);
        return false;
    }
    const Requests requests = requestLog(budget);
    std::printf("load after the sides: %s\n", bench::loadAverage().c_str());
    const double budgetMs = budget.value("finished-ms");
    // The windows the budget must wait out after the first.
    const int windows = requests.count() > 0 ? (requests.count() - 1) / kBudget : 0;
    const double windowsMs = kBudgetWindowS * 1000 * windows;
    const double pacingFloorMs =
        requests.count() > 0 ? requests.firstStartMs() + windowsMs + (budgetMs - requests.lastEndMs) : -1;
    // The work's own pace, from the rounds without the budget: what the
    // update does once the last window opens. A round that made another
    // count of requests is left out; with none left the work's floor is
    // missing, and the goal not met.
    const std::size_t opener = static_cast<std::size_t>(windows) * kBudget;
    std::vector<double> ownTailsMs, ownWholeMs;
    for (std::size_t round = 0; round < engineRequests.size(); ++round) {
        const Requests& own = engineRequests[round];
        const double ownMs = engineFinished[round];
        if (requests.count() > 0 && own.count() == requests.count() && opener < own.startsMs.size()
            && bench::present(ownMs)) {
            ownTailsMs.push_back(ownMs - own.startsMs[opener]);
            ownWholeMs.push_back(ownMs);
        }
    }
    const double workFloorMs =
        ownTailsMs.empty() ? -1 : std::max(requests.firstStartMs() + windowsMs + median(ownTailsMs), median(ownWholeMs));
    const double floorMs = bench::present(pacingFloorMs) && bench::present(workFloorMs)
                             ? std::max(pacingFloorMs, workFloorMs)
                             : -1;
    std::printf("updates without the budget, %zu of %zu rounds with as many requests: median %.0f ms to Finished, "
                "%.0f ms from request %zu to Finished\n",
                ownTailsMs.size(), engineRequests.size(), median(ownWholeMs), median(ownTailsMs), opener + 1);
    std::printf("update with the budget, to Finished:                                 %8.0f ms\n", budgetMs);
    std::printf("  until the index writers are idle:                                  %8.0f ms\n",
                budget.value("idle-ms"));
    std::printf("  %d requests; the first at %.0f ms, the last reply over at %.0f ms\n", requests.count(),
                requests.firstStartMs(), requests.lastEndMs);
    std::printf("  the budget's floor (first request + 60 s per 500 requests + tail): %8.0f ms\n", pacingFloorMs);
    std::printf("  the work's floor (first request + 60 s per 500 requests + the updates' own time from\n"
                "    request %zu to Finished, and never under their whole time; medians):    %8.0f ms\n",
                opener + 1, workFloorMs);
    const double over = (budgetMs - floorMs) / 1000;
    bench::outcome(qUtf8Printable(QStringLiteral("with the budget, over its floor: %1 s (goal <= %2 s)")
                                      .arg(over, 0, 'f', 2)
                                      .arg(kBudgetSlackS)),
                   bench::present(floorMs) && bench::present(budgetMs) && over <= kBudgetSlackS);
    std::printf("peak RSS with the budget %.0f MiB, CPU %.0f ms\n", budget.value("peak-rss-kib") / 1024,
                budget.value("cpu-ms"));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString origin = argument(args, QStringLiteral("--origin"), QString());
    const QString folder = argument(args, QStringLiteral("--folder"), QString());
    if (args.contains(QStringLiteral("--bare-pipeline")))
        return runBare(origin, folder) ? 0 : 1;
    const QString side = argument(args, QStringLiteral("--side"), QString());
    if (!side.isEmpty()) {
        const bool bare = side == QLatin1String("bare");
        const bool ok = bare ? runBareSide(origin, folder) : runEngine(origin, folder, side == QLatin1String("budget"));
        if (ok)
            printCatalogue(folder + (bare ? QStringLiteral("/bare.db") : QStringLiteral("/library/Tarnolix.db")), bare);
        return ok ? 0 : 1;
    }

    const std::vector<int> sizes = positiveCounts(args, QStringLiteral("--books"), QStringLiteral("500,2000"));
    const std::vector<int> rounds = positiveCounts(args, QStringLiteral("--rounds"), QStringLiteral("5,3"));
    if (sizes.empty() || rounds.empty()) {
        std::fprintf(stderr, "--books and --rounds take positive counts separated by commas\n");
        return 2;
    }
    const QString sections = argument(args, QStringLiteral("--sections"), QStringLiteral("100"));
    const QString seed = argument(args, QStringLiteral("--seed"), QStringLiteral("1"));
    // The budget's goal is the request pacing's, the same at every size:
    // measured once, on the first.
    std::vector<SizeFigures> figures(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (!runSize(sizes[i], sections, seed, rounds[std::min(i, rounds.size() - 1)], i == 0, figures[i]))
            return bench::goalsExitStatus();
    }
    // What grows with the library stays on disk: the peak may not follow it.
    if (figures.size() > 1) {
        std::printf("update's peak RSS p50 from %d to %d books: %s\n", figures.front().books, figures.back().books,
                    bench::ratioAtMost(figures.back().engineRssMiB, figures.front().engineRssMiB, kRssGrowth).c_str());
    }
    return bench::goalsExitStatus();
}
