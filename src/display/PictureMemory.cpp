#include "display/PictureMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>  // defines __GLIBC__ with glibc's
#endif

namespace {

// glibc's greatest threshold: a picture larger than this (a page for a box
// of several screens) is still mapped on its own.
constexpr int kLargestFromTheHeaps = 32 * 1024 * 1024;
// What a heap keeps free at its end before it gives memory back: the size of
// a whole heap of a thread's arena, so that an emptied heap stays.
constexpr int kKeptFree = 64 * 1024 * 1024;

}  // namespace

void PictureMemory::keepForTheNextPictures() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kLargestFromTheHeaps);
    mallopt(M_TOP_PAD, kKeptFree);
#endif
}
