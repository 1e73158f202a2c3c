/*
 * Lends out pixel memory that returns here when the last image sharing it goes, ready for another
 * image of exactly the same byte count. image() takes a buffer from the kept list or allocates
 * one, and Qt passes it to letGo() at the end, which puts it at the front of the list. A buffer is
 * thus either in the list or lent to one picture, and the mutex guards only the list.
 */
#include "display/PictureBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

namespace {

struct Buffer {
    std::size_t bytes;
    uchar* data;
};

struct Kept {
    std::mutex mutex;
    std::deque<Buffer*> buffers;  // most lately let go first
};

// Never destroyed: a picture may be let go after the program's statics are.
Kept& kept() {
    static auto* buffers = new Kept;
    return *buffers;
}

void destroy(Buffer* buffer) {
    std::free(buffer->data);
    delete buffer;
}

Buffer* takeKept(std::size_t bytes) {
    Kept& k = kept();
    const std::lock_guard lock(k.mutex);
    const auto found = std::find_if(k.buffers.begin(), k.buffers.end(),
                                    [bytes](const Buffer* b) { return b->bytes == bytes; });
    if (found == k.buffers.end()) {
        return nullptr;
    }
    Buffer* buffer = *found;
    // Taken out under the same lock as the search, so that two threads cannot get the same buffer.
    k.buffers.erase(found);
    return buffer;
}

// The image's cleanup: its buffer is kept; the one let go longest ago goes
// when there are too many.
void letGo(void* info) {
    Buffer* dropped = nullptr;
    {
        Kept& k = kept();
        const std::lock_guard lock(k.mutex);
        k.buffers.push_front(static_cast<Buffer*>(info));
        if (k.buffers.size() > static_cast<std::size_t>(PictureBuffers::kKeptBuffers)) {
            dropped = k.buffers.back();
            k.buffers.pop_back();
        }
    }
    // Freed after the lock is released, so that other threads do not wait while the memory is
    // given back.
    if (dropped) {
        destroy(dropped);
    }
}

bool is32Bit(QImage::Format format) {
    return QImage::toPixelFormat(format).bitsPerPixel() == 32;
}

}  // namespace

namespace PictureBuffers {

QImage image(QSize size, QImage::Format format) {
    if (size.isEmpty() || !is32Bit(format)) {
        return QImage(size, format);
    }
    const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
    const auto bytes =
        static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height());
    // A 1920 × 1080 image needs 8,294,400 bytes and stays with Qt's own allocation; one of 3840 ×
    // 2160 needs 33,177,600 and gets a kept buffer.
    if (bytes < kSmallestKept) {
        return QImage(size, format);
    }
    Buffer* buffer = takeKept(bytes);
    if (!buffer) {
        auto* data = static_cast<uchar*>(std::malloc(bytes));
        if (!data) {
            return {};
        }
        buffer = new Buffer{bytes, data};
    }
    return QImage(buffer->data, size.width(), size.height(), bytesPerLine, format, letGo, buffer);
}

int keptBuffers() {
    Kept& k = kept();
    const std::lock_guard lock(k.mutex);
    return static_cast<int>(k.buffers.size());
}

std::size_t keptBytes() {
    Kept& k = kept();
    const std::lock_guard lock(k.mutex);
    std::size_t total = 0;
    for (const Buffer* b : k.buffers) {
        total += b->bytes;
    }
    return total;
}

}  // namespace PictureBuffers
