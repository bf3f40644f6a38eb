/*
 * Connects one searcher's signals to a page's handlers and cuts them off when the searcher is
 * released or replaced. Each handler is wrapped with a weak reference to a mark that lives as long
 * as the hold.
 */
#include "tabs/HeldSearcher.h"

#include <QObject>

#include <utility>

namespace {

// `handler` called only while `mark` lives.
template <class... Args>
std::function<void(Args...)> whileHeld(std::weak_ptr<char> mark, std::function<void(Args...)> handler)
{
    return [mark = std::move(mark), handler = std::move(handler)](Args... args) {
        if (!mark.expired())
            handler(args...);
    };
}

} // namespace

HeldSearcher::~HeldSearcher()
{
    release();
}

void HeldSearcher::hold(QObject* page, std::shared_ptr<tarnolix::Searcher> searcher, Handlers handlers)
{
    release();
    if (!searcher)
        return;
    // Queued delivery copies the arguments, which requires the status type to be registered with
    // Qt's meta-object system; the static does this once.
    static const int registered = qRegisterMetaType<TarnolixConstants::SearchStatus>("TarnolixConstants::SearchStatus");
    Q_UNUSED(registered)
    m_searcher = std::move(searcher);
    m_heldMark = std::make_shared<char>();
    tarnolix::Searcher* held = m_searcher.get();
    const auto connect = [&](auto signal, auto handler) {
        if (handler)
            m_connections.push_back(
                QObject::connect(held, signal, page, whileHeld(m_heldMark, std::move(handler)), Qt::QueuedConnection));
    };
    connect(&tarnolix::Searcher::statusChanged, std::move(handlers.status));
    connect(&tarnolix::Searcher::numberBooksFoundChanged, std::move(handlers.numberBooksFound));
    connect(&tarnolix::Searcher::totalFreqChanged, std::move(handlers.totalFreq));
    connect(&tarnolix::Searcher::error, std::move(handlers.error));
}

void HeldSearcher::release()
{
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    // Disconnecting does not withdraw calls already posted to the event loop. Expiring the mark
    // makes their wrappers return without calling the handler.
    m_heldMark.reset();
    m_searcher.reset();
}
