#pragma once

// The memory of the pictures of pages and bands, made by the tens of
// megabytes on the decoding thread and freed on the interface thread. By
// default glibc gives a heap of that thread back to the system as soon as its
// pictures are freed, and maps it again for the next page: every page of it
// faulted in anew, and a resident size that jumps by a heap.
namespace PictureMemory {

// Before the program starts threads: pictures come from the threads' heaps,
// which keep their memory for the next pictures instead of giving it back at
// once, and all threads but the interface thread share one arena. Nothing
// where the C library is not glibc.
void keepForTheNextPictures();

}  // namespace PictureMemory
