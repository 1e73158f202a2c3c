#pragma once

#include <QByteArray>
#include <QSize>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

// JPEG files coded by libjpeg itself, for the codings Qt's writer does not
// make: CMYK, arithmetic coding, restart markers.
namespace LibjpegEncoding {

// Writes row `y` of the picture, `components` samples a pixel.
using RowFiller = std::function<void(int y, unsigned char* row)>;
// Changes libjpeg's default settings before coding.
using Settings = std::function<void(jpeg_compress_struct&)>;

inline QByteArray encode(QSize size, J_COLOR_SPACE space, int components, const RowFiller& fillRow,
                         const Settings& settings = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    if (settings) {
        settings(info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(size.width()) * components);
    while (info.next_scanline < info.image_height) {
        fillRow(static_cast<int>(info.next_scanline), row.data());
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
    std::free(buffer);
    return bytes;
}

}  // namespace LibjpegEncoding
