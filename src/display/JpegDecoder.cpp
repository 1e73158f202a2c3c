#include "display/JpegDecoder.h"

#include "display/PictureBound.h"

#include <QFile>
#include <QFuture>
#include <QIODevice>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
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

// Target pixels that take source pixels side by side.
struct Run {
    int target;
    int source;
    int length;
};

std::vector<Run> runsOf(const std::vector<int>& columns) {
    std::vector<Run> runs;
    for (int x = 0; x < static_cast<int>(columns.size()); ++x) {
        const int source = columns[static_cast<size_t>(x)];
        if (!runs.empty() && runs.back().source + runs.back().length == source) {
            ++runs.back().length;
        } else {
            runs.push_back({x, source, 1});
        }
    }
    return runs;
}

// Which source pixel each target pixel of a stretched rectangle takes.
struct Stretch {
    Stretch(const QRect& rect, QSize targetSize, int pictureWidth)
        : size(targetSize),
          rows(nearest(rect.y(), rect.height(), targetSize.height())),
          asIs(rect.x() == 0 && rect.width() == pictureWidth && targetSize == rect.size()),
          columns(asIs ? std::vector<int>() : nearest(rect.x(), rect.width(), targetSize.width())) {
        // A row narrowed a little (a device pixel ratio of 2) is mostly long
        // runs, copied faster as runs than pixel by pixel.
        if (std::vector<Run> found = runsOf(columns); found.size() * 4 <= columns.size()) {
            runs = std::move(found);
        }
    }

    // A decoded row into a target row.
    void copyColumns(const quint32* row, quint32* line) const {
        if (!runs.empty()) {
            for (const Run& run : runs) {
                std::copy_n(row + run.source, run.length, line + run.target);
            }
            return;
        }
        for (int x = 0; x < size.width(); ++x) {
            line[x] = row[columns[static_cast<size_t>(x)]];
        }
    }

    QSize size;
    std::vector<int> rows;
    // Whole rows at their own size are decoded straight into the image.
    bool asIs;
    std::vector<int> columns;
    // The columns as runs, when they are few.
    std::vector<Run> runs;
};

// One pass of libjpeg over a picture, for some of the rows of a stretched
// rectangle of it.
class RowReader {
public:
    explicit RowReader(QIODevice& file)
        // Large: libjpeg's state and the input buffer go on the heap.
        : decompression_(std::make_unique<Decompression>(file)) {}

    // False when the file holds no picture that libjpeg turns into colours,
    // or `rect` does not lie inside it.
    bool start(const QRect& rect) {
        jpeg_decompress_struct& info = decompression_->info();
        if (!decompression_->run([&] { jpeg_read_header(&info, TRUE); }) ||
            !colouredByLibjpeg(info.jpeg_color_space) ||
            !PictureBound::allows(
                QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height)))) {
            return false;
        }
        // Whatever the rest of the file claims, libjpeg fails rather than
        // allocate more.
        info.mem->max_memory_to_use = PictureBound::kJpegMemory;
        info.out_color_space = kPixels;
        return decompression_->run([&] { jpeg_start_decompress(&info); }) &&
               QRect(0, 0, pictureWidth(), static_cast<int>(info.output_height)).contains(rect);
    }

    int pictureWidth() const { return static_cast<int>(decompression_->info().output_width); }

    // Target rows `first` up to `end` of `stretch`, into `image`'s pixels.
    bool read(const Stretch& stretch, int first, int end, uchar* pixels, qsizetype stride) {
        jpeg_decompress_struct& info = decompression_->info();
        std::vector<quint32> row(stretch.asIs ? 0 : static_cast<size_t>(pictureWidth()));
        const auto rowBytes = static_cast<size_t>(stretch.size.width()) * sizeof(quint32);
        return decompression_->run([&] {
            if (first < end && stretch.rows[static_cast<size_t>(first)] > 0) {
                jpeg_skip_scanlines(
                    &info, static_cast<JDIMENSION>(stretch.rows[static_cast<size_t>(first)]));
            }
            int target = first;
            while (target < end) {
                const int wanted = stretch.rows[static_cast<size_t>(target)];
                auto* line = reinterpret_cast<quint32*>(pixels + target * stride);
                JSAMPROW into = stretch.asIs ? reinterpret_cast<JSAMPROW>(line)
                                             : reinterpret_cast<JSAMPROW>(row.data());
                while (static_cast<int>(info.output_scanline) <= wanted) {
                    jpeg_read_scanlines(&info, &into, 1);
                }
                if (!stretch.asIs) {
                    stretch.copyColumns(row.data(), line);
                }
                // A row stretched over several target rows is copied.
                for (++target; target < end && stretch.rows[static_cast<size_t>(target)] == wanted;
                     ++target) {
                    std::memcpy(pixels + target * stride, line, rowBytes);
                }
            }
        });
    }

private:
    std::unique_ptr<Decompression> decompression_;
};

QImage imageFor(QSize size, QImage reuse) {
    const bool reusable =
        reuse.size() == size && reuse.format() == QImage::Format_RGB32 && reuse.isDetached();
    return reusable ? std::move(reuse) : QImage(size, QImage::Format_RGB32);
}

}  // namespace

QImage JpegDecoder::decode(QIODevice& file, const QRect& rect, QSize size, QImage reuse) {
    if (rect.isEmpty() || size.isEmpty()) {
        return {};
    }
    RowReader reader(file);
    if (!reader.start(rect)) {
        return {};
    }
    QImage image = imageFor(size, std::move(reuse));
    const Stretch stretch(rect, size, reader.pictureWidth());
    if (image.isNull() ||
        !reader.read(stretch, 0, size.height(), image.bits(), image.bytesPerLine())) {
        return {};
    }
    return image;
}

QImage JpegDecoder::decodeInTwo(const QString& path, const QRect& rect, QSize size, QImage reuse) {
    QFile top(path);
    if (rect.isEmpty() || size.isEmpty() ||
        !top.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    RowReader topReader(top);
    if (!topReader.start(rect)) {
        return {};
    }
    QImage image = imageFor(size, std::move(reuse));
    if (image.isNull()) {
        return {};
    }
    const Stretch stretch(rect, size, topReader.pictureWidth());
    uchar* const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // The lower part reads the file for itself: libjpeg goes through the rows
    // above it without making pixels of them, which costs about half as much as
    // decoding them. The parts take about as long when the upper one has two
    // thirds of the rows.
    const int split = size.height() * 2 / 3;
    QFuture<bool> lower = QtConcurrent::run([&] {
        QFile bottom(path);
        if (!bottom.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            return false;
        }
        RowReader bottomReader(bottom);
        return bottomReader.start(rect) &&
               bottomReader.read(stretch, split, size.height(), pixels, stride);
    });
    const bool upper = topReader.read(stretch, 0, split, pixels, stride);
    return lower.result() && upper ? image : QImage();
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
