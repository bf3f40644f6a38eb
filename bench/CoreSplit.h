#pragma once
// Keeps a timing benchmark's calling thread on one of the process's allowed
// cores and every other thread of the process on another.
//
// On a virtual machine two cores can run at different speeds for seconds at
// a time (the host shares them unevenly): a search timed alone on one core
// took 0.39 ms there and 0.57 ms on the next, and which core held the next
// seconds' faster half changed from run to run. When the scheduler let one
// side's worker sit on the faster core and the other's on the slower, a
// comparison of the two read 0.7x in one process and 1.8x in the next. With
// both sides' workers on the same core each pair of runs meets the same
// speed, and the hand-off still crosses from one core to the other, as it
// does on a machine of two cores.

#include <QString>

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace bench {

class CoreSplit
{
public:
    // Reads the cores the process may use; with fewer than two, apply()
    // does nothing.
    CoreSplit()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
            return;
        for (int core = 0; core < CPU_SETSIZE && m_workers < 0; ++core) {
            if (!CPU_ISSET(core, &allowed))
                continue;
            if (m_caller < 0)
                m_caller = core;
            else
                m_workers = core;
        }
    }

    bool active() const { return m_workers >= 0; }

    // Pins the calling thread to its core and every other thread to the
    // workers' core. Threads started since the last call are caught by the
    // next; a thread already on its core is left where it is.
    void apply() const
    {
        if (!active())
            return;
        const pid_t self = pid_t(syscall(SYS_gettid));
        pin(self, m_caller);
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            return;
        while (const dirent* entry = readdir(tasks)) {
            const pid_t task = pid_t(std::atoi(entry->d_name));
            if (task > 0 && task != self)
                pin(task, m_workers);
        }
        closedir(tasks);
    }

    // For a benchmark's header line.
    QString describe() const
    {
        return active() ? QStringLiteral("caller on core %1, every other thread on core %2").arg(m_caller).arg(m_workers)
                        : QStringLiteral("one core for all threads");
    }

private:
    static void pin(pid_t task, int core)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        // A thread that ended since the listing is no loss.
        sched_setaffinity(task, sizeof(one), &one);
    }

    int m_caller = -1;
    int m_workers = -1;
};

// The process's split, read once, before any thread was pinned.
inline const CoreSplit& coreSplit()
{
    static const CoreSplit split;
    return split;
}

} // namespace bench
