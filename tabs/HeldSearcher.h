#pragma once
// The searcher a page kind holds: the one its latest search request handed
// it. The page heeds that one only: a searcher let go is merely dropped (its
// job still runs it and lets it go once the page is built), and none of its
// signals reach the page any more, also those already queued. GUI thread
// only.

#include "core/TarnolixConstants.h"
#include "search/searchers/Searcher.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

class HeldSearcher
{
public:
    // What the page does with the held searcher's signals (each may be empty).
    struct Handlers
    {
        std::function<void(TarnolixConstants::SearchStatus)> status;
        std::function<void(int)> numberBooksFound;
        std::function<void(int)> totalFreq;
        std::function<void(QString)> error;
    };

    HeldSearcher() = default;
    ~HeldSearcher();
    HeldSearcher(const HeldSearcher&) = delete;
    HeldSearcher& operator=(const HeldSearcher&) = delete;

    // Lets the held searcher go and holds `searcher`, whose signals reach
    // the handlers queued, with `page` as their context (a page gone takes
    // them with it).
    void hold(QObject* page, std::shared_ptr<tarnolix::Searcher> searcher, Handlers handlers);
    void release();

    tarnolix::Searcher* get() const { return m_searcher.get(); }
    const std::shared_ptr<tarnolix::Searcher>& shared() const { return m_searcher; }
    explicit operator bool() const { return bool(m_searcher); }

private:
    std::shared_ptr<tarnolix::Searcher> m_searcher;
    // Alive while the searcher is held: a queued signal of a searcher let
    // go finds it expired.
    std::shared_ptr<char> m_heldMark;
    std::vector<QMetaObject::Connection> m_connections;
};
