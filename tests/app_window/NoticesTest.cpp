// The reader's notices: native message dialogs one at a time in arrival
// order, message popups likewise, and the two kinds side by side.
#include "tests/support/WindowTest.h"
#include "tests/support/LocalHttpServer.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSValue>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace tarnolix::test;

namespace {

// The X server's stacking order and input focus, changed as a window manager
// changes them when the reader clicks a window.
class X11Stack
{
public:
    X11Stack()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~X11Stack()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    X11Stack(const X11Stack&) = delete;
    X11Stack& operator=(const X11Stack&) = delete;

    bool isOpen() const { return m_connection != nullptr; }
    // Raises the window and gives it the input focus; returns once the server has done both.
    void activate(WId window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, xcb_window_t(window), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window), XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // The window that has the input focus, as the server has it.
    xcb_window_t focus()
    {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = reply ? reply->focus : XCB_NONE;
        free(reply);
        return window;
    }
    // Whether `upper` lies above `lower` among the top-level windows.
    bool above(WId upper, WId lower)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        int upperAt = -1;
        int lowerAt = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == xcb_window_t(upper))
                upperAt = i;
            if (children[i] == xcb_window_t(lower))
                lowerAt = i;
        }
        free(tree);
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt; // bottom first
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

class NoticesTest : public WindowTest
{
protected:
    // The one visible message box's text; empty when none or several show.
    static QString shownNotice()
    {
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        return boxes.size() == 1 ? boxes.constFirst()->text() : QString();
    }
    QObject* popup() const { return object(QStringLiteral("messagePopup")); }
    static bool opened(QObject* popup) { return popup && popup->property("opened").toBool(); }
};

TEST_F(NoticesTest, ErrorsShowOneNativeDialogAtATimeInTurn)
{
    ASSERT_TRUE(openRoot());
    app().showError(QStringLiteral("первая"));
    app().showWarning(QStringLiteral("вторая"));
    app().showInformation(QStringLiteral("третья"));
    const auto queued = [this] {
        const QVariant queue = window()->property("noticeQueue");
        return queue.userType() == qMetaTypeId<QJSValue>() ? queue.value<QJSValue>().property("length").toInt()
                                                           : queue.toList().size();
    };
    int waiting = 2;
    for (const QString& expected : {QStringLiteral("первая"), QStringLiteral("вторая"), QStringLiteral("третья")}) {
        ASSERT_TRUE(settle([&] { return !visibleMessageBoxes().isEmpty(); }));
        // The others wait in the window's queue until this one is answered.
        EXPECT_EQ(queued(), waiting--);
        ASSERT_EQ(visibleMessageBoxes().size(), 1);
        EXPECT_EQ(shownNotice(), expected);
        clickOk(visibleMessageBoxes().constFirst());
    }
    EXPECT_TRUE(settle([this] { return visibleMessageBoxes().isEmpty() && !window()->property("noticeShown").toBool(); }));

    // The queue is free again: the next notice shows at once.
    app().showError(QStringLiteral("четвёртая"));
    ASSERT_TRUE(settle([&] { return shownNotice() == QStringLiteral("четвёртая"); }));
}

TEST_F(NoticesTest, AnErrorAndAMessageShowADialogAndAPopupAtOnce)
{
    ASSERT_TRUE(openRoot());
    app().showError(QStringLiteral("Ошибка сети"));
    app().showMessage(QStringLiteral("Заголовок"), QStringLiteral("Первое сообщение"));
    app().showMessage(QStringLiteral("Второе"), QStringLiteral("Второе сообщение"));
    ASSERT_TRUE(settle([&] { return !visibleMessageBoxes().isEmpty() && opened(popup()); }));
    EXPECT_EQ(shownNotice(), QStringLiteral("Ошибка сети"));
    QObject* first = popup();
    EXPECT_EQ(first->property("title").toString(), QStringLiteral("Заголовок"));
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("Первое сообщение"));
    clickOk(visibleMessageBoxes().constFirst());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-message-popup")).isEmpty());

    // Messages also wait their turn; the popup's button closes it.
    click(itemIn(first, QStringLiteral("messageOkButton")));
    ASSERT_TRUE(settle([&] {
        QObject* next = popup();
        return next && next != first && opened(next);
    }));
    EXPECT_EQ(popup()->property("text").toString(), QStringLiteral("Второе сообщение"));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return popup() == nullptr; }));
    EXPECT_FALSE(window()->property("messageShown").toBool());
}

// A notice whose parent window goes away unanswered does not hold up the next.
TEST_F(NoticesTest, ANoticeGoneWithItsParentWindowDoesNotBlockTheNext)
{
    ASSERT_TRUE(openRoot());
    auto other = std::make_unique<QmlWindow>();
    ASSERT_TRUE(other->loadData("import QtQuick.Window 2.15\nWindow { width: 200; height: 100 }"));
    ASSERT_TRUE(other->show());
    ASSERT_TRUE(QTest::qWaitForWindowActive(other->window()));
    ASSERT_EQ(app().getParentWindowForPopup(), other->window());
    app().showError(QStringLiteral("осиротевшая"));
    ASSERT_TRUE(settle([] { return shownNotice() == QStringLiteral("осиротевшая"); }));
    other.reset();
    ASSERT_TRUE(settle([] { return visibleMessageBoxes().isEmpty(); }));
    app().showError(QStringLiteral("следующая"));
    EXPECT_TRUE(settle([] { return shownNotice() == QStringLiteral("следующая"); }));
}

// A notice blocks the window it was shown over and stays in front of it: the
// window raised and activated under it (a click the window manager answers)
// hands the activation straight back to the notice, which comes up again.
TEST_F(NoticesTest, ANoticeStaysInFrontOfTheWindowItBlocks)
{
    ASSERT_TRUE(openRoot());
    app().showError(QStringLiteral("Ошибка в синтаксисе запроса"));
    ASSERT_TRUE(settle([] { return !shownNotice().isEmpty(); }));
    QWindow* box = visibleMessageBoxes().constFirst()->windowHandle();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->transientParent(), window());
    EXPECT_NE(box->modality(), Qt::NonModal);
    ASSERT_TRUE(settle([&] { return QGuiApplication::modalWindow() == box; }));

    X11Stack x11;
    ASSERT_TRUE(x11.isOpen());
    x11.activate(window()->winId());
    EXPECT_TRUE(settle([&] {
        return QGuiApplication::focusWindow() == box && x11.above(box->winId(), window()->winId());
    })) << "active: " << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->objectName()) : "none");
    clickOk(visibleMessageBoxes().constFirst());
    // Answered: the window takes the keys again.
    EXPECT_TRUE(settle([&] { return QGuiApplication::focusWindow() == window(); }));
}

// A window closed while its activation was still on its way takes the keys
// once it is hidden, and loses them to no window: they come back to the
// window it was shown over.
TEST_F(NoticesTest, KeysThatReachAClosedWindowComeBack)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == window(); }));
    QWindow dialog;
    dialog.setTransientParent(window());
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(settle([&] { return dialog.isExposed(); }));
    QSignalSpy focusChanges(qGuiApp, &QGuiApplication::focusWindowChanged);
    dialog.requestActivate();
    dialog.hide();
    // Away from the window, then back.
    EXPECT_TRUE(settle([&] { return !focusChanges.isEmpty() && QGuiApplication::focusWindow() == window(); }))
        << "active: " << (QGuiApplication::focusWindow() ? "another window" : "none");
}

// The same window deleted as it closes (a message box once answered): the
// keys reach it after Qt has forgotten it, and leave it for no window when it
// goes, without a word to Qt. They come back all the same.
TEST_F(NoticesTest, KeysThatReachADeletedWindowComeBack)
{
    X11Stack server;
    ASSERT_TRUE(server.isOpen());
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == window(); }));
    auto dialog = std::make_unique<QWindow>();
    dialog->setTransientParent(window());
    dialog->resize(200, 100);
    dialog->show();
    ASSERT_TRUE(settle([&] { return dialog->isExposed(); }));
    const auto dialogId = xcb_window_t(dialog->winId());
    // Waited for at the server, not by turning the event loop: Qt must not
    // hear of the dialog's focus before the dialog is gone.
    dialog->requestActivate();
    QElapsedTimer waited;
    waited.start();
    while (server.focus() != dialogId && waited.elapsed() < 5000)
        QThread::msleep(5);
    ASSERT_EQ(server.focus(), dialogId);
    dialog->hide();
    dialog.reset();
    const auto windowId = xcb_window_t(window()->winId());
    EXPECT_TRUE(settle([&] { return server.focus() == windowId && QGuiApplication::focusWindow() == window(); }))
        << "the server's focus: " << server.focus() << ", the window " << windowId << "; active in Qt: "
        << (QGuiApplication::focusWindow() ? "a window" : "none");
}

// "Копировать" copies the selection, or without one the whole message as plain text.
// A message is shown as plain text, markup and all: the copy is what is shown.
TEST_F(NoticesTest, CopyTakesTheSelectionOrTheWholeMessageAsPlainText)
{
    ASSERT_TRUE(openRoot());
    app().showMessage(QStringLiteral("Копия"), QStringLiteral("Жирный и <b>обычный</b> текст"));
    ASSERT_TRUE(settle([&] { return opened(popup()); }));
    QQuickItem* text = itemIn(popup(), QStringLiteral("messageText"));
    ASSERT_NE(text, nullptr);

    const auto copyByMenu = [&] {
        QGuiApplication::clipboard()->clear();
        click(text, Qt::RightButton);
        // The menu's items outlive its closing: wait for this opening.
        QObject* menu = nullptr;
        QQuickItem* copy = nullptr;
        ASSERT_TRUE(settle([&] {
            menu = popup() ? popup()->findChild<QObject*>(QStringLiteral("messageContextMenu")) : nullptr;
            copy = itemIn(popup(), QStringLiteral("copyItem"));
            return menu && menu->property("opened").toBool() && copy && copy->window() && copy->height() > 0;
        }));
        ASSERT_TRUE(copy->isEnabled());
        click(copy);
        ASSERT_TRUE(settle([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
        // A menu still fading out does not open again.
        ASSERT_TRUE(settle([&] { return !menu->property("visible").toBool(); }));
    };
    copyByMenu();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Жирный и <b>обычный</b> текст"));

    // A double click selects the first word.
    const QPointF first = text->mapToScene(QPointF(20, text->height() / 2));
    QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, first.toPoint());
    ASSERT_EQ(text->property("selectedText").toString(), QStringLiteral("Жирный"));
    copyByMenu();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Жирный"));
}

// A note from the library or the server names a picture elsewhere: the
// popup shows the markup as text and fetches nothing.
TEST_F(NoticesTest, AMessageShowsItsMarkupAsTextAndFetchesNothing)
{
    LocalHttpServer site;
    ASSERT_TRUE(site.listening());
    ASSERT_TRUE(openRoot());
    const QString note = QStringLiteral("<img src=\"%1/note.png\"><b>Заметка</b>").arg(site.origin());
    app().showMessage(QStringLiteral("<img src=\"%1/title.png\">").arg(site.origin()), note);
    ASSERT_TRUE(settle([&] { return opened(popup()); }));
    QQuickItem* text = itemIn(popup(), QStringLiteral("messageText"));
    ASSERT_NE(text, nullptr);
    pause(500);
    EXPECT_EQ(text->property("length").toInt(), note.size()) << "every character of the markup is shown";
    EXPECT_EQ(site.requests(), QStringList());
    screenshotOf(window(), QStringLiteral("notice-markup-as-text"));
}

} // namespace
