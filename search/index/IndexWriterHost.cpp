/*
 * Holds the process-wide current host in an atomic pointer, readable from any thread without a
 * lock, and passes on at most one rebuild warning per host.
 */
#include "search/index/IndexWriterHost.h"

#include <QCoreApplication>

#include <atomic>

namespace tarnolix {

namespace {

std::atomic<IndexWriterHost*> g_current{nullptr};

} // namespace

IndexWriterHost::~IndexWriterHost()
{
    // Cleared only while this host is still current; a later one stays set.
    IndexWriterHost* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

IndexWriterHost* IndexWriterHost::current()
{
    return g_current.load();
}

void IndexWriterHost::setCurrent(IndexWriterHost* host)
{
    g_current.store(host);
}

void IndexWriterHost::reportIndexRebuild()
{
    if (m_rebuildReported.exchange(true))
        return;
    postShowWarning(QCoreApplication::translate(
        "IndexWriterHost", "Поисковый индекс повреждён и строится заново. Пока он не готов, поиск находит не всё."));
}

} // namespace tarnolix
