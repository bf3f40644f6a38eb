#pragma once
// Keeps the window the reader can answer in front, whatever the window
// manager (or the lack of one) does: a window that a modal dialog blocks
// hands its activation on to that dialog and raises it, so the reader never
// faces a window that ignores every input while the dialog it waits on lies
// behind it; and a dialog that closes hands the activation back to the
// window it was shown over, where Escape and the keys then work again. It
// also keeps what the window system reported of a window before it closed
// from reaching it after: Qt would take it for the window under the pointer,
// or make its native window again.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

class WindowActivation : public QObject
{
    Q_OBJECT

public:
    explicit WindowActivation(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether `modal` blocks `window`: an application-modal window blocks
    // every window but itself and the windows shown over it; a window-modal
    // one blocks the windows it was shown over.
    static bool blocks(const QWindow* modal, const QWindow* window);

private:
    // An entry of the pointer that the window system reported before the
    // window closed reaches it after: Qt would keep the closed window as the
    // one under the pointer, past its deletion (the next modal window to
    // show reads it).
    bool forgetClosedWindowUnderPointer(QWindow* window);
    void focusWindowChanged(QWindow* focus);
    void windowsHidden();

    // The last window hidden (gone when it was deleted meanwhile), while a
    // look at the keys is pending.
    QPointer<QWindow> m_hidden;
    bool m_lookPending = false;
    // Whether a window that did not have the keys was among those hidden
    // since the last look: its activation may still be on its way.
    bool m_unfocusedHidden = false;
    // The windows that had the keys, the latest last.
    QList<QPointer<QWindow>> m_history;
};
