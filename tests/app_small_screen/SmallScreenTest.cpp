// The dialogs on a 1280x720 screen, where the main window at its default or
// minimum size is lower than the settings dialog: a dialog centred on such a
// window near the top of the screen would have its top, its heading and its
// title bar off the screen. Every dialog shows wholly within the screen's
// available area, no larger than it, and Escape closes the dialogs that
// have a close or cancel button.
#include "tests/support/WindowTest.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <utility>

using namespace tarnolix::test;

namespace {

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The whole screen into <build>/screenshots/<name>.png.
bool screenshotOfScreen(const QString& name)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotDir() + "/" + name + ".png");
}

class SmallScreenTest : public WindowTest
{
protected:
    // Once the dialog shows, activated as a window manager would.
    static void expectOnScreen(QQuickWindow* dialog)
    {
        EXPECT_TRUE(screenArea().contains(dialog->frameGeometry()))
            << dialog->objectName().toStdString() << " at " << dialog->x() << "," << dialog->y() << " "
            << dialog->width() << "x" << dialog->height();
    }
    // A root window of the program's base at the top left of the screen,
    // lower than the dialogs it opens, with `body` inside.
    bool openSmallRoot(const QByteArray& body)
    {
        m_window = std::make_unique<QmlWindow>();
        QObject::disconnect(&m_window->engine(), SIGNAL(quit()), QCoreApplication::instance(), SLOT(quit()));
        const QByteArray qml = QByteArray(R"(
import QtQuick 2.15
import Tarnolix 1.0
import "qrc:/"
import "qrc:/dialog"
TarnolixWindow {
    x: 0; y: 0; width: 800; height: 300
    color: Constants.blackBackground
)") + body + "\n}\n";
        return m_window->loadData(qml) && m_window->show() && QTest::qWaitForWindowActive(m_window->window());
    }
    QQuickWindow* dialog(const QString& name) const { return m_window->window()->findChild<QQuickWindow*>(name); }
};

TEST_F(SmallScreenTest, TheSettingsOfAMainWindowAtTheTopFitTheScreenAndEscapeClosesThem)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1280, 720));
    ASSERT_TRUE(openSignedIn());
    // The main window at its smallest, where the reader may leave it.
    window()->setGeometry(0, 0, window()->minimumWidth(), window()->minimumHeight());
    ASSERT_TRUE(settle([&] { return window()->geometry() == QRect(0, 0, 1088, 612); }))
        << window()->width() << "x" << window()->height();

    QQuickWindow* settings = openSettingsByMenu();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(shown(settings));
    EXPECT_GT(settings->height(), window()->height()) << "the case: a dialog larger than its main window";
    expectOnScreen(settings);
    EXPECT_TRUE(screenshotOfScreen(QStringLiteral("small-screen-settings")));
    QTest::keyClick(settings, Qt::Key_Escape);
    QObject* settingsLoader = object(QStringLiteral("settingsLoader"));
    EXPECT_TRUE(settle([&] { return settingsLoader->property("item").value<QObject*>() == nullptr; }))
        << "Escape closes the settings";

    // The about dialog and the sign-out question alike; Escape answers the
    // question with "Отмена".
    for (const auto& [button, loader] : {std::pair<const char*, const char*>{"aboutButton", "aboutLoader"},
                                         std::pair<const char*, const char*>{"logoutButton", "logoutLoader"}}) {
        SCOPED_TRACE(button);
        click(item(QString::fromLatin1(button)));
        QQuickWindow* dialog = nullptr;
        QObject* dialogLoader = object(QString::fromLatin1(loader));
        ASSERT_TRUE(settle([&] {
            dialog = qobject_cast<QQuickWindow*>(dialogLoader->property("item").value<QObject*>());
            return dialog && dialog->isExposed();
        }));
        ASSERT_TRUE(shown(dialog));
        expectOnScreen(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(settle([&] { return !dialog->isVisible(); })) << "Escape closes it";
    }
    EXPECT_NE(item(QStringLiteral("mainWindow")), nullptr) << "still signed in";
}

// Each dialog opened from a low root window at the top of the screen.
TEST_F(SmallScreenTest, EveryDialogShowsWithinTheScreenAndEscapeClosesItWhenItCanBeClosed)
{
    ASSERT_TRUE(openSmallRoot(R"(
    VDialog { objectName: "tall"; width: 600; height: 1000
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    QuestionDlg { objectName: "question"; text: "Удалить папку?"; btnRejectText: "Отмена"; btnAcceptText: "Удалить"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    InputTextDialog { objectName: "input"; message: "Название папки"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    About { objectName: "about"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    Settings2Dlg { objectName: "settings2"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    IndexingDlg { objectName: "indexing"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    UpdateLoadDlg { objectName: "updateLoad"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    UpdateCompletingDlg { objectName: "completing"
        property int rejectedCount: 0; onRejected: rejectedCount++ }
    )"));
    QSignalSpy quit(&qml().engine(), SIGNAL(quit()));
    const struct
    {
        const char* name;
        bool closesOnEscape;
    } dialogs[] = {{"tall", true},     {"question", true},  {"input", true},      {"about", true},
                   {"settings2", true}, {"indexing", true}, {"updateLoad", true}, {"completing", false}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        QQuickWindow* dialog = this->dialog(QString::fromLatin1(d.name));
        ASSERT_NE(dialog, nullptr);
        QMetaObject::invokeMethod(dialog, "open");
        ASSERT_TRUE(shown(dialog));
        expectOnScreen(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The key is handled as it is sent; a closing dialog then hides on the event loop.
        if (d.closesOnEscape)
            settle([&] { return dialog->property("rejectedCount").toInt() > 0; });
        EXPECT_EQ(dialog->property("rejectedCount").toInt(), d.closesOnEscape ? 1 : 0);
        if (QByteArray(d.name) != "updateLoad") { // its opener closes it on rejected
            EXPECT_EQ(dialog->isVisible(), !d.closesOnEscape);
        }
        dialog->setProperty("closingByCall", true);
        dialog->close();
    }
    EXPECT_EQ(quit.count(), 0) << "Escape in the indexing dialog only closes it";
}

} // namespace
