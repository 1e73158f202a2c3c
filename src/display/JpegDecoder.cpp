#include "display/JpegDecoder.h"

#include "display/JpegMetadata.h"
#include "display/PictureBound.h"

#include <QIODevice>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>
#include <vector>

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

boolean readApp1(j_decompress_ptr info);
boolean readApp2(j_decompress_ptr info);

// A decompressor that reports errors by a jump back and keeps quiet, and
// reads the Exif and ICC segments of the header into `metadata`.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorExit error{};
    jpeg_progress_mgr progress{};
    JpegMetadata metadata;
    // The segment read last; a segment is at most 65533 bytes.
    std::vector<char> segment;

    Decompressor() {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jumpBack;
        error.manager.output_message = keepQuiet;
        progress.progress_monitor = limitScans;
        jpeg_create_decompress(&info);
        info.progress = &progress;
        info.client_data = this;
        jpeg_set_marker_processor(&info, JPEG_APP0 + 1, readApp1);
        jpeg_set_marker_processor(&info, JPEG_APP0 + 2, readApp2);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    static Decompressor& of(j_decompress_ptr info) {
        return *static_cast<Decompressor*>(info->client_data);
    }
};

// Reads `count` bytes of a segment to `to` from libjpeg's source. The sources
// here never suspend: at the end of the bytes they give a made-up end of
// image, so a segment that breaks off reads as filled up.
void readSegmentBytes(j_decompress_ptr info, char* to, size_t count) {
    jpeg_source_mgr& source = *info->src;
    while (count > 0) {
        if (source.bytes_in_buffer == 0) {
            source.fill_input_buffer(info);
        }
        const size_t piece = std::min(count, source.bytes_in_buffer);
        std::memcpy(to, source.next_input_byte, piece);
        source.next_input_byte += piece;
        source.bytes_in_buffer -= piece;
        to += piece;
        count -= piece;
    }
}

// The length of the segment's bytes after its length.
size_t readSegmentLength(j_decompress_ptr info) {
    std::array<char, 2> length{};
    readSegmentBytes(info, length.data(), length.size());
    const size_t whole =
        size_t{static_cast<unsigned char>(length[0])} << 8 | static_cast<unsigned char>(length[1]);
    return whole > 2 ? whole - 2 : 0;
}

// Reads a segment whose first bytes say whether it is wanted (`wanted` on
// its length and those bytes); one not wanted is skipped. The bytes read, or
// nothing.
template <typename Wanted>
std::optional<QByteArrayView> readSegment(j_decompress_ptr info, const Wanted& wanted) {
    Decompressor& d = Decompressor::of(info);
    const size_t length = readSegmentLength(info);
    const size_t head = std::min(length, static_cast<size_t>(JpegMetadata::kIdLength));
    d.segment.resize(head);
    readSegmentBytes(info, d.segment.data(), head);
    const QByteArrayView start(d.segment.data(), static_cast<qsizetype>(head));
    if (!wanted(static_cast<qsizetype>(length), start)) {
        if (length > head) {
            (*info->src->skip_input_data)(info, static_cast<long>(length - head));
        }
        return std::nullopt;
    }
    d.segment.resize(length);
    readSegmentBytes(info, d.segment.data() + head, length - head);
    return QByteArrayView(d.segment.data(), static_cast<qsizetype>(length));
}

boolean readApp1(j_decompress_ptr info) {
    JpegMetadata& metadata = Decompressor::of(info).metadata;
    const auto exif = [&](qsizetype, QByteArrayView start) { return metadata.wantsApp1(start); };
    if (const std::optional<QByteArrayView> payload = readSegment(info, exif)) {
        metadata.addApp1(*payload);
    }
    return TRUE;
}

boolean readApp2(j_decompress_ptr info) {
    JpegMetadata& metadata = Decompressor::of(info).metadata;
    const auto profile = [&](qsizetype length, QByteArrayView start) {
        return metadata.wantsApp2(length, start);
    };
    if (const std::optional<QByteArrayView> payload = readSegment(info, profile)) {
        metadata.addApp2(*payload);
    }
    return TRUE;
}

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
    return d.metadata.shownSize(
        {static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height)});
}

JpegMetadata JpegDecoder::metadata(const QByteArray& bytes) {
    Decompressor d;
    return readHeader(d, bytes) ? d.metadata : JpegMetadata();
}

QImage JpegDecoder::decode(const QByteArray& bytes, const std::optional<QRect>& rect) {
    Decompressor d;
    if (!readHeader(d, bytes)) {
        return {};
    }
    const QSize stored(static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height));
    const JpegMetadata& metadata = d.metadata;
    const QSize shown = metadata.shownSize(stored);
    const QRect wanted = rect.value_or(QRect(QPoint(0, 0), shown));
    if (!PictureBound::allows(shown) || wanted.isEmpty() ||
        !QRect(QPoint(0, 0), shown).contains(wanted)) {
        return {};
    }
    // The rows of the stored picture the wanted part lies in: a band of an
    // upright page is the top rows only.
    const QRect source = metadata.storedRect(wanted, stored);
    QImage picture(stored.width(), source.height(), QImage::Format_RGB32);
    if (picture.isNull() ||
        !readRows(d, picture.bits(), picture.bytesPerLine(), source.top(), source.height())) {
        return {};
    }
    if (source.width() != picture.width()) {
        picture = picture.copy(source.left(), 0, source.width(), source.height());
    }
    return metadata.isPlain() ? picture : metadata.shown(picture);
}
