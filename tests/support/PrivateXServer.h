#pragma once
// An Xvfb server of the test executable's own, for tests that need a screen
// of a given size (TARNOLIX_TEST_SCREEN, e.g. "1280x720x24"): started before
// the application connects to a display, DISPLAY pointed at it, stopped with
// this object. Xvfb reports its display number once it accepts clients
// (-displayfd), so no number is guessed and no start is waited for by time.

#include <QByteArray>

#include <sys/types.h>

namespace tarnolix::test {

class PrivateXServer
{
public:
    // Starts Xvfb with one screen of `screen`; running() tells whether it came up.
    explicit PrivateXServer(const QByteArray& screen);
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return m_pid > 0 && !m_display.isEmpty(); }
    // ":<number>", also set as DISPLAY.
    QByteArray display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

// A window manager on $DISPLAY (TARNOLIX_TEST_WINDOW_MANAGER, e.g.
// "openbox"), so that windows are framed, placed and sized by it as on a
// reader's desktop: started after the X server, ready once it has taken the
// screen (it names its check window on the root window,
// _NET_SUPPORTING_WM_CHECK), stopped with this object. A program that is not
// installed, exits or never takes the screen leaves it not running, with the
// reason in error().
class PrivateWindowManager
{
public:
    explicit PrivateWindowManager(const QByteArray& program);
    ~PrivateWindowManager();

    PrivateWindowManager(const PrivateWindowManager&) = delete;
    PrivateWindowManager& operator=(const PrivateWindowManager&) = delete;

    bool running() const { return m_ready; }
    QByteArray error() const { return m_error; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
    QByteArray m_error;
};

} // namespace tarnolix::test
