#include "display/PictureMemory.h"

#include "platform/AllocatorTuning.h"

namespace {

// glibc's greatest threshold: a picture larger than this (a page for a box
// of several screens) is still mapped on its own.
constexpr std::size_t kLargestFromTheHeaps = 32 * 1024 * 1024;
// What a heap keeps free at its end before it gives memory back: the size of
// a whole heap of a thread's arena, so that an emptied heap stays.
constexpr std::size_t kKeptFree = 64 * 1024 * 1024;
// The interface thread's arena and one for every other thread: Qt's painting
// pool has a thread for each processor, and with an arena each the memory
// kept free grows with the number of processors.
constexpr int kArenas = 2;

}  // namespace

void PictureMemory::keepForTheNextPictures() {
    AllocatorTuning::keepFreedMemory(kLargestFromTheHeaps, kKeptFree);
    AllocatorTuning::shareArenas(kArenas);
}
