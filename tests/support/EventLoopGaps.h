#pragma once
// How long the calling thread's event loop went without running a timer
// that asks to run every 10 ms, while this object lives: the longest a
// window would have kept a reader's input waiting.
//
// Two figures: the wall time between two runs of the timer less the time
// the thread, and the X server it waits on for every frame it shows, stood
// ready while the machine gave its cores to others, so that it is the
// thread's work and its waits on locks, files or other threads (a loaded
// machine stretches the wall time by itself: an idle loop here has missed
// its timer by a third of a second at a load of 30 on 8 cores, and a window
// thread waited 1.6 s for the X server's answers at a load of 45); and the time the thread spent working between them (its CPU
// time), which only the work done on the thread makes long. Tests check
// both against bounds the program keeps by design; neither is a measure of
// speed. While the loop is late, a watcher looks at what the thread is
// doing (its state, the kernel function it sleeps in, its system call), so
// that a failed bound says whether it waited on a lock, the disk or a core.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace tarnolix::test {

class EventLoopGaps : public QObject
{
public:
    explicit EventLoopGaps(int intervalMs = 10)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_lastCpuMs = threadCpuMs();
        m_displayStats = displayServerStats();
        m_lastReadyMs = readyMs();
        m_lastTickNs = nowNs();
        m_timer.start();
        m_watcher = std::thread([this, tid = pid_t(syscall(SYS_gettid))] { watch(tid); });
    }

    ~EventLoopGaps() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_watcher.join();
    }

    // What the thread was seen doing while its loop was late, most seen
    // first: "<state> <kernel function> <system call>: <samples>".
    std::string lateStates() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::multimap<int, std::string, std::greater<int>> bySamples;
        for (const auto& [state, samples] : m_lateStates)
            bySamples.emplace(samples, state);
        std::string text;
        for (const auto& [samples, state] : bySamples)
            text += (text.empty() ? "" : "; ") + state + ": " + std::to_string(samples);
        return text.empty() ? std::string("none seen") : text;
    }

    // The longest wall time between two runs of the timer, the present wait
    // included, less the time the thread stood ready for a core, in
    // milliseconds.
    qint64 longestMs() const
    {
        return std::max(m_longest, m_clock.elapsed() - (readyMs() - m_lastReadyMs));
    }
    // The longest the thread worked between two runs of the timer, in
    // milliseconds of its CPU time.
    qint64 longestWorkMs() const { return std::max(m_longestWork, threadCpuMs() - m_lastCpuMs); }

private:
    static qint64 threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // The time the calling thread has stood ready to run while others had
    // the cores (the kernel's scheduler statistics); 0 where the kernel
    // keeps none, which leaves the wall time whole.
    static qint64 readyMsIn(const std::string& schedstat)
    {
        std::ifstream stats(schedstat);
        unsigned long long runNs = 0;
        unsigned long long readyNs = 0;
        if (!(stats >> runNs >> readyNs))
            return 0;
        return qint64(readyNs / 1000000);
    }

    // The scheduler statistics of the X server of $DISPLAY, a local one
    // that left its lock file with its process number; "" otherwise.
    static std::string displayServerStats()
    {
        const QByteArray display = qgetenv("DISPLAY");
        if (!display.startsWith(':'))
            return std::string();
        const std::string number = display.mid(1).split('.').constFirst().toStdString();
        std::ifstream lock("/tmp/.X" + number + "-lock");
        long pid = 0;
        if (!(lock >> pid) || pid <= 0)
            return std::string();
        return "/proc/" + std::to_string(pid) + "/schedstat";
    }

    // The time the calling thread and the X server stood ready for a core.
    qint64 readyMs() const
    {
        return readyMsIn("/proc/thread-self/schedstat") + (m_displayStats.empty() ? 0 : readyMsIn(m_displayStats));
    }

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Every 20 ms: a loop 200 ms late has the thread's state noted.
    void watch(pid_t tid)
    {
        const std::string task = "/proc/self/task/" + std::to_string(tid) + "/";
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; })) {
            if (nowNs() - m_lastTickNs.load() < 200000000)
                continue;
            lock.unlock();
            std::string stat, wchan, call;
            std::getline(std::ifstream(task + "stat"), stat);
            std::getline(std::ifstream(task + "wchan"), wchan);
            std::getline(std::ifstream(task + "syscall"), call);
            // The state follows the command's closing parenthesis; a system
            // call is its number alone.
            const std::size_t paren = stat.rfind(')');
            const std::string state = paren != std::string::npos && paren + 2 < stat.size() ? stat.substr(paren + 2, 1) : "?";
            std::istringstream callWords(call);
            std::string number;
            callWords >> number;
            lock.lock();
            ++m_lateStates[state + " " + (wchan.empty() || wchan == "0" ? "-" : wchan) + " syscall " + number];
        }
    }

    void tick()
    {
        m_lastTickNs = nowNs();
        const qint64 ready = readyMs();
        m_longest = std::max(m_longest, m_clock.restart() - (ready - m_lastReadyMs));
        m_lastReadyMs = ready;
        const qint64 cpu = threadCpuMs();
        m_longestWork = std::max(m_longestWork, cpu - m_lastCpuMs);
        m_lastCpuMs = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_lastCpuMs = 0;
    qint64 m_lastReadyMs = 0;
    qint64 m_longestWork = 0;
    std::atomic<qint64> m_lastTickNs{0};
    std::string m_displayStats;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::map<std::string, int> m_lateStates;
    std::thread m_watcher;
};

// The sanitizers' checks slow the window's work three- to tenfold (a
// receipt of 100,000 folders: 58 ms plain, 613 ms checked); the bounds grow
// fourfold, still below the seconds of work the tests guard against.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kSanitizerSlowdown = 4;
#else
constexpr qint64 kSanitizerSlowdown = 1;
#endif
// The window's thread never works longer than this between two turns of
// its event loop: the program keeps each piece of its work there to a few
// tens of milliseconds (its goal: input answered within 100 ms); the steps
// the tests guard against took seconds of it.
constexpr qint64 kWindowWorkBoundMs = 250 * kSanitizerSlowdown;
// The wall time between two turns less the thread's time ready for a core:
// its work and its waits on others (a write waiting for another
// connection's transaction, say); generous, and still far below those
// seconds. A frame the window waits for on the scene graph's render thread,
// which under Xvfb draws on the processor, counts in full, its time waiting
// for a core included: at loads of three times the cores and more the bound
// has failed so (1.0-1.6 s, every late sample in that wait).
constexpr qint64 kWindowWaitBoundMs = 1000 * kSanitizerSlowdown;

// Prints both figures of `gaps` and checks them against the bounds.
inline void expectTheWindowAnswered(const EventLoopGaps& gaps, const char* what)
{
    std::printf("%s: the window's thread worked %lld ms at most between two turns of its event loop, which "
                "waited %lld ms at most beside the time it stood ready for a core\n",
                what, static_cast<long long>(gaps.longestWorkMs()), static_cast<long long>(gaps.longestMs()));
    EXPECT_LT(gaps.longestWorkMs(), kWindowWorkBoundMs) << what;
    EXPECT_LT(gaps.longestMs(), kWindowWaitBoundMs) << what << "; while its loop was late the thread was seen: "
                                                    << gaps.lateStates();
}

} // namespace tarnolix::test
