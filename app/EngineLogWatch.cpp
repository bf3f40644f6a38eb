#include "app/EngineLogWatch.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The engine's lines before it leaves GL for good (its GPU thread ends on
// them and the next GPU mode is software compositing).
struct EngineLogMarker
{
    const char* text;
    char code;
    const char* failure;
};
constexpr EngineLogMarker kEngineLogMarkers[] = {
    {"Exiting GPU process due to errors during initialization", 'I', "initialization"},
    {"Exiting GPU process because some drivers can't recover from errors", 'D', "driver"},
};

// Longer lines are matched on their first kEngineLogLineCap bytes.
constexpr std::size_t kEngineLogLineCap = 4096;

char engineLogMarkerCode(const char* line, std::size_t length)
{
    for (const EngineLogMarker& marker : kEngineLogMarkers) {
        if (memmem(line, length, marker.text, std::strlen(marker.text)))
            return marker.code;
    }
    return 0;
}

void relayWriteAll(int fd, const char* data, std::size_t length, bool& open)
{
    while (open && length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            open = false; // the reader of standard error went away: drain only
            return;
        }
        data += written;
        length -= std::size_t(written);
    }
}

// The relay, in the forked child: async-signal-safe calls and static
// buffers only (the parent has other threads).
[[noreturn]] void relayEngineLog(int input, int notices)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    static char buffer[65536];
    static char line[kEngineLogLineCap];
    std::size_t lineLength = 0;
    bool outputOpen = true;
    bool noticesOpen = true;
    for (;;) {
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        relayWriteAll(STDERR_FILENO, buffer, std::size_t(got), outputOpen);
        for (ssize_t i = 0; i < got; ++i) {
            const bool end = buffer[i] == '\n';
            if (!end && lineLength < kEngineLogLineCap)
                line[lineLength++] = buffer[i];
            if (end) {
                if (const char code = engineLogMarkerCode(line, lineLength))
                    relayWriteAll(notices, &code, 1, noticesOpen);
                lineLength = 0;
            }
        }
    }
    _exit(0);
}

} // namespace

QByteArray engineGpuFailure(const QByteArray& line)
{
    const char code = engineLogMarkerCode(line.constData(), std::size_t(line.size()));
    for (const EngineLogMarker& marker : kEngineLogMarkers) {
        if (marker.code == code)
            return QByteArray(marker.failure);
    }
    return {};
}

EngineLogWatch::EngineLogWatch(QObject* parent)
    : QObject(parent)
{
}

EngineLogWatch::~EngineLogWatch()
{
    if (m_savedError >= 0) {
        // Its last writer gone, the relay reads the end and leaves.
        ::dup2(m_savedError, STDERR_FILENO);
        ::close(m_savedError);
    }
    if (m_notices >= 0)
        ::close(m_notices);
}

bool EngineLogWatch::start()
{
    if (m_notices >= 0)
        return true;
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0)
        return false;
    int data[2];
    int notices[2];
    if (::pipe2(data, O_CLOEXEC) != 0) {
        ::close(saved);
        return false;
    }
    if (::pipe2(notices, O_CLOEXEC) != 0) {
        ::close(saved);
        ::close(data[0]);
        ::close(data[1]);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(saved);
        ::close(data[1]);
        ::close(notices[0]);
        relayEngineLog(data[0], notices[1]);
    }
    ::close(data[0]);
    ::close(notices[1]);
    if (child < 0 || ::dup2(data[1], STDERR_FILENO) < 0) {
        ::close(saved);
        ::close(data[1]);
        ::close(notices[0]);
        if (child > 0)
            ::kill(child, SIGKILL);
        return false;
    }
    // dup2 clears close-on-exec on standard error: a program the engine or
    // the crash report starts writes through the relay too.
    ::close(data[1]);
    m_notices = notices[0];
    m_savedError = saved;
    return true;
}

void EngineLogWatch::listen()
{
    if (m_notices < 0 || m_notifier)
        return;
    ::close(m_savedError);
    m_savedError = -1;
    m_notifier = new QSocketNotifier(m_notices, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EngineLogWatch::readNotice);
}

void EngineLogWatch::readNotice()
{
    char codes[64];
    const ssize_t got = ::read(m_notices, codes, sizeof codes);
    if (got <= 0) {
        // The relay has gone: nothing more to hear.
        m_notifier->setEnabled(false);
        return;
    }
    for (ssize_t i = 0; i < got; ++i) {
        for (const EngineLogMarker& marker : kEngineLogMarkers) {
            if (marker.code != codes[i])
                continue;
            if (!m_told) {
                m_told = true;
                qWarning("The web engine's GPU failed (%s): it composites in software from now on", marker.failure);
            }
            emit gpuFailed(QByteArray(marker.failure));
        }
    }
}
