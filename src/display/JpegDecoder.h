#pragma once

#include <QSize>

class QIODevice;

// Reads what the program needs of a JPEG file's headers without decoding it.
class JpegDecoder {
public:
    // The size of the JPEG picture read from `file`, from its frame header;
    // only the segments before the picture's data are read. An empty size when
    // `file` is no JPEG file or breaks off before the picture's data.
    static QSize size(QIODevice& file);
};
