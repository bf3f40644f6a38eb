// The library update's exchange with the account server, against the
// stand-in: requests through the API client, book replies classified,
// opened and saved into the reader's library, each failure the server can
// produce on "/books/download/" with the text the reader sees, and
// favorites re-anchored when a book comes back changed.

#include "api/LibraryUpdateApi.h"

#include "api/TarnolixAPI.h"
#include "app/Tarnolix.h"
#include "core/FavoriteRecords.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/WordByWordIndex.h"
#include "tests/app_account/AccountTestSupport.h"
#include "tests/core/ExceptionText.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "updates/BookReply.h"
#include "updates/DatabaseBooksSaver.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tarnolix;
using namespace tarnolix::test;
using UpdateProtocol::Request;
using Outcome = LibraryUpdateBookOutcome;

namespace {

// The path is inserted last and replaces any path in the fault, so each fault armed here is aimed
// at book downloads and leaves the login and the control calls alone.
void armFault(const QJsonObject& fault)
{
    QJsonObject fields = fault;
    fields.insert(QStringLiteral("path"), QStringLiteral("/books/download/"));
    standinControl(origin(), "POST", QStringLiteral("faults"), fields);
}

void clearFaults()
{
    standinControl(origin(), "DELETE", QStringLiteral("faults"));
}

// The runtime is opened once for the suite, while the client, the saver and the two records of
// saved books are new for each test. A book goes from the client's result through handleBookReply
// to the saver, which parses it on its own threads and writes it to the database when told to.
class LibraryUpdateApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(openAccountRuntime(kReaderEmail));
        // The book-text key that signing in would set.
        app().cipherKeyPair().setKeyFromString(kReaderEmail);
    }

    void SetUp() override
    {
        // The login goes through the same client that the tests then use, so their book requests
        // carry this token.
        api.setToken(loginToken(api, kReaderEmail, kReaderPassword));
        ASSERT_FALSE(api.token().isEmpty());
        // The program's own word-by-word index: it holds the index's lock.
        ASSERT_NE(app().wordByWordIndex(), nullptr);
        // The callbacks add to the records instead of replacing them: a test that saves twice
        // finds both saves in saved and savedIds.
        saver = std::make_unique<DatabaseBooksSaver>(
            currentDatabase(), *app().wordByWordIndex(), [this](int count) { saved += count; },
            [this](const std::vector<int>& ids) { savedIds.insert(savedIds.end(), ids.begin(), ids.end()); });
        saver->init();
    }

    void TearDown() override
    {
        clearFaults();
        saver->clearBuffers();
        saver->completeUpdate();
    }

    // Downloads book `bookId` and saves it at once.
    void downloadAndSave(int bookId)
    {
        // The order matters: the reply must have arrived before it is taken, and the parse, which
        // runs on the saver's threads, must be finished before the buffered books are saved.
        // waitIndexed comes last so that the caller finds the indexing done too. A failed ASSERT
        // returns from this helper only; the calling test goes on.
        const int id = LibraryUpdateApi::send(api, Request::Book, bookId);
        ASSERT_NE(waitForResult(api, id), nullptr);
        const Outcome outcome = handleBookReply(LibraryUpdateApi::takeBookReply(api, id), bookId, *saver);
        ASSERT_EQ(outcome.kind, Outcome::Accepted) << outcome.text.toStdString();
        saver->finishParsing();
        saver->saveBufferedBooks();
        saver->waitIndexed();
    }

    // A stall shortened from a minute, so that the stall case is quick.
    TarnolixAPI api{nullptr, {}, TarnolixAPI::kRecoveryDelayMs, {}, 400};
    // Made in SetUp, not here, because it needs the open database and the runtime's word-by-word
    // index.
    std::unique_ptr<DatabaseBooksSaver> saver;
    // Sum of the counts the saver has reported during the test.
    int saved = 0;
    // Ids the saver has reported, in the order of its reports.
    std::vector<int> savedIds;
};

TEST_F(LibraryUpdateApiTest, ABookIsDownloadedClassifiedAndSaved)
{
    const auto debugDir = makeTempDir();
    const int id = LibraryUpdateApi::send(api, Request::Book, 102);
    TarnolixAPIResult* result = waitForResult(api, id);
    ASSERT_NE(result, nullptr);
    // Classified before the reply is taken: taking it drops the result from the client, and the
    // pointer must not be used after that.
    const LibraryUpdateApi::ReplyFailure failure = LibraryUpdateApi::classify(*result);
    EXPECT_EQ(failure.httpStatus, 200);
    EXPECT_EQ(failure.networkError, 0);
    EXPECT_FALSE(failure.connectionFailure);

    // Counts the calls of the last callback given to handleBookReply; one accepted book must ask
    // for more downloads exactly once.
    int moreDownloads = 0;
    const Outcome outcome =
        handleBookReply(LibraryUpdateApi::takeBookReply(api, id), 102, *saver, debugDir->path(),
                        [&] { ++moreDownloads; });
    EXPECT_EQ(outcome.kind, Outcome::Accepted);
    EXPECT_TRUE(outcome.text.isEmpty());
    EXPECT_FALSE(outcome.countsAsFailure());
    EXPECT_EQ(moreDownloads, 1);
    EXPECT_EQ(api.getResult(id), nullptr) << "the result is dropped";
    EXPECT_TRUE(QFile::exists(debugDir->filePath(QStringLiteral("book_102.zip"))));
    // The book is held as soon as its reply is accepted, before its parse is known to have worked.
    // It counts as buffered once takeParsed has handed it over.
    EXPECT_TRUE(saver->isBookHeld(102));
    // Without this wait takeParsed could run before the saver's thread is done and find nothing to
    // take.
    saver->waitParsed();
    int taken = 0;
    EXPECT_TRUE(saver->takeParsed(taken));
    EXPECT_EQ(taken, 102);
    EXPECT_TRUE(saver->isBookBuffered(102));

    saver->saveBufferedBooks();
    saver->waitIndexed();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(savedIds, std::vector<int>{102});
    EXPECT_TRUE(currentDatabase()->isBookExists(102));
    EXPECT_FALSE(currentDatabase()->selectBookSections(102, TarnolixConstants::Russian).empty());

    const QJsonArray requests = standinRequests(origin());
    const QJsonObject last = requests.last().toObject();
    EXPECT_EQ(last.value(QStringLiteral("path")).toString(), QStringLiteral("/books/download/102"));
    EXPECT_EQ(loggedHeader(last, QStringLiteral("Api-Authorization")).toString(), api.token());
}

// Nothing bounds what the server sends: a reply above the cap is a failed
// download, refused before it is opened as an archive.
TEST_F(LibraryUpdateApiTest, AReplyAboveTheSizeCapIsRefusedBeforeItIsOpened)
{
    const int id = LibraryUpdateApi::send(api, Request::Book, 102);
    TarnolixAPIResult* result = waitForResult(api, id);
    ASSERT_NE(result, nullptr);
    // Makes sure that the case is real: a book of 1024 bytes or less would pass the cap given
    // below and prove nothing.
    ASSERT_GT(result->body().size(), 1024);
    // Created before the reply is handled, so that it is there to catch both the expected warning
    // and the debug line that must not appear.
    MessageLog log;
    const Outcome outcome =
        handleBookReply(LibraryUpdateApi::takeBookReply(api, id), 102, *saver, QString(), {}, 1024);
    EXPECT_EQ(outcome.kind, Outcome::Failed);
    EXPECT_EQ(outcome.text, UpdateProtocol::bookProcessingFailureText(102));
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("processBook error: bookId=102 error: Book archive is too large")));
    EXPECT_FALSE(log.contains(QtDebugMsg, QStringLiteral("DatabaseBooksSaver: Process book..."))) << "never opened";
    EXPECT_EQ(saver->bufferedBooksCount(), 0);
}

// Runs a table of faults against book 101. Each round arms one fault, downloads, classifies the
// result and then follows one of four branches. Connection failures stop at the classification;
// the other three go on through handleBookReply, and Broken ones also through the parse.
TEST_F(LibraryUpdateApiTest, EachFailureOfABookDownloadIsClassified)
{
    // A Retry-After date five seconds on, written when its case is armed: the
    // cases before it take their time on a loaded machine.
    const QString inFiveSeconds = QStringLiteral("<in five seconds>");
    const auto httpDateInFiveSeconds = [] {
        return QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(5),
                                     QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    };
    // Broken: the body is handed over and its parse fails on the saver's
    // threads (the engine then counts the book failed).
    enum Expect { Connection, Failed, Limited, Broken };
    // One fault with what it must lead to. Fields that the expected kind does not use are left
    // empty or 0.
    struct Case
    {
        QJsonObject fault;
        Expect expect;
        QString text;  // Failed: the reader's text
        int minDelay;  // Limited: the delay's range
        int maxDelay;
        QString logged; // Failed: part of the logged error; Broken: of the parse's error
    };
    // Builds a fault that answers one request with the given HTTP status. Only a null retryAfter
    // leaves the field out, so status(429, "0") still sends a Retry-After of 0.
    const auto status = [](int code, const QString& retryAfter = QString()) {
        QJsonObject fault{{"mode", "status"}, {"code", code}, {"count", 1}};
        if (!retryAfter.isNull())
            fault.insert(QStringLiteral("retry_after"), retryAfter);
        return fault;
    };
    const QString denied = QStringLiteral("Сервер отклонил доступ к книге 101. Проверяем авторизацию и повторяем запрос.");
    // The 429 rows fix how Retry-After becomes a delay in milliseconds: "120" gives 120000, "0" is
    // raised to 1000, unreadable text gives 60000, and "86400", which would be 86400000, is cut to
    // 3600000. The date row has a range because it holds whole seconds and time passes between
    // writing and reading it. 503 and 408 count as connection failures, unlike 500 and 418.
    const std::vector<Case> cases = {
        {status(401), Failed, denied, 0, 0, QStringLiteral("Response error ")},
        {status(403), Failed, denied, 0, 0, QStringLiteral("Response error ")},
        {status(404), Failed, QStringLiteral("Книга 101 пока недоступна на сервере. Повторяем запрос."), 0, 0,
         QStringLiteral("Response error ")},
        {status(500), Failed,
         QStringLiteral("Сервер ответил ошибкой HTTP 500 при загрузке книги 101. Повторяем запрос."), 0, 0,
         QStringLiteral("Response error ")},
        {status(418), Failed, QStringLiteral("Сервер ответил HTTP 418 при загрузке книги 101. Повторяем запрос."), 0, 0,
         QStringLiteral("Response error ")},
        {status(503), Connection, {}, 0, 0, {}},
        {status(408), Connection, {}, 0, 0, {}},
        {QJsonObject{{"mode", "close"}}, Connection, {}, 0, 0, {}},
        {QJsonObject{{"mode", "stall"}, {"hold_s", 20}, {"count", 1}}, Connection, {}, 0, 0, {}},
        {status(429, QStringLiteral("120")), Limited, {}, 120000, 120000, {}},
        {status(429, QStringLiteral("0")), Limited, {}, 1000, 1000, {}},
        {status(429, QStringLiteral("garbage")), Limited, {}, 60000, 60000, {}},
        {status(429, inFiveSeconds), Limited, {}, 2000, 5000, {}},
        {status(429, QStringLiteral("86400")), Limited, {}, 3600000, 3600000, {}},
        {QJsonObject{{"mode", "malformed"}, {"kind", "body"}, {"count", 1}}, Broken, {}, 0, 0, QStringLiteral("zip")},
        {QJsonObject{{"mode", "malformed"}, {"kind", "record"}, {"count", 1}}, Broken, {}, 0, 0,
         QStringLiteral("XML parse error")},
    };

    for (const Case& c : cases) {
        // A copy, because the table is const and its placeholder date is replaced just before the
        // request.
        QJsonObject fault = c.fault;
        if (fault.value(QStringLiteral("retry_after")) == inFiveSeconds)
            fault.insert(QStringLiteral("retry_after"), httpDateInFiveSeconds());
        // Taken after the date is filled in, so that a failure message shows the fault as it was
        // really armed.
        const std::string what = QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString();
        armFault(fault);
        MessageLog log;
        const int id = api.getBook(101);
        // A failed request must still leave a result to classify, so a null result here is an
        // error in every row.
        TarnolixAPIResult* result = waitForResult(api, id, 20000);
        if (c.fault.value(QStringLiteral("mode")) == QLatin1String("close"))
            clearFaults(); // armed without a count: Qt re-sends a GET once by itself
        ASSERT_NE(result, nullptr) << what;
        const LibraryUpdateApi::ReplyFailure failure = LibraryUpdateApi::classify(*result);
        if (c.expect == Connection) {
            EXPECT_TRUE(failure.connectionFailure) << what << " status " << failure.httpStatus << " error "
                                                   << failure.networkError;
            // This branch never calls takeBookReply, which would drop the result, so it is removed
            // by hand.
            api.removeResult(id);
            continue;
        }
        EXPECT_FALSE(failure.connectionFailure) << what;
        const Outcome outcome = handleBookReply(LibraryUpdateApi::takeBookReply(api, id), 101, *saver);
        // A damaged body is no failure of the download: the reply is accepted and the error comes
        // out only when the parsed book is taken.
        if (c.expect == Broken) {
            EXPECT_EQ(outcome.kind, Outcome::Accepted) << what;
            EXPECT_EQ(api.getResult(id), nullptr) << what;
            saver->waitParsed();
            int bookId = 0;
            // takeParsed must set bookId even when it throws; that is how its caller can tell
            // which book failed.
            const QString error = errorOf([&] { saver->takeParsed(bookId); });
            EXPECT_EQ(bookId, 101) << what;
            // The "zip" row accepts either of two messages, one for an archive that does not open
            // and one for an archive that cannot be read; the other row must match its own text.
            EXPECT_TRUE(error.startsWith(c.logged) ||
                        (c.logged == QLatin1String("zip") &&
                         (error.startsWith(QStringLiteral("Open zip error. Error code: ")) ||
                          error.startsWith(QStringLiteral("Error read zip archive")))))
                << what << ": " << error.toStdString();
            EXPECT_EQ(saver->bufferedBooksCount(), 0) << what;
            continue;
        }
        EXPECT_TRUE(outcome.countsAsFailure()) << what;
        EXPECT_EQ(saver->bufferedBooksCount(), 0) << what;
        if (c.expect == Limited) {
            EXPECT_EQ(outcome.kind, Outcome::RateLimited) << what;
            // For rows with a fixed delay both bounds are equal, so these two checks together
            // demand the exact value.
            EXPECT_GE(outcome.delayMs, c.minDelay) << what;
            EXPECT_LE(outcome.delayMs, c.maxDelay) << what;
            // The text is built from the delay that was returned, so the reader is told the same
            // wait that the outcome carries, also in the row with a range.
            EXPECT_EQ(outcome.text, UpdateProtocol::rateLimitText(outcome.delayMs)) << what;
            EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Book download rate limited; retry in %1 ms")
                                                    .arg(outcome.delayMs)))
                << what;
        } else {
            EXPECT_EQ(outcome.kind, Outcome::Failed) << what;
            EXPECT_EQ(outcome.text, c.text) << what;
            const QStringList warnings = log.texts(QtWarningMsg);
            const QString prefix = QStringLiteral("Database updater: processBook error: bookId=101 error: ");
            // c.logged is only the start of the error, since the rest of the message is left
            // unchecked; the whole warning text goes into the failure message.
            EXPECT_TRUE(log.contains(QtWarningMsg, prefix + c.logged)) << what << "\n"
                                                                       << warnings.join('\n').toStdString();
        }
    }
}

// The client's own transfer time-out aborts a reply as "cancelled"; that
// is a time-out and waits for the connection. A reply the client cancels
// on purpose is not.
TEST_F(LibraryUpdateApiTest, OnlyTheClientsTimeOutIsAConnectionFailure)
{
    // The 3000 ms delay is far above the 200 ms time-out set below, so the first request has to
    // time out before its answer comes.
    standinControl(origin(), "POST", QStringLiteral("faults"),
                   QJsonObject{{"mode", "delay"}, {"delay_ms", 3000}, {"path", "/storage/"}});
    QNetworkRequest request(UpdateProtocol::glossariesUrl(QUrl(origin()), Request::GlossariesMd5));
    request.setTransferTimeout(200);
    // Both replies come straight from the network manager and bypass the client's results, so the
    // test owns them and classifies the raw reply.
    std::unique_ptr<QNetworkReply> timedOut(api.networkManager()->get(request));
    std::unique_ptr<QNetworkReply> cancelled(api.networkManager()->get(request));
    // Set before abort(), because abort() finishes the reply at once and anything that looks at it
    // then must already find the mark.
    cancelled->setProperty("TAPI_cancelled", true);
    cancelled->abort();
    ASSERT_TRUE(waitUntil([&] { return timedOut->isFinished(); }, 5000));

    // Qt reports the same error for both replies, so the error alone cannot tell them apart;
    // classify has to turn this one into TimeoutError and leave the other as it is.
    EXPECT_EQ(timedOut->error(), QNetworkReply::OperationCanceledError);
    const auto timeOut = LibraryUpdateApi::classify(*timedOut);
    EXPECT_EQ(timeOut.networkError, QNetworkReply::TimeoutError);
    EXPECT_TRUE(timeOut.connectionFailure);

    EXPECT_EQ(cancelled->error(), QNetworkReply::OperationCanceledError);
    const auto byRequest = LibraryUpdateApi::classify(*cancelled);
    EXPECT_EQ(byRequest.networkError, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(byRequest.connectionFailure);
}

// Covers the three ways out of takePayloadArray: an array is returned and its result dropped, a
// payload of another kind is an error, and a refused request is an error that keeps its result.
TEST_F(LibraryUpdateApiTest, JsonRepliesAreTakenOutOfTheirEnvelope)
{
    const int categories = LibraryUpdateApi::send(api, Request::Categories);
    ASSERT_NE(waitForResult(api, categories), nullptr);
    const QJsonArray array = LibraryUpdateApi::takePayloadArray(api, categories);
    EXPECT_FALSE(array.isEmpty());
    EXPECT_TRUE(array.first().toObject().contains(QStringLiteral("parent_id")));
    EXPECT_EQ(api.getResult(categories), nullptr) << "taken, the result is dropped";
    // The same id a second time: the first call has dropped the result, so there is nothing left
    // to take.
    EXPECT_EQ(errorOf([&] { LibraryUpdateApi::takePayloadArray(api, categories); }),
              QStringLiteral("Api getResult error"));

    // The account's own record serves as a successful reply whose payload is not an array.
    const int user = api.get(QStringLiteral("/user"));
    ASSERT_NE(waitForResult(api, user), nullptr);
    EXPECT_EQ(errorOf([&] { LibraryUpdateApi::takePayloadArray(api, user); }),
              QStringLiteral("Response data in not array!"));

    // A client of its own, so that the bad token does not replace the one the fixture logged in
    // with.
    TarnolixAPI stranger;
    stranger.setToken(QStringLiteral("not-a-token"));
    const int refused = LibraryUpdateApi::send(stranger, Request::ChangedIds, 0);
    TarnolixAPIResult* result = waitForResult(stranger, refused);
    ASSERT_NE(result, nullptr);
    // result is read after the failed take, which is valid only because a refused result is kept.
    EXPECT_EQ(errorOf([&] { LibraryUpdateApi::takePayloadArray(stranger, refused); }),
              QStringLiteral("Response error: ") + result->getErrorText());
    EXPECT_NE(stranger.getResult(refused), nullptr) << "a refused result stays for the caller";
}

TEST_F(LibraryUpdateApiTest, TheGlossariesAreFetchedWithoutAccountHeaders)
{
    std::unique_ptr<QNetworkReply> md5(LibraryUpdateApi::getGlossaries(api, Request::GlossariesMd5));
    std::unique_ptr<QNetworkReply> archive(LibraryUpdateApi::getGlossaries(api, Request::GlossariesArchive));
    ASSERT_TRUE(waitUntil([&] { return md5->isFinished() && archive->isFinished(); }, 15000));
    ASSERT_EQ(md5->error(), QNetworkReply::NoError);
    ASSERT_EQ(archive->error(), QNetworkReply::NoError);
    EXPECT_EQ(md5->request().transferTimeout(), 30000);
    EXPECT_EQ(archive->request().transferTimeout(), 60000);
    // readAll empties each reply, so the bodies can be compared only once; a second read would
    // give nothing.
    EXPECT_TRUE(UpdateProtocol::glossariesChecksumMatches(md5->readAll(), archive->readAll()));

    // Counts the entries that were checked, since the two header checks in the loop would also
    // pass if no /storage/ request had been logged. The bound is "at least" because the log may
    // hold more such requests than these two.
    int seen = 0;
    for (const QJsonValue& value : standinRequests(origin())) {
        const QJsonObject logged = value.toObject();
        if (!logged.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/storage/")))
            continue;
        ++seen;
        EXPECT_TRUE(loggedHeader(logged, QStringLiteral("Api-Authorization")).isNull());
        EXPECT_TRUE(loggedHeader(logged, QStringLiteral("device-id")).isNull());
    }
    EXPECT_GE(seen, 2);
}

// Favorites on chapter 2 of book 101, whose verses the second data set
// reorders: each end follows its slug to the new code and index; an end
// whose slug is gone leaves the favorite without either end.
TEST_F(LibraryUpdateApiTest, FavoritesFollowTheirSlugsWhenABookChanges)
{
    using Language = TarnolixConstants::Language;
    const Language ru = TarnolixConstants::Russian;
    standinControl(origin(), "POST", QStringLiteral("dataset"), QJsonObject{{"version", "1"}});
    downloadAndSave(101);
    TarnolixDB& db = *currentDatabase();

    // Where a section stands in the book: its code, and its position among all the sections.
    struct Place
    {
        QString code;
        quint64 index;
    };
    // Reads the sections as they are stored now. The index is a running count from 0 in the order
    // the database returns them, and it counts all sections, not just those of chapter 2.
    const auto places = [&] {
        std::map<QString, Place> bySlug;
        quint64 ordinal = 0;
        for (const auto& section : db.selectBookSections(101, ru))
            bySlug[section->slug] = Place{section->code, ordinal++};
        return bySlug;
    };
    // Must be read before the second download, which replaces the sections; the favorites are
    // built from it and the new places are compared with it.
    const std::map<QString, Place> before = places();
    const QString verse1 = QStringLiteral("glava-2.stikh-1");
    const QString verse2 = QStringLiteral("glava-2.stikh-2");
    const QString verses34 = QStringLiteral("glava-2.stikh-3-4");
    for (const QString& slug : {verse1, verse2, verses34})
        ASSERT_EQ(before.count(slug), 1u) << slug.toStdString();

    // Stores a favorite whose two ends hold the slug, code and index of the first data set. A slug
    // that is not in the book gets the made-up code "9.9" and index 99, so that the stored
    // favorite has values whose removal can be seen later.
    const auto addFavorite = [&](const QString& startSlug, const QString& endSlug) {
        Favorite favorite;
        favorite.setUuid(QUuid::createUuid());
        favorite.setBookId(101);
        favorite.setLanguage(ru);
        // The pairs hold pointers to the favorite's own positions, so the setters below change the
        // favorite and not a copy.
        for (auto [position, slug] : {std::pair{&favorite.startSelectedPosition(), startSlug},
                                      std::pair{&favorite.endSelectedPosition(), endSlug}}) {
            position->setSectionSlug(slug);
            const auto place = before.find(slug);
            position->setSectionCode(place != before.end() ? place->second.code : QStringLiteral("9.9"));
            position->setSectionIndex(place != before.end() ? place->second.index : 99);
        }
        // A fixed time in the past, so that the last loop notices if re-anchoring writes a new
        // one.
        favorite.setTimeOfChange(1700000000123);
        db.insertFavorite(favorite);
        return favorite.uuid();
    };
    // Three cases: two different ends that both survive, one slug used for both ends, and a start
    // that survives beside an end that is in neither map.
    const QUuid firstVerses = addFavorite(verse1, verse2);
    const QUuid lastVerses = addFavorite(verses34, verses34);
    const QUuid vanished = addFavorite(verse1, QStringLiteral("glava-2.stikh-9"));

    standinControl(origin(), "POST", QStringLiteral("dataset"), QJsonObject{{"version", "2"}});
    MessageLog log;
    downloadAndSave(101);
    standinControl(origin(), "POST", QStringLiteral("dataset"), QJsonObject{{"version", "1"}});

    const std::map<QString, Place> after = places();
    // If the verses kept their places, the checks below would pass without any re-anchoring.
    EXPECT_NE(after.at(verse1).index, before.at(verse1).index) << "the second data set moves the verses";
    // Keyed by uuid, so the test does not depend on the order in which the database returns the
    // favorites.
    std::map<QUuid, std::shared_ptr<Favorite>> favorites;
    for (const auto& favorite : db.selectFavoritesOfBook(101, ru))
        favorites[favorite->uuid()] = favorite;
    ASSERT_EQ(favorites.size(), 3u);

    // Compares both ends with the places read after the second download. A missing uuid or slug
    // makes at() throw, which fails the test.
    const auto expectAt = [&](const QUuid& uuid, const QString& startSlug, const QString& endSlug) {
        const Favorite& favorite = *favorites.at(uuid);
        EXPECT_EQ(favorite.startSelectedPosition().sectionCode(), after.at(startSlug).code);
        EXPECT_EQ(favorite.startSelectedPosition().sectionIndex(), std::optional<quint64>(after.at(startSlug).index));
        EXPECT_EQ(favorite.endSelectedPosition().sectionCode(), after.at(endSlug).code);
        EXPECT_EQ(favorite.endSelectedPosition().sectionIndex(), std::optional<quint64>(after.at(endSlug).index));
    };
    expectAt(firstVerses, verse1, verse2);
    expectAt(lastVerses, verses34, verses34);
    const Favorite& lost = *favorites.at(vanished);
    // Both ends must be empty, although the start slug is still in the book: a favorite is
    // re-anchored as a whole or not at all.
    for (const SelectedPosition* end : {&lost.startSelectedPosition(), &lost.endSelectedPosition()}) {
        EXPECT_TRUE(end->sectionCode().isEmpty());
        EXPECT_FALSE(end->sectionIndex().has_value());
    }
    // The slugs are read by a query of their own, which shows that clearing the code and index has
    // not touched the stored slug.
    for (const auto& slugs : db.selectFavoriteSlugs(101, ru)) {
        if (slugs->uuid() == vanished) {
            EXPECT_EQ(slugs->endSelectedPosition().sectionSlug(), std::optional<QString>("glava-2.stikh-9"))
                << "the slug stays for a later version";
        }
    }
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("Restore favorite section codes failed. favorite uuid: ") + vanished.toString()));
    for (const auto& [uuid, favorite] : favorites)
        EXPECT_EQ(favorite->timeOfChange(), 1700000000123) << "re-anchoring is no change of the reader's";
}

} // namespace
