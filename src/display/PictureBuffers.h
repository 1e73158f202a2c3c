#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>

// Pixel memory for the largest pictures, kept for the next ones. A page
// scaled for a box on a large screen at a high ratio takes more memory than
// glibc ever keeps in its heaps (32 MiB at most): without this, each one is
// mapped anew, faulted in page by page by the thread that fills it, and
// unmapped again by the thread that lets go of it last, the interface thread.
// The memory of a picture let go is kept, a few pictures' worth, and handed
// out again for the next picture of the same byte size, already faulted in.
namespace PictureBuffers {

// Pictures smaller than this come from the heaps as usual.
inline constexpr std::size_t kSmallestKept = 16 * 1024 * 1024;
// How many buffers of pictures let go are kept, most lately let go first: a
// page's and a band's, what a turn to a page not kept makes anew.
inline constexpr int kKeptBuffers = 2;

// An image of `size` in a 32-bit `format`, its pixels not set. Safe on any
// thread; the image may be let go on any thread.
QImage image(QSize size, QImage::Format format);

// The buffers kept now, and their bytes.
int keptBuffers();
std::size_t keptBytes();

}  // namespace PictureBuffers
