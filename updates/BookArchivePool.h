#pragma once
// Parses downloaded book archives on worker threads of its own, so that
// the update thread stores earlier books and sends the next requests while
// later archives are parsed. Archives are taken back in the order they were
// added, whatever order their parses end in; the caller bounds how many wait.
//
// add(), take(), size() and holds() belong to the owner's thread; the
// `parsed` callback runs on a worker whenever a parse has ended.

#include "core/BookRecords.h"
#include "core/WordByWordDataForIndex.h"
#include "updates/HeldBytes.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One archive's records, ready to be buffered: its base, then per edition
// in entry order its book and word-by-word data.
struct ParsedBookArchive
{
    std::shared_ptr<BookBase> base;
    std::vector<std::shared_ptr<Book>> books;
    std::vector<std::shared_ptr<WordByWordDataForIndex>> wordByWord;
    // What the books and the pairs hold of the update's budget, while they
    // are held (empty without one).
    std::shared_ptr<HeldBytes::Hold> booksHold;
    std::shared_ptr<HeldBytes::Hold> pairsHold;
};

class BookArchivePool
{
public:
    using Parse = std::function<ParsedBookArchive()>;

    // `holdMs` holds each parse back that long (tests kill a run while
    // archives wait for their parse and later ones download).
    BookArchivePool(int threads, std::function<void()> parsed, int holdMs = 0);
    // Archives not yet started are dropped; those being parsed are
    // finished and dropped.
    ~BookArchivePool();

    BookArchivePool(const BookArchivePool&) = delete;
    BookArchivePool& operator=(const BookArchivePool&) = delete;

    // Queues the parse of book `bookId`'s archive.
    void add(int bookId, Parse parse);
    // The first archive added and not yet taken, once its parse has ended:
    // its records, or its failure rethrown. False when there is none or it
    // is still being parsed. `bookId` is set before anything is thrown.
    bool take(int& bookId, ParsedBookArchive& parsed);
    // Waits until every archive added has been parsed.
    void waitParsed();
    // Drops every archive not yet taken.
    void clear();

    // Archives added and not yet taken.
    int size() const;
    bool holds(int bookId) const;

private:
    struct Slot
    {
        int bookId = 0;
        Parse parse;
        bool done = false;
        ParsedBookArchive parsed;
        std::exception_ptr error;
    };

    void run();

    const std::function<void()> m_parsed;
    const int m_holdMs;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // In the order added: what take() returns next is at the front.
    std::deque<std::shared_ptr<Slot>> m_order;
    std::deque<std::shared_ptr<Slot>> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
