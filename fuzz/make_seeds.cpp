// Writes small odd pictures for the page picture target's seed corpus, each
// made with libjpeg's own settings so that every coding the decoders meet is
// there: progressive, grey, CMYK, full chroma with restart markers, arithmetic
// coding, a picture cut short, headers that claim a huge size, fill bytes and
// stray bytes before markers (which libjpeg passes over), PNG and BMP; and
// page texts in comment segments: whole, in pieces, not UTF-8.
//
//   make_seeds FOLDER
#include "support/LibjpegEncoding.h"
#include "text/EmbeddedText.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <cstdio>

namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// A 24 x 16 gradient in `components` channels, coded as `settings` say.
QByteArray jpeg(J_COLOR_SPACE space, int components, const LibjpegEncoding::Settings& settings) {
    return LibjpegEncoding::encode(
        QSize(kWidth, kHeight), space, components,
        [components](int y, unsigned char* row) {
            for (int i = 0; i < kWidth * components; ++i) {
                row[i] = static_cast<unsigned char>((i * 11 + y * 16) & 0xFF);
            }
        },
        settings);
}

// The same bytes with the frame header claiming `width` x `height`.
QByteArray claiming(QByteArray bytes, int width, int height) {
    const qsizetype frame = bytes.indexOf("\xFF\xC2");
    const int values[] = {height >> 8, height & 0xFF, width >> 8, width & 0xFF};
    for (int i = 0; i < 4; ++i) {
        bytes[frame + 5 + i] = static_cast<char>(values[i]);
    }
    return bytes;
}

// The same bytes with `extra` before the frame header.
QByteArray beforeFrame(QByteArray bytes, const QByteArray& extra) {
    return bytes.insert(bytes.indexOf("\xFF\xC0"), extra);
}

// A comment segment holding a piece of a page's text.
QByteArray textPiece(const QByteArray& utf8) {
    const QByteArray payload = QByteArray(EmbeddedText::kPrefix) + utf8;
    const qsizetype length = payload.size() + 2;
    return QByteArray("\xFF\xFE") + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + payload;
}

// The same bytes with `segments` right after the start of image.
QByteArray afterStart(QByteArray bytes, const QByteArray& segments) {
    return bytes.insert(2, segments);
}

bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const auto plain = [](jpeg_compress_struct&) {};
    const auto progressive = [](jpeg_compress_struct& info) { jpeg_simple_progression(&info); };
    const QByteArray colourProgressive = jpeg(JCS_RGB, 3, progressive);
    const QByteArray baseline = jpeg(JCS_RGB, 3, plain);
    bool ok =
        save(folder + "baseline.jpg", baseline) &&
        save(folder + "fill-bytes.jpg", beforeFrame(baseline, "\xFF\xFF\xFF")) &&
        save(folder + "stray-bytes.jpg", beforeFrame(baseline, "\x00\x41\xFF")) &&
        save(folder + "progressive.jpg", colourProgressive) &&
        save(folder + "grey-progressive.jpg", jpeg(JCS_GRAYSCALE, 1, progressive)) &&
        save(folder + "cmyk.jpg", jpeg(JCS_CMYK, 4, plain)) &&
        save(folder + "full-chroma-restarts.jpg", jpeg(JCS_RGB, 3,
                                                       [](jpeg_compress_struct& info) {
                                                           info.comp_info[0].h_samp_factor = 1;
                                                           info.comp_info[0].v_samp_factor = 1;
                                                           info.restart_interval = 1;
                                                       })) &&
        save(folder + "arithmetic.jpg",
             jpeg(JCS_RGB, 3, [](jpeg_compress_struct& info) { info.arith_code = TRUE; })) &&
        save(folder + "progressive-cut.jpg", colourProgressive.left(200)) &&
        save(folder + "claims-16000.jpg", claiming(colourProgressive, 16000, 16000)) &&
        save(folder + "claims-65500.jpg", claiming(colourProgressive, 65500, 65500)) &&
        save(folder + "claims-four-pages.jpg", claiming(colourProgressive, 4960, 1754)) &&
        save(folder + "text.jpg",
             EmbeddedText::withText(baseline,
                                    QStringLiteral("Capitolo 1\nLa casa sul lago, città"))) &&
        save(folder + "text-in-pieces.jpg",
             afterStart(baseline, textPiece("la s") + QByteArray("\xFF\xFE\x00\x04no", 6) +
                                      textPiece("\xC3") + textPiece("\xA8 sera"))) &&
        save(folder + "text-not-utf8.jpg", afterStart(baseline, textPiece("la s\xC0\xA0ra")));
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            picture.setPixel(x, y, qRgb(x * 10, y * 15, 128));
        }
    }
    ok = ok && picture.save(folder + "picture.png") && picture.save(folder + "picture.bmp");
    return ok ? 0 : 1;
}
