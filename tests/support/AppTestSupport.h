#pragma once
// Support for tests that run inside the real application object (CMake:
// tarnolix_test(... APP app ...)). The test main builds it as main does
// (app/Startup.h) in temporary XDG folders; QmlWindow then loads QML through
// the program's own engine set-up, finds items by objectName, and writes
// screenshots into the build's screenshots/ folder. Send input with QTest
// (QTest::mouseClick(window, ...), QTest::keyClick(window, ...)).

#include "app/Startup.h"

#include <QByteArray>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;
class Tarnolix;

namespace tarnolix::test {

// The application object of this test executable.
Tarnolix& app();

// The root of this run's temporary XDG folders (config/, data/, cache/,
// state/, runtime/); the data directory lies under data/.
QString appTestRoot();
void setAppTestRoot(const QString& root);

// Selects the library of `email` and opens the account runtime on this
// thread; fails the test (and returns false) on an exception.
bool openAccountRuntime(const QString& email);
// The sample reader's account runtime, opened unless one is open already:
// for test suites that share it for the whole program.
bool openReaderRuntimeOnce();
// Logs out and waits for the login form's signal; true when the runtime closed.
bool logoutAndWait();

// A QML window loaded through the program's engine set-up (module
// "Tarnolix", its singletons, image provider and fonts as they join).
// Runs `script` in a test window whose root counts the answers it has had in
// "results" and keeps the last in "lastResult", through the root's function
// `method`; the answer, or a failure added and an invalid value when none
// came within 10 s.
QVariant runScriptInRoot(QObject* root, const QString& script, const char* method = "run");
// A JavaScript string literal of `text` (for calls such as appendSection(...)).
QString jsString(const QString& text);

class QmlWindow
{
public:
    QmlWindow();
    ~QmlWindow();

    QmlWindow(const QmlWindow&) = delete;
    QmlWindow& operator=(const QmlWindow&) = delete;

    // Loads a file whose root is a Window; true when that window exists.
    bool load(const QUrl& url);
    // Loads QML text (imports included) whose root is a Window.
    bool loadData(const QByteArray& qml);

    QQmlApplicationEngine& engine() { return *m_engine; }
    QQuickWindow* window() const { return m_window; }
    // The engine's warnings and errors so far.
    QStringList warnings() const { return m_warnings; }

    // Shows the window and waits until it is exposed.
    bool show();

    // The item (or other object) of that objectName below the root; null when none.
    template <typename T = QQuickItem>
    T* find(const QString& objectName) const
    {
        return root() ? root()->findChild<T*>(objectName) : nullptr;
    }

    // Renders the window into <build>/screenshots/<name>.png; returns the
    // file's path, empty when grabbing or saving failed.
    QString screenshot(const QString& name) const;
    // The same once every web view shown in the window shows drawn content,
    // not only its background; empty, after saving what was shown, when
    // none is shown or one did not draw within 15 s.
    QString pageScreenshot(const QString& name) const;

private:
    QObject* root() const;
    QImage grab() const;
    QString save(const QImage& image, const QString& name) const;

    QmlEnginePtr m_engine;
    QQuickWindow* m_window = nullptr;
    QStringList m_warnings;
};

} // namespace tarnolix::test
