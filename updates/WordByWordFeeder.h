#pragma once
// The word-by-word index's writer thread during a library update. The
// update thread stores a batch of books, then hands their pairs here; this
// thread replaces the books' documents and commits, so indexing runs beside
// the parsing and storing of the next batches. Lucene++'s writer takes one
// feeder at a time: while a feeder runs, nothing else adds to or deletes
// from the index.
//
// A batch is reported indexed only after its commit. A batch whose indexing
// or commit fails is rolled back with everything uncommitted and reported
// failed; a stopped feeder rolls back what it has not committed. A book
// that is stored but not reported indexed is thus indexed again when its
// download is repeated.

#include "core/WordByWordDataForIndex.h"
#include "updates/HeldBytes.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnolix {
class WordByWordIndex;
}

class WordByWordFeeder
{
public:
    struct Batch
    {
        std::vector<int> bookIds;
        std::vector<std::shared_ptr<WordByWordDataForIndex>> pairs;
        // What the pairs hold of the update's budget: given back with them.
        std::vector<std::shared_ptr<HeldBytes::Hold>> holds;
    };
    // What the thread finished: the committed batches, and the failed ones
    // with the first error's text.
    struct Done
    {
        std::vector<Batch> indexed;
        std::vector<Batch> failed;
        QString error;
    };

    // Batches waiting at most; add() waits while this many are queued.
    static constexpr int kQueueDepth = 2;

    // `finished` is called on the feeder's thread whenever batches end;
    // their results are taken with takeDone() on the owner's thread.
    // `commitDelayMs` holds each commit back that long (tests kill a run
    // between storing books and committing their pairs).
    WordByWordFeeder(tarnolix::WordByWordIndex& index, std::function<void()> finished, int commitDelayMs = 0);
    // Stops: the batch being indexed is rolled back, queued ones dropped.
    ~WordByWordFeeder();

    WordByWordFeeder(const WordByWordFeeder&) = delete;
    WordByWordFeeder& operator=(const WordByWordFeeder&) = delete;

    // Queues a stored batch, waiting while the queue is full.
    void add(Batch batch);
    // Waits until every queued batch has ended.
    void waitIdle();
    Done takeDone();

private:
    void run();

    tarnolix::WordByWordIndex& m_index;
    const std::function<void()> m_finished;
    const int m_commitDelayMs;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_working;
    // From taking batches until their end is told: waitIdle() waits for it.
    bool m_busy = false;
    Done m_done;
    bool m_stop = false;
    std::thread m_thread;
};
