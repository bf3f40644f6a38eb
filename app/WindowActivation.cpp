#include "app/WindowActivation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

namespace {

// The windows that had the keys, remembered to hand them back.
constexpr int kHistory = 8;

// Whether `ancestor` is `window`'s transient parent, or that one's, and so on.
bool shownOver(const QWindow* window, const QWindow* ancestor)
{
    for (const QWindow* parent = window ? window->transientParent() : nullptr; parent;
         parent = parent->transientParent()) {
        if (parent == ancestor)
            return true;
    }
    return false;
}

void bringToFront(QWindow* window)
{
    window->raise();
    window->requestActivate();
}

} // namespace

WindowActivation::WindowActivation(QObject* parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WindowActivation::focusWindowChanged);
    qGuiApp->installEventFilter(this);
}

bool WindowActivation::blocks(const QWindow* modal, const QWindow* window)
{
    if (!modal || !window || modal == window || !modal->isVisible() || shownOver(window, modal))
        return false;
    switch (modal->modality()) {
    case Qt::ApplicationModal:
        return true;
    case Qt::WindowModal:
        return shownOver(modal, window);
    default:
        return false;
    }
}

bool WindowActivation::eventFilter(QObject* watched, QEvent* event)
{
    // The event's type first: an application filter also sees the events of
    // objects still being built or torn down (a child added to them), which
    // must not be touched.
    if (event->type() != QEvent::Hide && event->type() != QEvent::Expose && event->type() != QEvent::Enter)
        return false;
    if (!watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    if (event->type() == QEvent::Enter)
        return forgetClosedWindowUnderPointer(window);
    if (event->type() == QEvent::Expose && !window->handle() && qobject_cast<QQuickWindow*>(window)) {
        // An exposure the window system reported before the window closed:
        // the scene graph would make the closed window's native window
        // again, hidden, and keep it until the window is deleted.
        qDebug("WindowActivation: a closed window's exposure is dropped");
        return true;
    }
    if (event->type() == QEvent::Hide) {
        // Looked at once the windows closing together (a file dialog and
        // its question) are all gone.
        if (!m_lookPending)
            QMetaObject::invokeMethod(this, &WindowActivation::windowsHidden, Qt::QueuedConnection);
        m_lookPending = true;
        m_hidden = window;
        // Dialogs and windows ask for the keys as they show (a modal one
        // always); tooltips and popups never do.
        const Qt::WindowType type = window->type();
        if (window != QGuiApplication::focusWindow() && (type == Qt::Window || type == Qt::Dialog))
            m_unfocusedHidden = true;
    } else if (event->type() == QEvent::Expose && window->isExposed()) {
        QWindow* modal = QGuiApplication::modalWindow();
        if (window == modal) {
            // A modal window that shows takes the keys from the window it blocks.
            if (blocks(modal, QGuiApplication::focusWindow()))
                modal->requestActivate();
        } else if (blocks(modal, window)) {
            // A blocked window that comes to light was raised over its modal
            // window (a click a window manager answered by raising it): the
            // modal window goes back on top, and takes the keys.
            qDebug("WindowActivation: the modal window goes back on top");
            modal->raise();
            if (QGuiApplication::focusWindow())
                modal->requestActivate();
        }
    }
    return false;
}

bool WindowActivation::forgetClosedWindowUnderPointer(QWindow* window)
{
    // Only the interface's windows: a widget's window is its widget's to make.
    if (window->handle() || !qobject_cast<QQuickWindow*>(window))
        return false;
    // Qt took the window for the one under the pointer before this event
    // and forgets it only when its native window goes, which has already
    // gone: a native window made and taken away again makes Qt forget it.
    // The entry is stale; nothing under the pointer needs it.
    qDebug("WindowActivation: the pointer's entry reached a closed window");
    window->create();
    window->destroy();
    return true;
}

void WindowActivation::focusWindowChanged(QWindow* focus)
{
    if (!focus) {
        // The keys left with a window that is gone or hidden: its focus
        // arrived only after it closed (the look at its closing found
        // another window still holding them), and they went nowhere. Keys
        // that left a window still shown went to another program: they stay
        // there.
        const QPointer<QWindow> last = m_history.isEmpty() ? QPointer<QWindow>() : m_history.last();
        if (!last || !last->isVisible()) {
            if (!m_lookPending) {
                QMetaObject::invokeMethod(this, &WindowActivation::windowsHidden, Qt::QueuedConnection);
                m_hidden = last;
            }
            m_lookPending = true;
        }
        return;
    }
    m_history.removeAll(QPointer<QWindow>(focus));
    m_history.removeAll(QPointer<QWindow>());
    m_history.append(focus);
    if (m_history.size() > kHistory)
        m_history.removeFirst();
    QWindow* modal = QGuiApplication::modalWindow();
    if (blocks(modal, focus)) {
        qDebug("WindowActivation: the modal window takes the keys back");
        bringToFront(modal);
    }
}

void WindowActivation::windowsHidden()
{
    const QPointer<QWindow> hidden = m_hidden;
    const bool unfocusedHidden = m_unfocusedHidden;
    m_hidden = nullptr;
    m_lookPending = false;
    m_unfocusedHidden = false;
    // The keys went with a window that closed: without a window manager no
    // other window becomes active, and they would reach no window. The
    // nearest transient parent still shown, else the window that had them
    // last, takes them back (or the modal window that blocks it).
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus->isVisible()) {
        // A window that closed before its activation reached it can still
        // take the keys from the window system after this, and, deleted
        // before Qt heard of it, leave them with no window and no word to
        // Qt of where they went. Asked for again now, they come back here:
        // the window system answers requests in order.
        if (unfocusedHidden)
            focus->requestActivate();
        return;
    }
    QWindow* next = hidden ? hidden->transientParent() : nullptr;
    while (next && !next->isVisible())
        next = next->transientParent();
    for (auto it = m_history.crbegin(); !next && it != m_history.crend(); ++it) {
        if (*it && (*it)->isVisible())
            next = *it;
    }
    if (!next)
        return;
    QWindow* modal = QGuiApplication::modalWindow();
    bringToFront(blocks(modal, next) ? modal : next);
}
