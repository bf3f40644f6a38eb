/*
 * Runs a thread that writes queued batches into the word-by-word index and sorts them into indexed
 * and failed ones. add() fills m_queue, run() moves it whole into m_working, indexes and commits
 * without the lock, then puts the outcome in m_done for takeDone(). m_mutex guards the queue,
 * m_done and the two flags; m_wake wakes the thread, m_changed the callers waiting for room or for
 * idleness.
 */
#include "updates/WordByWordFeeder.h"

#include "search/index/ErrorText.h"
#include "search/index/WordByWordIndex.h"

#include <chrono>
#include <exception>

WordByWordFeeder::WordByWordFeeder(tarnolix::WordByWordIndex& index, std::function<void()> finished,
                                   int commitDelayMs)
    : m_index(index)
    , m_finished(std::move(finished))
    , m_commitDelayMs(commitDelayMs)
{
    // Started in the body, when the other members exist, because run() uses them at once.
    m_thread = std::thread([this] { run(); });
}

WordByWordFeeder::~WordByWordFeeder()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_changed.notify_all();
    m_thread.join();
}

void WordByWordFeeder::add(Batch batch)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // After a stop the wait ends too, and the batch is dropped unreported.
    m_changed.wait(lock, [this] { return m_stop || int(m_queue.size()) < kQueueDepth; });
    if (m_stop)
        return;
    m_queue.push_back(std::move(batch));
    m_wake.notify_one();
}

void WordByWordFeeder::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || (m_queue.empty() && !m_busy); });
}

WordByWordFeeder::Done WordByWordFeeder::takeDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Done done = std::move(m_done);
    m_done = Done();
    return done;
}

void WordByWordFeeder::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            // Everything queued goes under one commit: a slow commit lets
            // the batches stored meanwhile share the next one.
            while (!m_queue.empty()) {
                m_working.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            // Set under the lock that emptied the queue, so waitIdle() cannot see an empty queue
            // while these batches are still unfinished.
            m_busy = true;
        }
        m_changed.notify_all();

        QString error;
        bool stopped = false;
        try {
            for (Batch& batch : m_working) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    stopped = m_stop;
                }
                if (stopped)
                    break;
                m_index.index(batch.pairs);
                // Only the ids are reported: the pairs go as soon as they are in the writer.
                std::vector<std::shared_ptr<WordByWordDataForIndex>>().swap(batch.pairs);
                batch.holds.clear();
            }
            if (!stopped && m_commitDelayMs > 0) {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Returns true only on a stop; a wake-up from add() just resumes the delay, and
                // the new batch waits for the next round.
                stopped = m_wake.wait_for(lock, std::chrono::milliseconds(m_commitDelayMs), [this] { return m_stop; });
            }
            if (!stopped)
                m_index.commit();
        } catch (const std::exception& failure) {
            error = tarnolix::errorText(failure);
            qWarning("Word-by-word index batch failed: %s", qUtf8Printable(error));
        }
        if (stopped || !error.isEmpty()) {
            // Nothing of an unfinished commit may stay in the writer.
            m_index.close(true);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (stopped) {
                m_working.clear();
                return;
            }
            // The batches taken together share one fate: if the second of three fails, the first
            // is reported failed as well, since its documents were uncommitted.
            std::vector<Batch>& to = error.isEmpty() ? m_done.indexed : m_done.failed;
            if (!error.isEmpty() && m_done.error.isEmpty())
                m_done.error = error;
            for (Batch& batch : m_working) {
                // Only the ids are reported: a failed batch's pairs go too.
                std::vector<std::shared_ptr<WordByWordDataForIndex>>().swap(batch.pairs);
                batch.holds.clear();
                to.push_back(std::move(batch));
            }
            m_working.clear();
        }
        // Called without the lock, so the callback may call takeDone(). m_busy is still set, so
        // waitIdle() returns only after the callback has, and must not be called from it.
        if (m_finished)
            m_finished();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
}
