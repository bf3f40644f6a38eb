#include "tests/support/PrivateXServer.h"

#include <QtGlobal>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolix::test {

PrivateXServer::PrivateXServer(const QByteArray& screen)
{
    int pipeFds[2];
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
    while (::poll(&waiting, 1, 30000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        number.append(buffer, int(got));
        if (number.endsWith('\n'))
            break;
    }
    ::close(pipeFds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not report its display\n");
        return;
    }
    m_display = ':' + number;
    qputenv("DISPLAY", m_display);
}

PrivateXServer::~PrivateXServer()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

} // namespace tarnolix::test
