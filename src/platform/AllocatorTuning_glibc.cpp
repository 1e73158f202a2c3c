/*
 * Sets process-wide limits through glibc's mallopt.
 */
#include "platform/AllocatorTuning.h"

#include <malloc.h>

#include <algorithm>
#include <climits>

namespace {

// mallopt takes an int: larger sizes are capped at INT_MAX instead of wrapping negative.
int setting(std::size_t bytes) {
    return static_cast<int>(std::min<std::size_t>(bytes, INT_MAX));
}

}  // namespace

void AllocatorTuning::keepFreedMemory(std::size_t largestFromTheHeaps, std::size_t keptFree) {
    // Setting this also stops glibc adjusting the threshold by itself.
    mallopt(M_MMAP_THRESHOLD, setting(largestFromTheHeaps));
    mallopt(M_TOP_PAD, setting(keptFree));
}

void AllocatorTuning::shareArenas(int arenas) {
    mallopt(M_ARENA_MAX, arenas);
}
