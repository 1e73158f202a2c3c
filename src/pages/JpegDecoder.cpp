#include "pages/JpegDecoder.h"

#include <QIODevice>
#include <QSysInfo>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr qint64 kChunk = 64 * 1024;
const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

// Qt's 32-bit pixels, 0xffRRGGBB in the machine's byte order.
constexpr J_COLOR_SPACE kPixels =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// libjpeg's input, read from a device a chunk at a time.
struct Source {
    jpeg_source_mgr manager{};
    QIODevice* device = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(kChunk);
};

// A fatal error jumps back to the step that was running.
struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    const qint64 read =
        source->device->read(reinterpret_cast<char*>(source->buffer.data()), kChunk);
    if (read <= 0) {
        // A file that ends early ends the picture; libjpeg fills in the rest,
        // as Qt's reader does.
        source->manager.next_input_byte = kEndOfImage;
        source->manager.bytes_in_buffer = sizeof kEndOfImage;
    } else {
        source->manager.next_input_byte = source->buffer.data();
        source->manager.bytes_in_buffer = static_cast<size_t>(read);
    }
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count) {
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillInputBuffer(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void termSource(j_decompress_ptr) {}

[[noreturn]] void failed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

// Warnings (a file that ends early, say) are not the user's concern.
void silent(j_common_ptr) {}

class Decompression {
public:
    explicit Decompression(QIODevice& device) {
        info_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = failed;
        errors_.manager.output_message = silent;
        jpeg_create_decompress(&info_);
        source_.device = &device;
        source_.manager.init_source = initSource;
        source_.manager.fill_input_buffer = fillInputBuffer;
        source_.manager.skip_input_data = skipInputData;
        source_.manager.resync_to_restart = jpeg_resync_to_restart;
        source_.manager.term_source = termSource;
        info_.src = &source_.manager;
    }
    ~Decompression() { jpeg_destroy_decompress(&info_); }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    jpeg_decompress_struct& info() { return info_; }

    // Runs one step of libjpeg's; false when it failed. `step` keeps nothing
    // that needs destroying: a failure leaves it by a long jump.
    template <typename Step>
    bool run(Step&& step) {
        if (setjmp(errors_.jump)) {
            return false;
        }
        step();
        return true;
    }

private:
    jpeg_decompress_struct info_{};
    Errors errors_;
    Source source_;
};

bool colouredByLibjpeg(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB;
}

// Start of frame, for every coding; the other markers of that range (C4
// Huffman tables, C8 reserved, CC arithmetic conditioning) are not frames.
bool isFrameHeader(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The nearest of `from` source pixels, starting at `start`, for each of `to`
// target pixels: the one under the target pixel's centre.
std::vector<int> nearest(int start, int from, int to) {
    std::vector<int> index(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        index[static_cast<size_t>(i)] =
            start + static_cast<int>((2 * static_cast<qint64>(i) + 1) * from / (2 * to));
    }
    return index;
}

}  // namespace

QImage JpegDecoder::decode(QIODevice& file, const QRect& rect, QSize size, QImage reuse) {
    if (rect.isEmpty() || size.isEmpty()) {
        return {};
    }
    // Large: libjpeg's state and the input buffer go on the heap.
    const auto decompression = std::make_unique<Decompression>(file);
    jpeg_decompress_struct& info = decompression->info();
    if (!decompression->run([&] { jpeg_read_header(&info, TRUE); }) ||
        !colouredByLibjpeg(info.jpeg_color_space)) {
        return {};
    }
    info.out_color_space = kPixels;
    if (!decompression->run([&] { jpeg_start_decompress(&info); })) {
        return {};
    }
    const int width = static_cast<int>(info.output_width);
    if (!QRect(0, 0, width, static_cast<int>(info.output_height)).contains(rect)) {
        return {};
    }
    const bool reusable =
        reuse.size() == size && reuse.format() == QImage::Format_RGB32 && reuse.isDetached();
    QImage image = reusable ? std::move(reuse) : QImage(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    const std::vector<int> rows = nearest(rect.y(), rect.height(), size.height());
    // Whole rows at their own size are decoded straight into the image.
    const bool asIs = rect.x() == 0 && rect.width() == width && size == rect.size();
    const std::vector<int> columns =
        asIs ? std::vector<int>() : nearest(rect.x(), rect.width(), size.width());
    std::vector<quint32> row(asIs ? 0 : static_cast<size_t>(width));
    const auto rowBytes = static_cast<size_t>(size.width()) * sizeof(quint32);
    uchar* const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const bool decoded = decompression->run([&] {
        if (rect.y() > 0) {
            jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(rect.y()));
        }
        int target = 0;
        while (target < size.height()) {
            const int wanted = rows[static_cast<size_t>(target)];
            auto* line = reinterpret_cast<quint32*>(pixels + target * stride);
            JSAMPROW into =
                asIs ? reinterpret_cast<JSAMPROW>(line) : reinterpret_cast<JSAMPROW>(row.data());
            while (static_cast<int>(info.output_scanline) <= wanted) {
                jpeg_read_scanlines(&info, &into, 1);
            }
            if (!asIs) {
                for (int x = 0; x < size.width(); ++x) {
                    line[x] = row[static_cast<size_t>(columns[static_cast<size_t>(x)])];
                }
            }
            // A row stretched over several target rows is copied.
            for (++target; target < size.height() && rows[static_cast<size_t>(target)] == wanted;
                 ++target) {
                std::memcpy(pixels + target * stride, line, rowBytes);
            }
        }
    });
    return decoded ? image : QImage();
}

QSize JpegDecoder::size(QIODevice& file) {
    uchar start[2];
    if (file.read(reinterpret_cast<char*>(start), 2) != 2 || start[0] != 0xFF || start[1] != 0xD8) {
        return {};
    }
    // Segments up to the start of the scan, each a marker and a length that
    // counts itself; the size is in the frame header among them. Like libjpeg,
    // a file that breaks off before the scan holds no picture.
    QSize size;
    uchar segment[4];
    while (file.read(reinterpret_cast<char*>(segment), 4) == 4 && segment[0] == 0xFF) {
        const int marker = segment[1];
        const int length = segment[2] << 8 | segment[3];
        if (marker == 0xDA) {
            return size;
        }
        if (length < 2 || marker == 0xD9) {
            return {};
        }
        qint64 rest = length - 2;
        if (isFrameHeader(marker)) {
            // Sample precision, then the number of lines and of samples per line.
            uchar frame[5];
            if (rest < 5 || file.read(reinterpret_cast<char*>(frame), 5) != 5) {
                return {};
            }
            size = QSize(frame[3] << 8 | frame[4], frame[1] << 8 | frame[2]);
            rest -= 5;
        }
        if (!file.seek(file.pos() + rest)) {
            return {};
        }
    }
    return {};
}
