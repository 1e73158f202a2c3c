#include "display/JpegDecoder.h"

#include <QIODevice>

namespace {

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
