#pragma once
// Freed scene blocks of Mesa's software renderer, held back from reuse.
//
// llvmpipe as Debian 12 ships it (Mesa 22.3) lets one GL context, when it
// maps or binds a resource, walk every other context's scenes and their
// lists of referenced resources without a lock. Those lists live in the
// scenes' 64 KiB data blocks, which the owning context's thread frees when a
// scene has been drawn. The program draws from two threads at once (Qt
// Quick's render thread and the web engine's GPU thread), so a walk can read
// a block just freed: glibc may already have returned its pages to the
// system or handed them to another thread, and the walk then follows garbage
// and the program dies (SIGSEGV in lp_scene_is_resource_referenced). Mesa
// 25.0 locks each scene for the walk: the start holds blocks only for an
// llvmpipe from before it.
//
// keepFreed() replaces the allocator's handling of exactly that block size:
// each block gets pages of its own; a freed block is left as it was (a late
// reader reads the old list, whose links lead only to blocks freed with it)
// and is handed out again only `hold` later, long after any walk that could
// have started before the free.
//
// Every other size goes to the C library's allocator untouched. The blocks'
// own first pages (a scene's first block lies inside the scene) are not the
// allocator's to hold: a walk that stalls while the owner starts its next
// scene can still meet that block rewritten.

#include <chrono>
#include <cstddef>

namespace SceneBlocks {

// sizeof(struct data_block) in llvmpipe: 64 KiB of data, its fill and its
// link to the next block.
inline constexpr std::size_t kBlockSize = 0x10000 + 8 + 8;

// Starts holding blocks of kBlockSize (a later call only changes the hold).
// Returns false where this allocator is not the process's: under the
// sanitizers, whose allocator holds freed memory back by itself.
bool keepFreed(std::chrono::milliseconds hold = std::chrono::milliseconds(500));

// Whether `pointer` lies in a block this allocator handed out.
bool isHeld(const void* pointer);

} // namespace SceneBlocks
