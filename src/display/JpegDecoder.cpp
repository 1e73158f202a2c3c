#include "display/JpegDecoder.h"

#include "display/PictureBound.h"

#include <QIODevice>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

namespace {

// The scans a progressive file may have, as TurboJPEG limits them: each scan
// is another pass over every coefficient, and a small file can hold
// thousands.
constexpr int kMaxScans = 500;

// libjpeg reports an error by a jump back into the function that called it.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

// Warnings (a file that breaks off, whose rest libjpeg fills in) are not
// printed: the picture shows what there is.
void keepQuiet(j_common_ptr) {}

void limitScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        jumpBack(info);
    }
}

// A decompressor that reports errors by a jump back and keeps quiet.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorExit error{};
    jpeg_progress_mgr progress{};

    Decompressor() {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jumpBack;
        error.manager.output_message = keepQuiet;
        progress.progress_monitor = limitScans;
        jpeg_create_decompress(&info);
        info.progress = &progress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// libjpeg's source of bytes read from a device a piece at a time, so that
// reading the header reads no more of a file than the header. At the end it
// gives a made-up end of image, as libjpeg's own sources do.
struct DeviceSource {
    jpeg_source_mgr manager{};
    QIODevice* device = nullptr;
    std::array<JOCTET, 4096> buffer{};

    static DeviceSource& of(j_decompress_ptr info) {
        return *reinterpret_cast<DeviceSource*>(info->src);
    }
    // False at the end, the made-up end of image then in the buffer.
    bool refill() {
        qint64 read = device->read(reinterpret_cast<char*>(buffer.data()),
                                   static_cast<qint64>(buffer.size()));
        const bool more = read > 0;
        if (!more) {
            buffer[0] = 0xFF;
            buffer[1] = JPEG_EOI;
            read = 2;
        }
        manager.next_input_byte = buffer.data();
        manager.bytes_in_buffer = static_cast<size_t>(read);
        return more;
    }
    static void start(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr info) {
        of(info).refill();
        return TRUE;
    }
    static void skip(j_decompress_ptr info, long count) {
        DeviceSource& source = of(info);
        auto rest = static_cast<size_t>(std::max(count, 0L));
        while (rest > source.manager.bytes_in_buffer) {
            rest -= source.manager.bytes_in_buffer;
            if (!source.refill()) {
                return;
            }
        }
        source.manager.next_input_byte += rest;
        source.manager.bytes_in_buffer -= rest;
    }
    static void end(j_decompress_ptr) {}

    explicit DeviceSource(QIODevice& file) : device(&file) {
        manager.init_source = start;
        manager.fill_input_buffer = fill;
        manager.skip_input_data = skip;
        manager.resync_to_restart = jpeg_resync_to_restart;
        manager.term_source = end;
    }
};

// The steps around the allocation of the picture, each a frame the jump may
// return to: nothing in them has a destructor to skip.
bool readHeader(Decompressor& d, const QByteArray& bytes) {
    if (setjmp(d.error.jump)) {
        return false;
    }
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool readHeader(Decompressor& d, DeviceSource& source) {
    if (setjmp(d.error.jump)) {
        return false;
    }
    d.info.src = &source.manager;
    jpeg_read_header(&d.info, TRUE);
    return true;
}

// Decodes the rows from `top` on into `height` rows of `bits`, four bytes a
// pixel in Qt's 32-bit RGB layout.
bool readRows(Decompressor& d, uchar* bits, qsizetype stride, int top, int height) {
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.error.jump)) {
        return false;
    }
    // Alpha rather than a free byte: libjpeg may leave a free byte undefined.
    info.out_color_space =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&info);
    if (top > 0) {
        jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(top));
    }
    const auto end = static_cast<JDIMENSION>(top + height);
    while (info.output_scanline < end) {
        JSAMPROW row =
            bits + qsizetype(info.output_scanline - static_cast<JDIMENSION>(top)) * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Read by libjpeg itself, as the decode reads it: the two never disagree on
// what is a picture or on its size, fill bytes, stray bytes between segments
// and malformed tables alike.
QSize JpegDecoder::size(QIODevice& file) {
    Decompressor d;
    DeviceSource source(file);
    if (!readHeader(d, source)) {
        return {};
    }
    return {static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height)};
}

QImage JpegDecoder::decode(const QByteArray& bytes, const std::optional<QRect>& rect) {
    Decompressor d;
    QImage picture;
    if (readHeader(d, bytes)) {
        const QSize size(static_cast<int>(d.info.image_width),
                         static_cast<int>(d.info.image_height));
        const QRect wanted = rect.value_or(QRect(QPoint(0, 0), size));
        if (PictureBound::allows(size) && !wanted.isEmpty() &&
            QRect(QPoint(0, 0), size).contains(wanted)) {
            picture = QImage(size.width(), wanted.height(), QImage::Format_RGB32);
            if (picture.isNull() || !readRows(d, picture.bits(), picture.bytesPerLine(),
                                              wanted.top(), wanted.height())) {
                picture = QImage();
            }
        }
    }
    if (!picture.isNull() && rect && rect->width() != picture.width()) {
        picture = picture.copy(rect->left(), 0, rect->width(), rect->height());
    }
    return picture;
}
