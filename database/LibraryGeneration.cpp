#include "database/LibraryGeneration.h"

#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <mutex>

namespace tarnolix {

namespace {

std::atomic<quint64> g_generation{1};

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

quint64 libraryGeneration()
{
    return g_generation.load(std::memory_order_acquire);
}

void bumpLibraryGeneration()
{
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

bool LibraryLook::FileState::operator==(const FileState& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
}

LibraryLook LibraryLook::take(const std::string& path)
{
    LibraryLook look;
    // The generation first, then the clock, then the files: whatever moves
    // after one of them shows in the next.
    look.m_generation = libraryGeneration();
    look.m_takenNs = monotonicNs();
    const long long now = nowNs();
    const auto stateOf = [now](const std::string& file, FileState& state, bool mayBeMissing) {
        struct stat info{};
        if (::stat(file.c_str(), &info) != 0)
            return mayBeMissing && errno == ENOENT;
        state.device = static_cast<unsigned long long>(info.st_dev);
        state.inode = static_cast<unsigned long long>(info.st_ino);
        state.size = static_cast<long long>(info.st_size);
        state.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
        // A write in the same tick of the file system's clock as a later
        // one would leave the same time: such a file vouches for nothing.
        return now - state.modifiedNs >= kSettleMs * 1000000LL;
    };
    const bool database = !path.empty() && stateOf(path, look.m_database, false);
    const bool log = database && stateOf(path + "-wal", look.m_log, true);
    look.m_vouches = database && log;
    return look;
}

LibraryLook LibraryLook::takeRecent(const std::string& path)
{
    struct Shared
    {
        std::mutex mutex;
        std::string path;
        LibraryLook look;
    };
    static Shared shared;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.path == path && shared.look.stillRecent())
            return shared.look;
    }
    LibraryLook look = take(path);
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.path = path;
    shared.look = look;
    return look;
}

bool LibraryLook::stillRecent() const
{
    // The generation before the clock: a commit after this shows in the
    // next call.
    return m_vouches && m_generation == libraryGeneration() && monotonicNs() - m_takenNs < kShareMs * 1000000LL;
}

bool LibraryLook::unchangedSince(const LibraryLook& earlier) const
{
    return m_vouches && earlier.m_vouches && m_generation == earlier.m_generation && m_database == earlier.m_database
        && m_log == earlier.m_log;
}

} // namespace tarnolix
