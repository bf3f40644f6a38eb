#pragma once
// The bare sides' worker, built as the program's suggestion helpers are: one
// std::thread woken by a condition variable, taking one job at a time and
// posting one queued answer back to the thread that made it. A bare side run
// on it pays the same two hand-offs as ours, and nothing more.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace bench {

class BareWorker
{
public:
    // A job returns what its answer carries to the calling thread.
    using Job = std::function<std::shared_ptr<void>()>;

    struct Timing
    {
        // From the call to the answer received on the calling thread; -1
        // when no answer came.
        double callToAnswer = -1;
        // The job's time on the worker, up to its answer posted.
        double onWorker = -1;
    };

    BareWorker()
        : m_thread([this] { run(); })
    {
    }
    ~BareWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    BareWorker(const BareWorker&) = delete;
    BareWorker& operator=(const BareWorker&) = delete;

    // Runs `job` on the worker and waits for its answer here. The guard
    // timer is armed before the clock starts and the span ends in the
    // answer itself, as ours is timed; what the answer carries is freed
    // after the span.
    Timing call(Job job)
    {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        guard.start(30000);
        m_loop = &loop;
        m_answerNs = -1;
        m_workerNs.store(-1);
        m_clock.start();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = std::move(job);
            ++m_serial;
        }
        m_wake.notify_one();
        if (m_answerNs < 0 && loop.exec() != 0) {
            // The job holds the caller's reader and records: returning while
            // it runs would free them under it. A slow first search (a cold
            // index on a busy machine) is waited for; a job that never ends
            // ends the run.
            std::fprintf(stderr, "bare worker: no answer within 30 s, waiting up to 10 minutes\n");
            guard.start(600000);
            if (m_answerNs < 0 && loop.exec() != 0) {
                std::fprintf(stderr, "bare worker: no answer within 10 minutes\n");
                std::fflush(stderr);
                std::_Exit(2);
            }
        }
        m_loop = nullptr;
        m_answer.reset();
        // The answer can arrive before the worker has read its clock.
        QElapsedTimer wait;
        wait.start();
        while (m_answerNs >= 0 && m_workerNs.load() < 0 && wait.elapsed() < 1000)
            std::this_thread::yield();
        Timing timing;
        if (m_answerNs >= 0 && m_workerNs.load() >= 0) {
            timing.callToAnswer = double(m_answerNs) / 1e6;
            timing.onWorker = double(m_workerNs.load()) / 1e6;
        }
        return timing;
    }

private:
    void run()
    {
        quint64 taken = 0;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || m_serial != taken; });
                if (m_stop)
                    return;
                job = std::move(m_job);
                taken = m_serial;
            }
            QElapsedTimer timer;
            timer.start();
            std::shared_ptr<void> result;
            try {
                result = job ? job() : nullptr;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bare worker: %s\n", e.what());
            }
            QMetaObject::invokeMethod(
                &m_home, [this, result] { answered(result); }, Qt::QueuedConnection);
            // After the answer is posted, as ours' worker time ends once its
            // SearchFinished is posted: both sides' spans hold their post.
            m_workerNs.store(timer.nsecsElapsed());
        }
    }

    void answered(const std::shared_ptr<void>& result)
    {
        if (m_answerNs < 0)
            m_answerNs = m_clock.nsecsElapsed();
        m_answer = result;
        if (m_loop)
            m_loop->quit();
    }

    // Lives on the calling thread: the answers are posted to it.
    QObject m_home;
    QElapsedTimer m_clock;
    QEventLoop* m_loop = nullptr;
    qint64 m_answerNs = -1;
    // Written by the worker.
    std::atomic<qint64> m_workerNs{-1};
    std::shared_ptr<void> m_answer;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Job m_job;
    quint64 m_serial = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace bench
