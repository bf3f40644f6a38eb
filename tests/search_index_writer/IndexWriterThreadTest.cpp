// The index writer on its own thread, as the application runs it.
#include "search/index/IndexWriterThread.h"

#include "core/EnvironmentLocale.h"
#include "core/FatalError.h"
#include "tests/search_index/IndexTestLibrary.h"
#include "tests/search_index_writer/FakeIndexWriterHost.h"
#include "tests/support/MessageLog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

using namespace tarnolix;
using tarnolix::test::FakeIndexWriterHost;
using tarnolix::test::IndexTestLibrary;
using tarnolix::test::kEnglish;
using tarnolix::test::MessageLog;
using tarnolix::test::waitUntil;

namespace {

constexpr char kMissingLocaleChild[] = "TARNOLIX_TEST_MISSING_LOCALE_CHILD";

class IndexWriterThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IndexWriterHost::setCurrent(&host);
        library.addBook(5, {kEnglish}, {QStringLiteral("Five one"), QStringLiteral("Five two")});
        library.addBook(6, {kEnglish}, {QStringLiteral("Six one"), QStringLiteral("Six two"), QStringLiteral("Six three")});
    }
    void TearDown() override { IndexWriterHost::setCurrent(nullptr); }

    bool queueEmpty() { return library.db().countBFI(kEnglish) == 0; }

    IndexTestLibrary library;
    FakeIndexWriterHost host;
};

TEST_F(IndexWriterThreadTest, CreateRunsTheWorkerOnANamedThreadAndRelaysItsState)
{
    IndexWriterThread writer(1);
    EXPECT_EQ(writer.writerThread(), nullptr);
    EXPECT_FALSE(writer.property("active").toBool());
    QSignalSpy active(&writer, &IndexWriterThread::activeChanged);
    QSignalSpy progress(&writer, &IndexWriterThread::progressChanged);

    // A new library: the index is made and every book of the language queued.
    writer.create();
    ASSERT_NE(writer.writerThread(), nullptr);
    EXPECT_EQ(writer.writerThread()->objectName(), QStringLiteral("IndexWriterThread1"));
    EXPECT_EQ(writer.writerThread()->parent(), &writer);
    ASSERT_TRUE(waitUntil([&] { return active.count() == 2 && !writer.active(); }));
    EXPECT_TRUE(queueEmpty());
    EXPECT_EQ(writer.progress(), 2);
    EXPECT_EQ(writer.progressTotal(), 2);
    EXPECT_EQ(writer.property("progressTotal").toInt(), 2);
    EXPECT_GE(progress.count(), 2);
    EXPECT_EQ(writer.getReader()->numDocs(), 5);

    // A new book reaches the writer through the library's notice board.
    library.addBook(7, {kEnglish}, {QStringLiteral("Seven")});
    library.db().upsertBFIList(kEnglish, {7}, 1);
    library.events->emitBooksForIndexingChanged();
    ASSERT_TRUE(waitUntil([&] { return queueEmpty() && active.count() == 4; }));
    EXPECT_EQ(IndexTestLibrary::committedBooks(library.locations->indexPath(1)),
              (std::map<int, int>{{5, 2}, {6, 3}, {7, 1}}));

    // create again replaces thread and worker; close ends them.
    QThread* first = writer.writerThread();
    QSignalSpy firstFinished(first, &QThread::finished);
    writer.create();
    EXPECT_EQ(firstFinished.count(), 1);
    EXPECT_NE(writer.writerThread(), first);
    EXPECT_EQ(writer.getReader()->numDocs(), 6);
    writer.close(true);
    EXPECT_EQ(writer.writerThread(), nullptr);
    EXPECT_EQ(test::thrownText([&] { writer.getReader(); }), "Index writer thread is closed");
    writer.closeIfNotUsed();
}

// Made with its init put off, as the program's start makes it: nothing is
// opened, written or indexed until the start, or until a reader is needed,
// which then gets the index checked (a damaged one set aside and built
// anew). A writer closed before its start ends without opening anything.
TEST_F(IndexWriterThreadTest, ADeferredInitWaitsForItsStartOrTheFirstReader)
{
    const QString path = library.locations->indexPath(1);
    const QFileInfo parent(path);
    const auto asideCount = [&] {
        return parent.dir().entryList({parent.fileName() + QStringLiteral(".damaged-*")}, QDir::Dirs).size();
    };

    {
        IndexWriterThread writer(1);
        QSignalSpy active(&writer, &IndexWriterThread::activeChanged);
        writer.create(true);
        QTest::qWait(300);
        EXPECT_EQ(active.count(), 0);
        EXPECT_FALSE(QDir(path).exists()) << "the new library's index is not made yet";
        EXPECT_EQ(library.db().countBFI(kEnglish), 0);
        writer.startDeferredInit();
        ASSERT_TRUE(waitUntil([&] { return active.count() == 2 && !writer.active(); }));
        EXPECT_TRUE(queueEmpty());
        EXPECT_EQ(writer.getReader()->numDocs(), 5);
    }

    {
        IndexWriterThread writer(1);
        writer.create(true);
        QTest::qWait(100);
        writer.close(true);
        EXPECT_EQ(IndexTestLibrary::committedBooks(path), (std::map<int, int>{{5, 2}, {6, 3}}));
    }

    IndexTestLibrary::writeBrokenIndex(path);
    MessageLog log;
    IndexWriterThread writer(1);
    writer.create(true);
    QTest::qWait(100);
    EXPECT_EQ(asideCount(), 0);
    // From a searcher's thread: the reader comes once the damaged index is
    // set aside and an empty one made in its place, never from the damaged one.
    Lucene::IndexReaderPtr reader;
    std::thread searcher([&] { reader = writer.getReader(); });
    searcher.join();
    ASSERT_TRUE(reader);
    EXPECT_EQ(asideCount(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("was set aside as")));
    ASSERT_TRUE(waitUntil([&] { return queueEmpty() && !writer.active(); }));
    EXPECT_EQ(IndexTestLibrary::committedBooks(path), (std::map<int, int>{{5, 2}, {6, 3}}));
    EXPECT_TRUE(takeFatalError().isEmpty());
}

// What the process writes to its standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file.open();
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

TEST_F(IndexWriterThreadTest, ACriticalErrorEndsTheProgramWithItsCodeAndTellsWhy)
{
    // A prepared library's index cannot be built anew.
    IndexTestLibrary::writeBrokenIndex(library.locations->indexPath(1));
    library.locations->setPreparedLibrary(true);

    MessageLog log;
    StderrCapture stderrCapture;
    IndexWriterThread writer(1);
    writer.create();
    QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), -2127214983);
    const QString terminal = stderrCapture.text();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("INDEX WRITER CRITICAL ERROR(0x81354679)")));

    // Not silently: the terminal, the log and the text main shows the reader
    // all carry the cause.
    // Kept for main, which also must not start its event loop after a
    // report that came while the program started.
    EXPECT_TRUE(fatalErrorReported());
    EXPECT_EQ(fatalErrorExitCode(), -2127214983);
    const QString told = takeFatalError();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Поисковый индекс недоступен, программа будет закрыта.")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Prepared library index requires recovery"))) << told.toStdString();
    EXPECT_TRUE(terminal.contains(told)) << terminal.toStdString();
    EXPECT_TRUE(log.contains(QtCriticalMsg, told)) << log.texts(QtCriticalMsg).join('\n').toStdString();
    EXPECT_TRUE(takeFatalError().isEmpty()) << "taken once";
}

// The writer in a process whose LANG names a locale this system lacks (the
// environment's locale is read once per process, hence a child process):
// it indexes, with one warning, and nothing throws.
TEST_F(IndexWriterThreadTest, AMissingLocaleInTheEnvironmentStillIndexes)
{
    if (!qEnvironmentVariableIsSet(kMissingLocaleChild))
        GTEST_SKIP() << "runs in the child of IndexWriterLocale.AMissingLocaleFallsBackToTheClassicOne";
    ASSERT_FALSE(localeExists("")) << "the environment's locale must be missing: " << qgetenv("LANG").constData();
    library.db().upsertBFIList(kEnglish, {5, 6}, 1);

    MessageLog log;
    IndexWriterThread writer(1);
    writer.create();
    ASSERT_TRUE(waitUntil([&] { return queueEmpty() && !writer.active(); }, 30000))
        << log.texts(QtWarningMsg).join('\n').toStdString();
    EXPECT_EQ(writer.getReader()->numDocs(), 5);
    EXPECT_TRUE(localeExists(""));
    EXPECT_TRUE(takeFatalError().isEmpty());
    const QStringList warnings = log.texts(QtWarningMsg);
    EXPECT_EQ(warnings.filter(QStringLiteral("is not installed: the classic locale")).size(), 1)
        << warnings.join('\n').toStdString();
    EXPECT_EQ(warnings.filter(QStringLiteral("LANG=tarnolix_XX.UTF-8")).size(), 1)
        << warnings.join('\n').toStdString();
    // Made again (as after a sign-out): nothing more to say.
    writer.create();
    writer.close(true);
    EXPECT_EQ(log.texts(QtWarningMsg).filter(QStringLiteral("is not installed")).size(), 1);
}

TEST(IndexWriterLocale, AMissingLocaleFallsBackToTheClassicOne)
{
    if (qEnvironmentVariableIsSet(kMissingLocaleChild))
        GTEST_SKIP() << "the child itself";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("LC_")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("tarnolix_XX.UTF-8"));
    environment.insert(QLatin1String(kMissingLocaleChild), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=IndexWriterThreadTest.AMissingLocaleInTheEnvironmentStillIndexes")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(IndexWriterThreadTest, SearchersDuringTeardownGetAReaderOrAClearError)
{
    library.db().upsertBFIList(kEnglish, {5, 6}, 1);
    auto writer = std::make_unique<IndexWriterThread>(1);
    writer->create();
    ASSERT_TRUE(waitUntil([&] { return queueEmpty() && !writer->active(); }));
    const Lucene::IndexReaderPtr held = writer->getReader();

    std::atomic<bool> stop{false};
    std::atomic<int> readers{0};
    std::atomic<int> refusals{0};
    std::atomic<int> others{0};
    std::vector<std::thread> searchers;
    for (int i = 0; i < 3; ++i) {
        searchers.emplace_back([&] {
            while (!stop.load()) {
                try {
                    if (writer->getReader()->numDocs() == 5)
                        ++readers;
                    writer->closeIfNotUsed();
                } catch (const Exception& error) {
                    if (error.message() == QStringLiteral("Index writer thread is closed"))
                        ++refusals;
                    else
                        ++others;
                } catch (...) {
                    ++others;
                }
            }
        });
    }
    ASSERT_TRUE(waitUntil([&] { return readers.load() > 50; }));
    writer->close(false);
    ASSERT_TRUE(waitUntil([&] { return refusals.load() > 50; }));
    QThread* thread = writer->writerThread();
    ASSERT_TRUE(thread->wait(10000));
    stop = true;
    for (std::thread& searcher : searchers)
        searcher.join();
    writer.reset();

    EXPECT_EQ(others.load(), 0);
    EXPECT_EQ(held->numDocs(), 5) << "a reader taken before the end outlives the worker";
}

} // namespace
