// gtest entry point that runs the tests inside a Qt application object, so
// that queued signals, the thread pool and (for gui/widgets) cursors work.
#include "platform/CrashCapture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <cstring>

#include <pthread.h>

#if defined(TARNOLIX_TEST_APP_WIDGETS)
#include <QApplication>
using TestApp = QApplication;
#elif defined(TARNOLIX_TEST_APP_GUI)
#include <QGuiApplication>
using TestApp = QGuiApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#if !defined(__SANITIZE_ADDRESS__)
namespace {

bool isDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}

// A child forked without an exec (a "fast" death test) ends as its test
// expects: with the default action, and no dump.
void dropCrashCapture()
{
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, SIG_DFL);
}

} // namespace
#endif

int main(int argc, char** argv)
{
#if !defined(__SANITIZE_ADDRESS__)
    // A test that crashes leaves its backtrace in the temporary folder, where
    // scripts/test shows it: ctest keeps no core. Under the address sanitizer
    // its own report, in the test's output, says more. A death test's child,
    // run anew or forked, dies as expected without one.
    if (!isDeathTestChild(argc, argv)) {
        CrashCapture::install({QDir::tempPath().toStdString(), {}, {}, {}});
        pthread_atfork(nullptr, nullptr, &dropCrashCapture);
    }
#endif
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
