#pragma once

#include <cstddef>

// How the C library's allocator holds on to the memory it was given back.
namespace AllocatorTuning {

// Blocks up to `largestFromTheHeaps` bytes come from the heaps rather than
// from mappings of their own, and a heap keeps `keptFree` bytes free at its
// end before it gives memory back to the system. Call before threads start.
// Nothing where the allocator offers no such settings.
void keepFreedMemory(std::size_t largestFromTheHeaps, std::size_t keptFree);

// All threads share at most `arenas` arenas of heaps: each arena keeps memory
// of its own, and a machine of many processors would give one to each of
// many threads. Call before threads start. Nothing where the allocator offers
// no such setting.
void shareArenas(int arenas);

}  // namespace AllocatorTuning
