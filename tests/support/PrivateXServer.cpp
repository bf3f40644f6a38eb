/*
 * Starts an X server and a window manager as child processes and stops them when their objects
 * end. PrivateXServer learns its display number through a pipe and puts it in DISPLAY, which
 * PrivateWindowManager then uses to connect, so the server has to come first. Each constructor
 * returns early on failure, and a positive m_pid tells the destructor that there is a child to end
 * and reap.
 */
#include "tests/support/PrivateXServer.h"

#include <QtGlobal>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolix::test {

PrivateXServer::PrivateXServer(const QByteArray& screen)
{
    int pipeFds[2];
    // Close-on-exec keeps both original ends out of Xvfb. dup2 clears that flag on its copy, but
    // does nothing when the descriptor is already 3, which is why the child handles that case
    // apart.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        // The write end as fd 3 (not closed on exec) for -displayfd.
        if (pipeFds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pipeFds[1], 3);
        const char* const argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.constData(),
                                    "-nolisten", "tcp", nullptr};
        ::execvp("Xvfb", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (m_pid < 0) {
        ::close(pipeFds[0]);
        return;
    }
    QByteArray number;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    // The 30 seconds apply to each wait for data, not to the whole loop.
    while (::poll(&waiting, 1, 30000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
        // The parent has closed its write end, so a read of 0 means the child's end is gone too,
        // as when Xvfb exits or cannot be started.
        if (got <= 0)
            break;
        number.append(buffer, int(got));
        // The newline marks the number as complete, since it may come in pieces: "9" and then
        // "9\n" give ":99".
        if (number.endsWith('\n'))
            break;
    }
    ::close(pipeFds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not report its display\n");
        // m_pid stays set, so the destructor still ends the child although running() is false.
        return;
    }
    m_display = ':' + number;
    qputenv("DISPLAY", m_display);
}

PrivateXServer::~PrivateXServer()
{
    // kill() with -1 or 0 would signal whole sets of processes instead of one child.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

namespace {

// Whether the window manager has named its check window on the root window.
bool windowManagerReady(xcb_connection_t* x, xcb_window_t root, xcb_atom_t check)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    // A missing property still brings a reply, but with another type. One 32-bit unit was asked
    // for, so a window id is exactly 4 bytes.
    return reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply.get()) == 4;
}

} // namespace

PrivateWindowManager::PrivateWindowManager(const QByteArray& program)
{
    // A null name makes xcb read DISPLAY. The connection serves only the checks here and closes
    // when the constructor returns.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    xcb_connection_t* x = connection.get();
    if (xcb_connection_has_error(x)) {
        m_error = "no X server at DISPLAY=" + qgetenv("DISPLAY");
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 0 creates the atom if it is new, so the id is valid for polling before a window manager
    // has used it.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr), &std::free);
    if (!atom) {
        m_error = "the X server did not answer";
        return;
    }
    // Tested before the fork, because a check window already present would make the new program
    // look ready at once.
    if (windowManagerReady(x, root, atom->atom)) {
        m_error = "another window manager already runs on " + qgetenv("DISPLAY");
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        const char* const argv[] = {program.constData(), nullptr};
        ::execvp(program.constData(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    if (m_pid < 0) {
        m_error = "cannot fork";
        return;
    }
    // Polled: the window manager sends nothing when it is ready.
    for (int waited = 0; waited < 30000; waited += 20) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has reaped the child, so its number may be reused; -1 keeps the destructor
            // from signalling it.
            m_pid = -1;
            // The child exits with 127 when execvp fails.
            m_error = WIFEXITED(status) && WEXITSTATUS(status) == 127
                          ? program + " is not installed (Debian's package " + program + ")"
                          : program + " ended before it took the screen";
            return;
        }
        if (windowManagerReady(x, root, atom->atom)) {
            m_ready = true;
            return;
        }
        ::usleep(20 * 1000);
    }
    m_error = program + " did not take the screen within 30 s";
}

PrivateWindowManager::~PrivateWindowManager()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

} // namespace tarnolix::test
