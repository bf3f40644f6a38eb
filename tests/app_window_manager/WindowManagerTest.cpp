// The dialogs under a real window manager, as a reader meets them: openbox
// frames and places every window and holds it to the size limits it last
// heard of. Each dialog gets the size of its content, shows its heading and
// its buttons whole, and answers a click on each button, in Russian and in
// English. Screenshots of the whole screen, frames included, go into the
// build's screenshots/ folder.
#include "tests/support/WindowTest.h"

#include "core/Settings.h"
#include "core/TranslatorMngr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tarnolix::test;

namespace {

using L = TarnolixConstants::Language;
using XReply = std::unique_ptr<void, decltype(&std::free)>;

// The X server's side of the windows: their sizes and their stacking as the
// window manager keeps them.
class XServer
{
public:
    XServer()
        : m_connection(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(x())).data->root;
    }
    xcb_connection_t* x() const { return m_connection.get(); }

    // The size of the window's own area (without the frame).
    QSize size(const QWindow* window) const
    {
        XReply reply(xcb_get_geometry_reply(x(), xcb_get_geometry(x(), xcb_window_t(window->winId())), nullptr),
                     &std::free);
        const auto* geometry = static_cast<xcb_get_geometry_reply_t*>(reply.get());
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }
    // The managed windows bottom to top, as the window manager stacks them.
    QList<quint32> stacking() const { return values(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW); }
    // The height of the frame above the window: its title bar.
    int titleBarHeight(const QWindow* window) const
    {
        const QList<quint32> extents =
            values(xcb_window_t(window->winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        return extents.size() == 4 ? int(extents[2]) : 0;
    }

private:
    QList<quint32> values(xcb_window_t window, const char* name, xcb_atom_t type) const
    {
        XReply atom(xcb_intern_atom_reply(x(), xcb_intern_atom(x(), 0, std::strlen(name), name), nullptr), &std::free);
        QList<quint32> values;
        if (!atom)
            return values;
        XReply reply(xcb_get_property_reply(
                         x(),
                         xcb_get_property(x(), 0, window, static_cast<xcb_intern_atom_reply_t*>(atom.get())->atom,
                                          type, 0, 1024),
                         nullptr),
                     &std::free);
        auto* property = static_cast<xcb_get_property_reply_t*>(reply.get());
        if (!property)
            return values;
        const auto* items = static_cast<const quint32*>(xcb_get_property_value(property));
        for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i)
            values.append(items[i]);
        return values;
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    xcb_window_t m_root = 0;
};

// The whole screen, frames included, into <build>/screenshots/<name>.png.
bool screenshotOfScreen(const QString& name)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotDir() + "/" + name + ".png");
}

class WindowManagerTest : public WindowTest
{
protected:
    void TearDown() override
    {
        app().translatorMngr()->setLanguage(L::Russian);
        closeMessageBoxes();
        WindowTest::TearDown();
    }

    // Once the window manager has given `dialog` the size the dialog asks
    // for, and `buttons` lie wholly inside it.
    void expectWhole(QQuickWindow* dialog, const QStringList& buttons)
    {
        const QSize wanted(dialog->minimumWidth(), dialog->minimumHeight());
        EXPECT_TRUE(settle([&] { return m_x.size(dialog) == wanted || (wanted.height() < dialog->maximumHeight()
                                                                       && m_x.size(dialog).height() >= wanted.height()
                                                                       && m_x.size(dialog).width() >= wanted.width()); }))
            << dialog->objectName().toStdString() << ": the X server has " << m_x.size(dialog).width() << "x"
            << m_x.size(dialog).height() << ", the dialog asks for " << wanted.width() << "x" << wanted.height();
        const QRect area(QPoint(0, 0), m_x.size(dialog));
        for (const QString& name : buttons) {
            QQuickItem* button = shownIn(dialog, name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            const QRect rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).toAlignedRect();
            EXPECT_TRUE(area.contains(rect)) << name.toStdString() << " at " << rect.x() << "," << rect.y() << " "
                                             << rect.width() << "x" << rect.height() << " outside "
                                             << area.width() << "x" << area.height();
        }
    }
    // The shown item of that name in the dialog's own window: a dialog may
    // hold other dialogs, whose items have the same names.
    static QQuickItem* shownIn(QQuickWindow* dialog, const QString& name)
    {
        for (QQuickItem* found : dialog->findChildren<QQuickItem*>(name)) {
            if (found->window() == dialog && found->isVisible())
                return found;
        }
        return itemIn(dialog, name);
    }
    // A left click at the middle of `name` in the dialog's own window.
    static void clickIn(QQuickWindow* dialog, const QString& name)
    {
        QQuickItem* button = shownIn(dialog, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        const QPointF middle = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    }

    QQuickItem* mainWindow() const { return item(QStringLiteral("mainWindow")); }
    QQuickWindow* loaded(const char* loaderName) const
    {
        QObject* loader = object(QString::fromLatin1(loaderName));
        return loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
    }
    QQuickWindow* fromMain(const char* function) const
    {
        QVariant dialog;
        QMetaObject::invokeMethod(mainWindow(), function, Q_RETURN_ARG(QVariant, dialog));
        return qobject_cast<QQuickWindow*>(dialog.value<QObject*>());
    }
    static QFileDialog* fileDialog() { return visibleFileDialog(); }
    // Types `path` into the file dialog and clicks its Open or Save button.
    static void choose(QFileDialog* dialog, const QString& path)
    {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    static QMessageBox* messageBox()
    {
        QMessageBox* found = nullptr;
        settle([&] {
            const QList<QMessageBox*> boxes = visibleMessageBoxes();
            found = boxes.isEmpty() ? nullptr : boxes.constFirst();
            return found && found->windowHandle() && found->windowHandle()->isExposed();
        });
        return found;
    }

    XServer m_x;
};

TEST_F(WindowManagerTest, TheFavoritesQuestionsAndTheirNoticesTakeTheirSizeAndAnswerTheMouse)
{
    ASSERT_TRUE(openSignedIn());
    const auto dir = makeTempDir();
    const struct
    {
        L language;
        const char* name;
        QString exported;
    } languages[] = {{L::Russian, "ru", QStringLiteral("Экспорт завершён!")},
                     {L::English, "en", QStringLiteral("Export finished!")}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        app().translatorMngr()->setLanguage(language.language);
        const QString prefix = QStringLiteral("wm-%1-").arg(QString::fromLatin1(language.name));

        // The question's first opening; cancelled with the mouse.
        QQuickWindow* question = fromMain("exportDialog");
        ASSERT_NE(question, nullptr);
        QSignalSpy rejected(question, SIGNAL(rejected()));
        QMetaObject::invokeMethod(question, "exportAll");
        ASSERT_TRUE(shown(question));
        expectWhole(question, {QStringLiteral("questionText"), QStringLiteral("acceptButton"),
                               QStringLiteral("rejectButton")});
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("export-question")));
        clickIn(question, QStringLiteral("rejectButton"));
        EXPECT_TRUE(settle([&] { return rejected.count() == 1 && !question->isVisible(); }));

        // Its next opening; "Да" with the mouse, a file, and the notice.
        QMetaObject::invokeMethod(question, "exportAll");
        ASSERT_TRUE(shown(question));
        expectWhole(question, {QStringLiteral("acceptButton"), QStringLiteral("rejectButton")});
        clickIn(question, QStringLiteral("acceptButton"));
        QFileDialog* save = fileDialog();
        ASSERT_NE(save, nullptr) << "Да answers the click";
        const QString file = dir->filePath(QStringLiteral("favorites-%1.tlxf").arg(QString::fromLatin1(language.name)));
        choose(save, file);
        QMessageBox* notice = messageBox();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->windowTitle(), language.exported);
        // Wide enough for its title beside the title bar's icon and its
        // three buttons, each about as wide as the bar is high.
        int titleBar = 0;
        EXPECT_TRUE(settle([&] { return (titleBar = m_x.titleBarHeight(notice->windowHandle())) > 0; }));
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(notice->width(), QFontMetrics(bold).horizontalAdvance(language.exported) + 4 * titleBar)
            << "a title bar of " << titleBar;
        pause(300);
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("export-notice")));
        clickOk(notice);
        EXPECT_TRUE(settle([] { return visibleMessageBoxes().isEmpty(); }));
        EXPECT_FALSE(question->isVisible());

        // The import's file question, then its folder dialog on that file.
        emit app().favoriteImportClicked();
        QQuickWindow* select = loaded("importSelectLoader");
        ASSERT_TRUE(shown(select));
        expectWhole(select, {QStringLiteral("questionText"), QStringLiteral("acceptButton"),
                             QStringLiteral("rejectButton")});
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("import-question")));
        clickIn(select, QStringLiteral("acceptButton"));
        QFileDialog* open = fileDialog();
        ASSERT_NE(open, nullptr) << "the file question's accept button answers the click";
        choose(open, file);
        QQuickWindow* import = nullptr;
        ASSERT_TRUE(settle([&] { return (import = loaded("importLoader")) && import->isExposed(); }));
        ASSERT_TRUE(shown(import));
        expectWhole(import, {QStringLiteral("heading"), QStringLiteral("importButton"), QStringLiteral("rejectButton")});
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("import-dialog")));
        QSignalSpy importRejected(import, SIGNAL(rejected()));
        clickIn(import, QStringLiteral("rejectButton"));
        EXPECT_TRUE(settle([&] { return importRejected.count() == 1 && !import->isVisible(); }));
    }
    for (const QString& warning : qml().warnings())
        EXPECT_FALSE(warning.contains(QStringLiteral("Binding loop"))) << warning.toStdString();
}

TEST_F(WindowManagerTest, TheSignOutQuestionTheMessageAndTheFurtherSettingsAnswerTheMouse)
{
    ASSERT_TRUE(openSignedIn());
    for (const L language : {L::Russian, L::English}) {
        const QString prefix = QStringLiteral("wm-%1-").arg(language == L::Russian ? "ru" : "en");
        SCOPED_TRACE(prefix.toStdString());
        app().translatorMngr()->setLanguage(language);

        click(item(QStringLiteral("logoutButton")));
        QQuickWindow* logout = nullptr;
        ASSERT_TRUE(settle([&] { return (logout = loaded("logoutLoader")) && logout->isExposed(); }));
        ASSERT_TRUE(shown(logout));
        expectWhole(logout, {QStringLiteral("questionText"), QStringLiteral("acceptButton"),
                             QStringLiteral("rejectButton")});
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("logout-question")));
        clickIn(logout, QStringLiteral("rejectButton"));
        EXPECT_TRUE(settle([&] { return !logout->isVisible(); }));
        EXPECT_NE(mainWindow(), nullptr) << "still signed in";

        // A message over the main window, closed by its button.
        app().showMessage(QStringLiteral("Заголовок сообщения"), QStringLiteral("Текст сообщения"));
        QQuickItem* close = nullptr;
        ASSERT_TRUE(settle([&] { return (close = item(QStringLiteral("messageOkButton"))) && close->isVisible(); }));
        ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == window(); }));
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("message")));
        clickIn(window(), QStringLiteral("messageOkButton"));
        EXPECT_TRUE(settle([&] { return item(QStringLiteral("messageOkButton")) == nullptr; }));

        // The further settings over the settings; a check box answers the mouse.
        QQuickWindow* settings = openSettingsByMenu();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(shown(settings));
        QQuickWindow* other = openOtherSettings(settings);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(shown(other));
        const QStringList boxes{QStringLiteral("highDpiBox"), QStringLiteral("openGLESBox"),
                                QStringLiteral("debugLogsBox")};
        expectWhole(other, boxes);
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("further-settings")));
        const bool debugLogs = app().settings()->debugLogsEnabled();
        clickIn(other, QStringLiteral("debugLogsBox"));
        EXPECT_EQ(app().settings()->debugLogsEnabled(), !debugLogs);
        clickIn(other, QStringLiteral("debugLogsBox"));
        EXPECT_EQ(app().settings()->debugLogsEnabled(), debugLogs);
        QTest::keyClick(other, Qt::Key_Escape);
        EXPECT_TRUE(settle([&] { return !other->isVisible(); }));
        EXPECT_TRUE(settings->isVisible());
        QObject* settingsLoader = object(QStringLiteral("settingsLoader"));
        ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == settings; }));
        QTest::keyClick(settings, Qt::Key_Escape);
        EXPECT_TRUE(settle([&] { return settingsLoader->property("item").value<QObject*>() == nullptr; }));
    }
}

// The input dialog on its own over the main window: its size, then an answer
// typed and accepted with the mouse.
TEST_F(WindowManagerTest, TheInputDialogTakesItsSizeAndAcceptsWithTheMouse)
{
    ASSERT_TRUE(openSignedIn());
    QQmlComponent component(&qml().engine(), QUrl(QStringLiteral("qrc:/dialog/InputTextDialog.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* input = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_NE(input, nullptr) << component.errorString().toStdString();
    input->setTransientParent(window());
    for (const L language : {L::Russian, L::English}) {
        const QString prefix = QStringLiteral("wm-%1-").arg(language == L::Russian ? "ru" : "en");
        SCOPED_TRACE(prefix.toStdString());
        app().translatorMngr()->setLanguage(language);
        input->setProperty("message", QCoreApplication::translate("FavoritesPageItemMenu", "Введите новое название:"));
        input->setProperty("text", QString());
        QSignalSpy accepted(input, SIGNAL(accepted()));
        QMetaObject::invokeMethod(input, "open");
        ASSERT_TRUE(shown(input));
        expectWhole(input, {QStringLiteral("inputMessage"), QStringLiteral("inputField"),
                            QStringLiteral("acceptButton"), QStringLiteral("rejectButton")});
        for (const char letter : {'S', 'h', 'e', 'l', 'f'})
            QTest::keyClick(input, letter);
        EXPECT_TRUE(screenshotOfScreen(prefix + QStringLiteral("input")));
        clickIn(input, QStringLiteral("acceptButton"));
        EXPECT_TRUE(settle([&] { return accepted.count() == 1 && !input->isVisible(); }));
        EXPECT_EQ(input->property("text").toString(), QStringLiteral("Shelf"));
    }
}

// The debug window's button brings it in front of the main window when it
// lies behind it.
TEST_F(WindowManagerTest, TheDebugButtonBringsItsWindowToTheFront)
{
    ASSERT_TRUE(openSignedIn());
    QObject* loader = object(QStringLiteral("debugLoader"));
    ASSERT_NE(loader, nullptr);
    auto* debug = qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>());
    ASSERT_NE(debug, nullptr);
    const auto above = [&] {
        const QList<quint32> order = m_x.stacking();
        // The stacking lists the frames' clients: the windows themselves.
        return order.indexOf(quint32(debug->winId())) > order.indexOf(quint32(window()->winId()));
    };
    click(item(QStringLiteral("debugButton")));
    ASSERT_TRUE(settle([&] { return debug->isExposed() && above(); }));
    // Sent behind, as a click on the main window would; the window manager
    // may keep the keys where they are.
    debug->lower();
    ASSERT_TRUE(settle([&] { return !above(); })) << "the main window in front";
    click(item(QStringLiteral("debugButton")));
    EXPECT_TRUE(settle([&] { return above(); })) << "the debug window in front again";
    EXPECT_TRUE(screenshotOfScreen(QStringLiteral("wm-debug-window")));
    debug->close();
}

} // namespace
