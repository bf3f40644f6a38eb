/*
 * Waiting and file helpers for the tests. The page helpers plant a counter in the page by script
 * and then poll it through waitUntil(), which keeps the event loop turning meanwhile.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace tarnolix::test {

std::unique_ptr<QTemporaryDir> makeTempDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    EXPECT_TRUE(dir->isValid()) << dir->errorString().toStdString();
    return dir;
}

void settleLibraryFiles(const QString& path)
{
    // Both the access and the modification time are set, from one clock reading: at 100 s each
    // becomes 95 s.
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 5;
    times[1] = times[0];
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        if (QFileInfo::exists(file)) {
            EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0) << qPrintable(file);
        }
    }
}

// pred runs at least once, even with a timeout of 0, and when it holds at first no event is
// processed.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // One more look after the time is up, so that the result is the state at the return.
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool pageDrawn(const std::function<QVariant(const QString&)>& run)
{
    // The counter goes back to 0 first, or the 2 of an earlier call would end the wait. The inner
    // callback runs as the second frame begins, when the first is done.
    run(QStringLiteral("window.__testFrames = 0;"
                       " requestAnimationFrame(function () {"
                       " requestAnimationFrame(function () { window.__testFrames = 2 }) }); true"));
    return waitUntil([&] { return run(QStringLiteral("window.__testFrames === 2")).toBool(); }, 20000);
}

// Positions 0, 40, 80 and then 80 five more times set the count back twice and bring it to 5.
bool scrollSettled(const std::function<QVariant(const QString&)>& run, int timeoutMs)
{
    // A watch of its own each time: an older one still counting stops.
    run(QStringLiteral("(function () { var w = window; var id = (w.__testScrollWatch || 0) + 1;"
                       " w.__testScrollWatch = id; w.__testStillFrames = 0; var y = w.scrollY;"
                       " function tick() { if (w.__testScrollWatch !== id) return;"
                       " if (w.scrollY === y) ++w.__testStillFrames; else { w.__testStillFrames = 0; y = w.scrollY; }"
                       " if (w.__testStillFrames < 5) requestAnimationFrame(tick); }"
                       " requestAnimationFrame(tick); return true; })()"));
    return waitUntil([&] { return run(QStringLiteral("window.__testStillFrames >= 5")).toBool(); }, timeoutMs);
}

QString screenshotDir()
{
    const QString dir = QStringLiteral(TARNOLIX_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace tarnolix::test
