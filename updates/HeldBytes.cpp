/*
 * Counts the bytes held by one owner and by the whole process, and makes parses wait while too
 * much is held. Each hold gives its bytes back when its last reference goes, which wakes the
 * waiting parses; it also keeps its owner alive, so a HeldBytes must itself be owned by a
 * shared_ptr.
 */
#include "updates/HeldBytes.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<qint64> g_heldInProcess{0};

} // namespace

HeldBytes::HeldBytes(qint64 limit) : m_limit(limit) {}

std::shared_ptr<HeldBytes::Hold> HeldBytes::hold(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    g_heldInProcess += bytes;
    return std::shared_ptr<Hold>(new Hold(shared_from_this(), bytes, false));
}

std::shared_ptr<HeldBytes::Hold> HeldBytes::holdForParse(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    // With no parse bytes held, a request passes even above the limit, or one large archive would
    // wait forever. With limit 100 and 90 held by hold(), a first parse of 50 goes ahead; a second
    // one of 10 then waits.
    m_released.wait(lock, [&] { return m_stop || m_parsing == 0 || m_held + bytes <= m_limit; });
    m_held += bytes;
    m_parsing += bytes;
    m_peak = std::max(m_peak, m_held);
    g_heldInProcess += bytes;
    return std::shared_ptr<Hold>(new Hold(shared_from_this(), bytes, true));
}

void HeldBytes::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_released.notify_all();
}

qint64 HeldBytes::held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

qint64 HeldBytes::peak() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peak;
}

qint64 HeldBytes::heldInProcess()
{
    return g_heldInProcess.load();
}

void HeldBytes::release(qint64 bytes, bool parse)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held -= bytes;
        g_heldInProcess -= bytes;
        if (parse)
            m_parsing -= bytes;
    }
    m_released.notify_all();
}

HeldBytes::Hold::~Hold()
{
    m_owner->release(m_bytes, m_parse);
}
