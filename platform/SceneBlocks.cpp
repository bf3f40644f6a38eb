#include "platform/SceneBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>

// The sanitizers bring their own allocator, which must stay the only one.
#if defined(__SANITIZE_ADDRESS__)
#define TARNOLIX_SCENE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNOLIX_SCENE_BLOCKS 0
#endif
#endif
#ifndef TARNOLIX_SCENE_BLOCKS
#define TARNOLIX_SCENE_BLOCKS 1
#endif

#if TARNOLIX_SCENE_BLOCKS

// glibc's own allocator under its internal names: whatever is not a scene
// block goes there.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kSlotSize = (SceneBlocks::kBlockSize + kPage - 1) / kPage * kPage;
// At most 136 MiB of blocks, live and held: a busy software-rendered
// window frees some 1,500 a second, about 50 MiB held at the default hold.
// With every slot taken, the longest held is handed out early.
constexpr std::uint32_t kSlots = 2048;
constexpr std::size_t kAreaSize = std::size_t(kSlots) * kSlotSize;

std::atomic<char*> g_area{nullptr};

using UsableSize = std::size_t (*)(void*);
UsableSize nextUsableSize()
{
    return reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
}
std::atomic<UsableSize> g_nextUsableSize{nextUsableSize()};
std::atomic<bool> g_on{false};
std::atomic<std::int64_t> g_holdNs{0};

// What follows is guarded by g_lock: a spin lock, as the allocator may take
// no lock that allocates, and each hold is a few instructions.
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
// Slots from here on were never handed out.
std::uint32_t g_fresh = 0;
// Freed slots in the order of their free, each with its time.
struct Freed
{
    std::uint32_t slot;
    std::int64_t at;
};
Freed g_freed[kSlots];
std::uint32_t g_first = 0;
std::uint32_t g_count = 0;

void lock()
{
    while (g_lock.test_and_set(std::memory_order_acquire))
        sched_yield();
}

void unlock()
{
    g_lock.clear(std::memory_order_release);
}

std::int64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool inArea(const void* pointer)
{
    const char* area = g_area.load(std::memory_order_relaxed);
    const auto* p = static_cast<const char*>(pointer);
    return area && p >= area && p < area + kAreaSize;
}

// A slot freed at least the hold ago, else one never used; when every slot
// is taken or held, the longest held.
void* takeSlot()
{
    const std::int64_t now = nowNs();
    const std::int64_t hold = g_holdNs.load(std::memory_order_relaxed);
    std::uint32_t slot = kSlots;
    lock();
    const bool heldLongEnough = g_count && now - g_freed[g_first].at >= hold;
    if (!heldLongEnough && g_fresh < kSlots) {
        slot = g_fresh++;
    } else if (g_count) {
        slot = g_freed[g_first].slot;
        g_first = (g_first + 1) % kSlots;
        --g_count;
    }
    unlock();
    if (slot == kSlots)
        return nullptr;
    return g_area.load(std::memory_order_relaxed) + std::size_t(slot) * kSlotSize;
}

void releaseSlot(void* pointer)
{
    const char* area = g_area.load(std::memory_order_relaxed);
    const auto slot = std::uint32_t((static_cast<char*>(pointer) - area) / kSlotSize);
    // The block is left as it is: a late reader reads the list it held,
    // whose links lead only to blocks freed with it. (Emptying its pages
    // would cost a refault of each on reuse: some 200 us a block on a
    // virtual machine, against 5 us kept.)
    const std::int64_t now = nowNs();
    lock();
    g_freed[(g_first + g_count) % kSlots] = Freed{slot, now};
    ++g_count;
    unlock();
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    if (size == SceneBlocks::kBlockSize && g_on.load(std::memory_order_acquire)) {
        if (void* block = takeSlot())
            return block;
    }
    return __libc_malloc(size);
}

void free(void* pointer)
{
    if (inArea(pointer))
        releaseSlot(pointer);
    else
        __libc_free(pointer);
}

void* realloc(void* pointer, std::size_t size)
{
    if (!inArea(pointer))
        return __libc_realloc(pointer, size);
    if (size == 0) {
        releaseSlot(pointer);
        return nullptr;
    }
    void* moved = malloc(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, pointer, std::min(size, SceneBlocks::kBlockSize));
    releaseSlot(pointer);
    return moved;
}

std::size_t malloc_usable_size(void* pointer)
{
    if (inArea(pointer))
        return SceneBlocks::kBlockSize;
    // Resolved at load; a caller before that resolves it here. Never
    // lazily under a static guard: dlsym may allocate, and an allocator
    // layered above this one (a heap counter) would come back here.
    UsableSize next = g_nextUsableSize.load(std::memory_order_relaxed);
    if (!next) {
        next = nextUsableSize();
        g_nextUsableSize.store(next, std::memory_order_relaxed);
    }
    return next ? next(pointer) : 0;
}

} // extern "C"

#endif // TARNOLIX_SCENE_BLOCKS

namespace SceneBlocks {

bool keepFreed(std::chrono::milliseconds hold)
{
#if TARNOLIX_SCENE_BLOCKS
    g_holdNs.store(std::chrono::nanoseconds(hold).count(), std::memory_order_relaxed);
    static const bool started = [] {
        void* area = mmap(nullptr, kAreaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
        if (area == MAP_FAILED)
            return false;
        g_area.store(static_cast<char*>(area), std::memory_order_relaxed);
        // A fork while another thread holds the lock would leave the child's
        // allocator waiting for ever.
        pthread_atfork(lock, unlock, unlock);
        g_on.store(true, std::memory_order_release);
        return true;
    }();
    return started;
#else
    (void)hold;
    return false;
#endif
}

bool isHeld(const void* pointer)
{
#if TARNOLIX_SCENE_BLOCKS
    return inArea(pointer);
#else
    (void)pointer;
    return false;
#endif
}

} // namespace SceneBlocks
