#pragma once
// Small helpers shared by the test executables.

#include "tests/support/QtPrinters.h"

#include <QString>
#include <QVariant>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>
#include <ostream>


namespace tarnolix::test {

// A temporary directory that fails the test when it cannot be created.
std::unique_ptr<QTemporaryDir> makeTempDir();

// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Waits until a web page has drawn what it holds now: `run` runs a script
// in the page and returns its answer. The page notes its second frame from
// now; before a screenshot, so that it shows the page as it stands.
bool pageDrawn(const std::function<QVariant(const QString&)>& run);

// Waits until a web page's scroll has come to rest: its position the same
// over five frames in a row. The engine animates the reader's scrolls.
bool scrollSettled(const std::function<QVariant(const QString&)>& run, int timeoutMs = 20000);

// The build's screenshots/ folder, made on first use. GUI tests write their
// screenshots there, to be looked at.
QString screenshotDir();

// Sets the modification times of a library file and its write-ahead log
// (when there is one) five seconds back, as they stand once the library has
// been left alone: a look at the library then vouches that nothing changed.
void settleLibraryFiles(const QString& path);

// The message of what `call` throws.
template <class F>
QString thrownText(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<nothing thrown>");
}

} // namespace tarnolix::test
