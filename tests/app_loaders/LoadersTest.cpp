// The cover and photo loaders of the second thread, inside the real
// application object (whose sign-in state they follow) over a library file
// built in each test, fetching from the stand-in server.
#include "api/BookCoversLoader.h"
#include "api/PersonPhotoLoader.h"
#include "app/SecondThread.h"
#include "app/Tarnolix.h"
#include "core/CatalogRecords.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/StandinControl.h"
#include "tests/support/StandinServer.h"
#include "tests/support/TestSupport.h"
#include "updates/DatabaseUpdater.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace tarnolix::test;
using C = TarnolixConstants;

// Timers are coarse: they may fire up to 5 % early.
constexpr double kAlmost = 0.9;

QString origin()
{
    return appStandin()->httpOrigin();
}

// Short intervals, each distinct, so a test can tell which one ran.
SecondThread::LoaderOptions fastOptions()
{
    ImageLoaderOptions options;
    options.signInDelayMs = 50;
    options.bookDownloadStepMs = 300;
    options.retryMs = 700;
    options.errorPauseMs = 100;
    options.nextItemMs = 10;
    return {options, options};
}

struct Stored
{
    int format = 0;
    QByteArray data;
    QString downloadLink;
};

bool isJpeg(const QByteArray& data)
{
    return data.startsWith("\xff\xd8");
}

bool isPng(const QByteArray& data)
{
    return data.startsWith("\x89PNG");
}

// A logged request's times, in seconds since the epoch.
double startOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("start")).toDouble();
}
double endOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("end")).toDouble();
}
QString pathOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("path")).toString();
}

void armFault(const QString& plan)
{
    standinControl(origin(), "POST", QStringLiteral("faults"), QJsonObject{{QStringLiteral("plan"), plan}});
}

class LoadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(app().runtimeReady());
        ASSERT_FALSE(app().isAuthorized());
        m_dir = makeTempDir();
        const QString path = m_dir->filePath(QStringLiteral("library.db"));
        m_pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [path] { return path; });
        setDatabasePool(m_pool.get());
        m_db = m_pool->database(std::this_thread::get_id(), true, DatabasePool::kInteractiveBusyTimeoutMs);
        m_db->initialize();
        standinControl(origin(), "DELETE", QStringLiteral("faults"));
        standinControl(origin(), "DELETE", QStringLiteral("requests"));
    }

    void TearDown() override
    {
        m_second.reset();
        app().setIsAuthorized(false);
        SecondThread::setLoaderOptions({});
        standinControl(origin(), "DELETE", QStringLiteral("faults"));
        QCoreApplication::processEvents();
        m_db.reset();
        setDatabasePool(nullptr);
        m_pool.reset();
    }

    // A second thread as the application starts it, its loaders made with `options`.
    void start(const SecondThread::LoaderOptions& options = fastOptions())
    {
        SecondThread::setLoaderOptions(options);
        m_second = std::make_unique<SecondThread>();
        m_second->start();
    }

    // Runs `call` on the second thread and waits for it.
    void onSecondThread(const std::function<void()>& call)
    {
        QMetaObject::invokeMethod(m_second.get(), call, Qt::BlockingQueuedConnection);
    }

    // A book with its editions' covers, queued for its covers.
    void addBook(int id, std::vector<C::Language> languages, const QString& cover,
                 const std::map<C::Language, QString>& editionCovers = {})
    {
        BookBase base;
        base.id = id;
        base.slug = QStringLiteral("book-%1").arg(id);
        base.name = QStringLiteral("Book %1").arg(id);
        base.cover = cover;
        base.languages = languages;
        m_db->insertBookBase(base);
        for (C::Language language : languages) {
            BookInfo info;
            info.bookId = id;
            info.language = language;
            info.name = info.shortName = base.name;
            const auto edition = editionCovers.find(language);
            if (edition != editionCovers.end())
                info.cover = edition->second;
            m_db->insertBookInfo(info);
        }
        m_db->insertBFLC({id});
    }

    // A person with that photo reference, queued for its photo.
    void addPerson(int id, const QString& photo)
    {
        auto person = std::make_shared<Person>();
        person->id = id;
        person->slug = QStringLiteral("person-%1").arg(id);
        person->photo = photo;
        person->spiritualName[C::Russian] = QStringLiteral("Лицо %1").arg(id);
        m_db->insertPersons({person});
        m_db->insertPFLP({id});
    }

    std::optional<Stored> cover(int bookId, int language) const
    {
        const QString table = language == 0 ? QStringLiteral("BooksCovers") : QStringLiteral("BooksCovers%1").arg(language);
        QSqlQuery q(m_db->sqlDatabase());
        q.prepare(QStringLiteral("SELECT format, data FROM %1 WHERE bookId=?").arg(table));
        q.addBindValue(bookId);
        if (!q.exec() || !q.next())
            return std::nullopt;
        return Stored{q.value(0).toInt(), q.value(1).toByteArray(), QString()};
    }

    std::optional<Stored> photo(int personId) const
    {
        QSqlQuery q(m_db->sqlDatabase());
        q.prepare(QStringLiteral("SELECT format, data, downloadLink FROM PersonsPhotos WHERE personId=?"));
        q.addBindValue(personId);
        if (!q.exec() || !q.next())
            return std::nullopt;
        return Stored{q.value(0).toInt(), q.value(1).toByteArray(), q.value(2).toString()};
    }

    int coversQueued() const { return m_db->countBFLC(); }
    int photosQueued() const { return m_db->countPFLP(); }

    // The image requests the stand-in logged, oldest first.
    static QList<QJsonObject> imageRequests()
    {
        QList<QJsonObject> found;
        for (const QJsonValue& value : standinRequests(origin())) {
            const QJsonObject request = value.toObject();
            if (pathOf(request).startsWith(QLatin1String("/images/")))
                found.append(request);
        }
        return found;
    }
    static QList<QJsonObject> requestsFor(const QString& path)
    {
        QList<QJsonObject> found;
        for (const QJsonObject& request : imageRequests()) {
            if (pathOf(request) == path)
                found.append(request);
        }
        return found;
    }
    static QStringList imagePaths()
    {
        QStringList paths;
        for (const QJsonObject& request : imageRequests())
            paths << pathOf(request);
        return paths;
    }
    // Every image request answered (the stand-in logged the end of each).
    static bool allAnswered(int count)
    {
        const QList<QJsonObject> requests = imageRequests();
        if (requests.size() < count)
            return false;
        for (const QJsonObject& request : requests) {
            if (request.value(QStringLiteral("end")).isNull())
                return false;
        }
        return true;
    }

    bool queuesDone(int timeoutMs = 20000)
    {
        return waitUntil([&] { return coversQueued() == 0 && photosQueued() == 0; }, timeoutMs);
    }

    MessageLog log;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabasePool> m_pool;
    std::shared_ptr<TarnolixDB> m_db;
    std::unique_ptr<SecondThread> m_second;
};

// A book's own cover first, then its editions from the last language of its
// list; an unsupported ending or a failed download skips that cover only; a
// book that left the library leaves the queue; each next book after the gap.
TEST_F(LoadersTest, CoversLoadBookByBookTheNeutralOneFirstThenTheEditionsFromTheBack)
{
    const QString lost = QStringLiteral("/images/status/404/lost.jpg");
    m_db->insertBFLC({9}); // no such book any more
    addBook(11, {C::English, C::Russian}, origin() + QStringLiteral("/images/covers/lamp.jpg"),
            {{C::Russian, origin() + QStringLiteral("/images/covers/lamp-ru.png")},
             {C::English, origin() + QStringLiteral("/images/covers/lamp-en.JPG")}});
    addBook(12, {C::Russian}, origin() + lost, {{C::Russian, origin() + QStringLiteral("/images/covers/hymn-ru.gif")}});
    addBook(13, {C::English}, QString(), {{C::English, origin() + QStringLiteral("/images/covers/notes-en.jpeg")}});

    SecondThread::LoaderOptions options = fastOptions();
    options.covers.nextItemMs = 400;
    start(options);
    app().setIsAuthorized(true);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QtDebugMsg, QStringLiteral("All covers loaded!")); }, 20000));
    ASSERT_TRUE(waitUntil([] { return allAnswered(5); }));
    EXPECT_EQ(coversQueued(), 0);

    EXPECT_EQ(imagePaths(), (QStringList{"/images/covers/lamp.jpg", "/images/covers/lamp-ru.png",
                                         "/images/covers/lamp-en.JPG", lost, "/images/covers/notes-en.jpeg"}));
    const std::optional<Stored> neutral = cover(11, 0);
    const std::optional<Stored> russian = cover(11, C::Russian);
    const std::optional<Stored> english = cover(11, C::English);
    ASSERT_TRUE(neutral && russian && english);
    EXPECT_EQ(neutral->format, 1);
    EXPECT_TRUE(isJpeg(neutral->data));
    EXPECT_EQ(russian->format, 2);
    EXPECT_TRUE(isPng(russian->data));
    EXPECT_EQ(english->format, 1) << "an ending in capitals is still JPEG";
    EXPECT_TRUE(isJpeg(english->data));
    EXPECT_FALSE(cover(12, 0));
    EXPECT_FALSE(cover(12, C::Russian));
    const std::optional<Stored> notes = cover(13, C::English);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->format, 1);

    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("book 9 is not in the library")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Invalid image format: ") + origin() +
                                               QStringLiteral("/images/covers/hymn-ru.gif")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Load cover reply error(Cover will skipped)")));

    // The next book waits for the gap after the last reply of the one before
    // (a coarse timer may fire a few per cent early).
    const QList<QJsonObject> requests = imageRequests();
    EXPECT_GE(startOf(requests.at(3)) - endOf(requests.at(2)), kAlmost * 0.4);
    EXPECT_GE(startOf(requests.at(4)) - endOf(requests.at(3)), kAlmost * 0.4);
}

// Photos one by one: relative references come from the API origin; a photo
// that is missing for good, unusable or unchanged, or of a person who left
// the library, leaves the queue (the next after the gap); an empty reference
// deletes the stored photo.
TEST_F(LoadersTest, PhotosLeaveTheQueueWhenLoadedMissingUnusableOrCurrent)
{
    const QString userInfo = QStringLiteral("http://reader:secret@%1/images/persons/p24.jpg")
                                 .arg(QUrl(origin()).authority());
    m_db->insertPFLP({20}); // no such person any more
    addPerson(21, QStringLiteral("/images/status/404/p21.jpg"));
    addPerson(22, QStringLiteral("/images/status/410/p22.jpg"));
    addPerson(23, QStringLiteral("/images/persons/p23.png"));
    addPerson(24, userInfo);
    addPerson(25, QString());
    m_db->insertPersonPhoto(25, 1, QByteArray("old photo"), QStringLiteral("/images/persons/p25.jpg"));
    addPerson(26, QStringLiteral("/images/persons/p26.jpg"));
    m_db->insertPersonPhoto(26, 1, QByteArray("current photo"), QStringLiteral("/images/persons/p26.jpg"));
    addPerson(27, QStringLiteral("/images/persons/p27.gif"));
    addPerson(28, origin() + QStringLiteral("/images/persons/p28.JPEG"));

    SecondThread::LoaderOptions options = fastOptions();
    options.photos.nextItemMs = 300;
    start(options);
    app().setIsAuthorized(true);
    ASSERT_TRUE(waitUntil([&] { return photosQueued() == 0; }, 20000));
    ASSERT_TRUE(waitUntil([] { return allAnswered(4); }));

    EXPECT_EQ(imagePaths(), (QStringList{"/images/status/404/p21.jpg", "/images/status/410/p22.jpg",
                                         "/images/persons/p23.png", "/images/persons/p28.JPEG"}));
    const QList<QJsonObject> requests = imageRequests();
    EXPECT_GE(startOf(requests.at(1)) - endOf(requests.at(0)), kAlmost * 0.3) << "after 404";
    EXPECT_GE(startOf(requests.at(2)) - endOf(requests.at(1)), kAlmost * 0.3) << "after 410";
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Load person photo failed (HTTP 404); skip missing photo")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Load person photo failed (HTTP 410); skip missing photo")));

    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("person 20 is not in the library")));
    EXPECT_FALSE(photo(21));
    EXPECT_FALSE(photo(22));
    const std::optional<Stored> relative = photo(23);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->format, 2);
    EXPECT_TRUE(isPng(relative->data));
    EXPECT_EQ(relative->downloadLink, QStringLiteral("/images/persons/p23.png"));
    EXPECT_FALSE(photo(24));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Invalid photo url: ") + userInfo));
    EXPECT_FALSE(photo(25)) << "an empty reference deletes the stored photo";
    const std::optional<Stored> unchanged = photo(26);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->data, QByteArray("current photo")) << "an unchanged link is not fetched again";
    EXPECT_FALSE(photo(27));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Invalid image format: /images/persons/p27.gif")));
    const std::optional<Stored> absolute = photo(28);
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->format, 1);
    EXPECT_TRUE(isJpeg(absolute->data));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("All person photo loaded!")));
}

// A server error keeps the person first in the queue and retries after the
// retry interval; the photos behind it wait.
TEST_F(LoadersTest, AServerErrorRetriesTheSamePhotoFirst)
{
    const QString flaky = QStringLiteral("/images/persons/flaky.jpg");
    armFault(QStringLiteral("mode=status,code=500,path=%1,count=1").arg(flaky));
    addPerson(31, flaky);
    addPerson(32, QStringLiteral("/images/persons/after.png"));
    start();
    app().setIsAuthorized(true);
    ASSERT_TRUE(queuesDone());
    ASSERT_TRUE(waitUntil([] { return allAnswered(3); }));

    EXPECT_EQ(imagePaths(), (QStringList{flaky, flaky, "/images/persons/after.png"}));
    const QList<QJsonObject> requests = imageRequests();
    EXPECT_EQ(requests.at(0).value(QStringLiteral("status")).toInt(), 500);
    EXPECT_GE(startOf(requests.at(1)) - endOf(requests.at(0)), kAlmost * 0.7);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Load person photo failed (HTTP 500); retry after delay")));
    EXPECT_TRUE(photo(31));
    EXPECT_TRUE(photo(32));
}

// What the loaders refuse to fetch or to store, for covers and photos alike:
// references that are not web images, replies past the cap, redirects out of
// the origin and answers that are no image. No image request carries the
// account's token or device id.
TEST_F(LoadersTest, OnlyWebImagesWithinTheirOriginAndCapAreStored)
{
    const QString authority = QUrl(origin()).authority();
    struct Case
    {
        const char* name;
        // A path is on the stand-in's origin: the cover's written out, the
        // photo's relative to the API origin.
        QString cover;
        QString photo;
        QString fault; // armed for both paths
        bool stored;
        QList<int> answers; // the statuses each path was answered with, in order
        QString logged; // part of the cover's warning
    };
    const Case cases[] = {
        {"file", QStringLiteral("file:///etc/hostname.jpg"), QStringLiteral("file:///etc/hostname.jpg"), {}, false, {},
         QStringLiteral("Invalid cover url: file:")},
        {"qrc", QStringLiteral("qrc:/web/images/logo.png"), QStringLiteral("qrc:/web/images/logo.png"), {}, false, {},
         QStringLiteral("Invalid cover url: qrc:")},
        {"ftp", QStringLiteral("ftp://%1/images/covers/ftp.jpg").arg(authority),
         QStringLiteral("ftp://%1/images/persons/ftp.jpg").arg(authority), {}, false, {},
         QStringLiteral("Invalid cover url: ftp:")},
        {"user info", QStringLiteral("http://reader:secret@%1/images/covers/user.jpg").arg(authority),
         QStringLiteral("http://reader:secret@%1/images/persons/user.jpg").arg(authority), {}, false, {},
         QStringLiteral("Invalid cover url: http://reader:secret@")},
        {"redirect same", QStringLiteral("/images/covers/same.jpg"), QStringLiteral("/images/persons/same.jpg"),
         QStringLiteral("mode=redirect,kind=same"), true, {302, 200}, {}},
        {"redirect other", QStringLiteral("/images/covers/other.jpg"), QStringLiteral("/images/persons/other.jpg"),
         QStringLiteral("mode=redirect,kind=other"), false, {302}, QStringLiteral("Load cover reply error(Cover will skipped)")},
        {"empty 200", QStringLiteral("/images/status/200/cover.jpg"), QStringLiteral("/images/status/200/photo.jpg"),
         {}, false, {200}, QStringLiteral("HTTP 200 with 0 bytes")},
        {"204", QStringLiteral("/images/status/204/cover.jpg"), QStringLiteral("/images/status/204/photo.jpg"), {},
         false, {204}, QStringLiteral("HTTP 204 with 0 bytes")},
        {"300, a 3xx that is no redirect", QStringLiteral("/images/status/300/cover.jpg"),
         QStringLiteral("/images/status/300/photo.jpg"), {}, false, {300}, QStringLiteral("HTTP 300 with 0 bytes")},
        {"302 without a target", QStringLiteral("/images/status/302/cover.jpg"),
         QStringLiteral("/images/status/302/photo.jpg"), {}, false, {302},
         QStringLiteral("Load cover reply error(Cover will skipped)")},
    };
    const auto onStandin = [](const QString& reference) { return reference.startsWith(QLatin1Char('/')); };
    int id = 100;
    int expected = 0;
    for (const Case& c : cases) {
        ++id;
        addBook(id, {}, onStandin(c.cover) ? origin() + c.cover : c.cover);
        addPerson(id, c.photo);
        if (!c.fault.isEmpty()) {
            armFault(c.fault + QStringLiteral(",count=1,path=") + c.cover);
            armFault(c.fault + QStringLiteral(",count=1,path=") + c.photo);
        }
        expected += 2 * c.answers.size();
    }
    app().api()->setToken(QStringLiteral("token-of-the-account"));
    start();
    app().setIsAuthorized(true);
    ASSERT_TRUE(queuesDone());
    ASSERT_TRUE(waitUntil([&] { return allAnswered(expected); })) << imagePaths().join(' ').toStdString();

    // Qt sends a request again by itself when its connection closes before
    // it has read the answer: a status repeated in a row counts once.
    const auto answered = [](const QString& path) {
        QList<int> statuses;
        for (const QJsonObject& request : requestsFor(path)) {
            const QJsonValue status = request.value(QStringLiteral("status"));
            if (!status.isNull() && (statuses.isEmpty() || statuses.constLast() != status.toInt()))
                statuses << status.toInt();
        }
        return statuses;
    };
    id = 100;
    for (const Case& c : cases) {
        ++id;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cover(id, 0).has_value(), c.stored);
        EXPECT_EQ(photo(id).has_value(), c.stored);
        if (onStandin(c.cover)) {
            for (const QString& path : {c.cover, c.photo}) {
                QStringList log;
                for (const QJsonObject& request : requestsFor(path))
                    log << QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
                EXPECT_EQ(answered(path), c.answers) << log.join('\n').toStdString();
            }
        }
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(QtWarningMsg, c.logged)) << c.logged.toStdString();
        }
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Invalid photo url: file:")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Load person photo failed (HTTP 300); skip missing photo")));

    const QList<QJsonObject> requests = imageRequests();
    ASSERT_FALSE(requests.isEmpty());
    for (const QJsonObject& request : requests) {
        SCOPED_TRACE(pathOf(request).toStdString());
        // Never on the other origin a redirect named.
        EXPECT_EQ(loggedHeader(request, QStringLiteral("Host")).toString(), authority);
        EXPECT_TRUE(loggedHeader(request, QStringLiteral("Api-Authorization")).isNull());
        EXPECT_TRUE(loggedHeader(request, QStringLiteral("device-id")).isNull());
    }
    app().api()->setToken(QString());
}

// A reply larger than the cap, announced or only as it grows, is aborted:
// the cover is skipped, the photo leaves the queue.
TEST_F(LoadersTest, AReplyPastTheCapIsAbortedAndNotStored)
{
    addBook(51, {C::Russian}, origin() + QStringLiteral("/images/covers/big.jpg"),
            {{C::Russian, origin() + QStringLiteral("/images/covers/big-ru.png")}});
    addPerson(51, QStringLiteral("/images/persons/big.jpg"));
    // These two come without a length.
    armFault(QStringLiteral("mode=unsized,path=/images/covers/big-ru.png"));
    armFault(QStringLiteral("mode=unsized,path=/images/persons/big.jpg"));
    SecondThread::LoaderOptions options = fastOptions();
    options.covers.maxImageBytes = options.photos.maxImageBytes = 64;
    start(options);
    app().setIsAuthorized(true);
    ASSERT_TRUE(queuesDone());
    ASSERT_TRUE(waitUntil([] { return allAnswered(3); }));
    EXPECT_FALSE(cover(51, 0));
    EXPECT_FALSE(cover(51, C::Russian));
    EXPECT_FALSE(photo(51));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("the image is larger than 64 bytes")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Load person photo failed (HTTP 200); skip missing photo")));
}

// Signing out while a reply is under way: it is discarded when it ends,
// nothing is stored, nothing further is fetched and the items stay queued.
TEST_F(LoadersTest, AReplyEndingAfterSignOutStoresNothingAndGoesNoFurther)
{
    const QString slowCover = QStringLiteral("/images/covers/slow.jpg");
    const QString slowPhoto = QStringLiteral("/images/persons/slow.png");
    for (const QString& path : {slowCover, slowPhoto})
        armFault(QStringLiteral("mode=delay,delay_ms=1500,count=1,path=") + path);
    addBook(41, {C::Russian}, origin() + slowCover, {{C::Russian, origin() + QStringLiteral("/images/covers/next.png")}});
    addPerson(41, slowPhoto);
    addPerson(42, QStringLiteral("/images/persons/next.png"));
    start();
    app().setIsAuthorized(true);
    ASSERT_TRUE(waitUntil([&] { return requestsFor(slowCover).size() == 1 && requestsFor(slowPhoto).size() == 1; }));
    app().setIsAuthorized(false);
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(QtWarningMsg, QStringLiteral("BookCoversLoader: interrupted(2)")) &&
               log.contains(QtWarningMsg, QStringLiteral("PersonPhotoLoader: interrupted(2)"));
    }));
    // Deleted later, on the loaders' thread.
    ASSERT_TRUE(waitUntil([&] {
        int replies = 0;
        onSecondThread([&] {
            replies = m_second->coversLoader()->findChildren<ImageReply*>().size() +
                      m_second->photoLoader()->findChildren<ImageReply*>().size();
        });
        return replies == 0;
    }));
    QTest::qWait(300);
    QStringList paths = imagePaths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{slowCover, slowPhoto}));
    EXPECT_FALSE(cover(41, 0));
    EXPECT_FALSE(photo(41));
    EXPECT_EQ(coversQueued(), 1);
    EXPECT_EQ(photosQueued(), 2);
}

// A loader made while the reader is signed in starts its first round as a
// sign-in would, so the queues an earlier run left are worked through.
TEST_F(LoadersTest, ALoaderMadeWhileSignedInStartsAfterTheSignInDelay)
{
    addBook(61, {C::English}, origin() + QStringLiteral("/images/covers/left.jpg"));
    addPerson(61, QStringLiteral("/images/persons/left.jpg"));
    app().setIsAuthorized(true);
    SecondThread::LoaderOptions options = fastOptions();
    options.covers.signInDelayMs = 600;
    options.photos.signInDelayMs = 400;
    const double started = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    start(options);
    ASSERT_TRUE(queuesDone());
    ASSERT_TRUE(waitUntil([] { return allAnswered(2); }));
    EXPECT_TRUE(cover(61, 0));
    EXPECT_TRUE(photo(61));
    const QList<QJsonObject> coverRequests = requestsFor(QStringLiteral("/images/covers/left.jpg"));
    const QList<QJsonObject> photoRequests = requestsFor(QStringLiteral("/images/persons/left.jpg"));
    ASSERT_EQ(coverRequests.size(), 1);
    ASSERT_EQ(photoRequests.size(), 1);
    EXPECT_GE(startOf(coverRequests.at(0)) - started, kAlmost * 0.6);
    EXPECT_GE(startOf(photoRequests.at(0)) - started, kAlmost * 0.4);
}

// An idle loader takes up new queue entries as soon as the library update
// announces them.
TEST_F(LoadersTest, AnIdleLoaderStartsAtOnceOnNewQueueEntries)
{
    start();
    app().setIsAuthorized(true);
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(QtDebugMsg, QStringLiteral("All covers loaded!")) &&
               log.contains(QtDebugMsg, QStringLiteral("All person photo loaded!"));
    }));
    addBook(71, {C::Russian}, origin() + QStringLiteral("/images/covers/new.jpg"));
    addPerson(71, QStringLiteral("/images/persons/new.png"));
    app().events()->emitBooksForLoadCoversChanged();
    app().events()->emitPersonForLoadPhotoChanged();
    ASSERT_TRUE(queuesDone(5000));
    EXPECT_TRUE(cover(71, 0));
    EXPECT_TRUE(photo(71));
}

// While the library update downloads books, both loaders wait in steps and
// go on by themselves once it has left that step.
TEST_F(LoadersTest, BothLoadersWaitWhileTheUpdateDownloadsBooks)
{
    auto updater = std::make_unique<DatabaseUpdater>();
    updater->handleStatusChanged(DatabaseUpdaterPrivate::LoadingBooks);
    ASSERT_TRUE(DatabaseUpdater::isUpdatingWithStatus(DatabaseUpdaterPrivate::LoadingBooks));
    addBook(81, {C::Russian}, origin() + QStringLiteral("/images/covers/later.jpg"));
    addPerson(81, QStringLiteral("/images/persons/later.png"));
    start();
    app().setIsAuthorized(true);
    // Several steps of 300 ms.
    QTest::qWait(1200);
    EXPECT_TRUE(imageRequests().isEmpty());
    EXPECT_EQ(coversQueued(), 1);
    EXPECT_EQ(photosQueued(), 1);

    updater.reset();
    ASSERT_TRUE(queuesDone(5000));
    EXPECT_TRUE(cover(81, 0));
    EXPECT_TRUE(photo(81));
}

} // namespace
