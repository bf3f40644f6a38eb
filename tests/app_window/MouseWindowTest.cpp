// The window Qt takes for the one under the pointer. Qt keeps it as a plain
// pointer, forgotten when the window's native window goes; a pointer's entry
// that the X server reported before a window closed reaches Qt after it
// closed, and Qt would keep the closed window, and after its deletion read
// it when the next modal window shows (a crash the settings dialog's tests
// met on a busy machine). An exposure reported before the close likewise
// made the closed window's native window again.
#include "tests/support/WindowTest.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tarnolix::test;

namespace {

using XReply = std::unique_ptr<void, decltype(&std::free)>;

// Closes `window` when the X server hands over a client message of `type`
// addressed to it, in the same pass in which Qt takes in the X server's
// earlier events.
class CloseOnMessage : public QAbstractNativeEventFilter
{
public:
    CloseOnMessage(QWindow* window, xcb_atom_t type)
        : m_window(window)
        , m_type(type)
    {
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->type != m_type)
            return false;
        // What the close met, for a failure to tell a refused close (a
        // modal window blocking this one) from Qt keeping a closed window.
        if (QWindow* modal = QGuiApplication::modalWindow())
            blockedBy = modal->metaObject()->className() + QStringLiteral(" ") + modal->objectName();
        accepted = m_window->close();
        closed = true;
        return true;
    }
    bool closed = false;
    bool accepted = false;
    QString blockedBy;

private:
    QWindow* m_window;
    xcb_atom_t m_type;
};

class LeaveCounter : public QObject
{
public:
    int leaves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Leave)
            ++leaves;
        return false;
    }
};

class MouseWindowTest : public WindowTest
{
};

// The X server reports the pointer entering a window, and the window closes
// before Qt has taken that report in. A modal window shown next finds no
// closed window under the pointer: Qt would send that window a Leave (and,
// had it been deleted meanwhile, read freed memory).
TEST_F(MouseWindowTest, AWindowClosedBeforeThePointersEntryReachedQtIsNotTakenForTheWindowUnderIt)
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(x, &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const char name[] = "TARNOLIX_TEST_CLOSE";
    XReply atom(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr), &std::free);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t type = static_cast<xcb_intern_atom_reply_t*>(atom.get())->atom;
    auto roundTrip = [x] { std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); };

    // The pointer away from the window while it comes.
    xcb_warp_pointer(x, XCB_NONE, root, 0, 0, 0, 0, 5, 5);
    roundTrip();
    QQuickWindow closing;
    closing.setGeometry(300, 300, 200, 150);
    closing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&closing));
    settle([] { return true; }, 0);

    LeaveCounter counter;
    closing.installEventFilter(&counter);
    CloseOnMessage closer(&closing, type);
    QCoreApplication::instance()->installNativeEventFilter(&closer);
    // The pointer's entry, then the message that closes the window: the X
    // server sends both at once, so Qt takes them in one pass.
    xcb_warp_pointer(x, XCB_NONE, root, 0, 0, 0, 0, 400, 375);
    // And an exposure that Qt queues before the close, as the X server's
    // own can be: delivered after it, the scene graph made the closed
    // window's native window again.
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = static_cast<xcb_window_t>(closing.winId());
    expose.width = 200;
    expose.height = 150;
    xcb_send_event(x, 0, expose.window, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&expose));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(closing.winId());
    message.type = type;
    xcb_send_event(x, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    roundTrip();
    const bool closedByMessage = settle([&] { return closer.closed; }, 20000);
    QCoreApplication::instance()->removeNativeEventFilter(&closer);
    ASSERT_TRUE(closedByMessage);
    ASSERT_TRUE(closer.accepted) << "the close was refused; modal window: " << closer.blockedBy.toStdString();
    settle([] { return true; }, 0);
    ASSERT_EQ(closing.handle(), nullptr) << "the window came back after its close";

    QQuickWindow modal;
    modal.setModality(Qt::ApplicationModal);
    modal.setGeometry(700, 100, 200, 150);
    modal.show();
    EXPECT_EQ(counter.leaves, 0) << "Qt took the closed window for the one under the pointer";
    modal.close();
}

} // namespace
