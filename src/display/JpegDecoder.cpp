#include "display/JpegDecoder.h"

#include "display/PictureBound.h"

#include <QIODevice>
#include <QSysInfo>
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

// The two steps around the allocation of the picture, each a frame the jump
// may return to: nothing in them has a destructor to skip.
bool readHeader(jpeg_decompress_struct& info, ErrorExit& error, const QByteArray& bytes) {
    if (setjmp(error.jump)) {
        return false;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    return true;
}

// Decodes the rows from `top` on into `height` rows of `bits`, four bytes a
// pixel in Qt's 32-bit RGB layout.
bool readRows(jpeg_decompress_struct& info, ErrorExit& error, uchar* bits, qsizetype stride,
              int top, int height) {
    if (setjmp(error.jump)) {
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

// Start of frame, for every coding; the other markers of that range (C4
// Huffman tables, C8 reserved, CC arithmetic conditioning) are not frames.
bool isFrameHeader(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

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

QImage JpegDecoder::decode(const QByteArray& bytes, const std::optional<QRect>& rect) {
    jpeg_decompress_struct info{};
    ErrorExit error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpBack;
    error.manager.output_message = keepQuiet;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitScans;
    jpeg_create_decompress(&info);
    info.progress = &progress;
    QImage picture;
    if (readHeader(info, error, bytes)) {
        const QSize size(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
        const QRect wanted = rect.value_or(QRect(QPoint(0, 0), size));
        if (PictureBound::allows(size) && !wanted.isEmpty() &&
            QRect(QPoint(0, 0), size).contains(wanted)) {
            picture = QImage(size.width(), wanted.height(), QImage::Format_RGB32);
            if (picture.isNull() || !readRows(info, error, picture.bits(), picture.bytesPerLine(),
                                              wanted.top(), wanted.height())) {
                picture = QImage();
            }
        }
    }
    jpeg_destroy_decompress(&info);
    if (!picture.isNull() && rect && rect->width() != picture.width()) {
        picture = picture.copy(rect->left(), 0, rect->width(), rect->height());
    }
    return picture;
}
