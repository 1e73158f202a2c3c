// paginora-make-assets OUTDIR
//
// Writes every asset of the program into OUTDIR: the tune, the logo, the icon
// (also in the sizes of the freedesktop icon theme, under icons/hicolor/), the
// desktop entry and the 28 covers. The same program on the same machine
// writes the same bytes every time.

#include "Cover.h"
#include "Icon.h"
#include "IndexedPalette.h"
#include "InternetTune.h"
#include "Logo.h"
#include "library/BookCatalogue.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>
#include <exception>

namespace {

const char kDesktopEntry[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Paginora\n"
    "GenericName=Lettore di ebook\n"
    "Comment=I romanzi di Morvani, editi da software VELMORA\n"
    "Exec=paginora\n"
    "Icon=paginora\n"
    "Keywords=ebook;libro;romanzo;Morvani;VELMORA;\n"
    "Terminal=false\n"
    "Categories=Office;Viewer;\n";

// The sizes a menu or a launcher asks the hicolor icon theme for.
constexpr int kThemeIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) {
        throw std::runtime_error(std::string("cannot encode ") + format);
    }
    return bytes;
}

void makePath(const QDir& out, const QString& path) {
    if (!out.mkpath(path)) {
        throw std::runtime_error("cannot create " + out.filePath(path).toStdString());
    }
}

void writeThemeIcons(const QDir& out) {
    for (const int size : kThemeIconSizes) {
        const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(size);
        makePath(out, folder);
        writeFile(out.filePath(folder + QStringLiteral("/paginora.png")),
                  encode(drawIcon(size), "PNG"));
    }
}

void makeAssets(const QDir& out) {
    makePath(out, QStringLiteral("covers"));
    writeFile(out.filePath(QStringLiteral("Internet.mid")), internetTune());
    writeFile(out.filePath(QStringLiteral("logo.bmp")), encode(toIndexed256(drawLogo()), "BMP"));
    writeFile(out.filePath(QStringLiteral("paginora.png")), encode(drawIcon(256), "PNG"));
    writeThemeIcons(out);
    writeFile(out.filePath(QStringLiteral("paginora.desktop")), kDesktopEntry);
    const auto books = BookCatalogue::builtInRows();
    for (int row = 1; row <= kCoverCount; ++row) {
        const QString name = QStringLiteral("covers/cover%1.jpg").arg(row, 2, 10, QLatin1Char('0'));
        writeFile(out.filePath(name), encode(drawCover(row, books[row - 1].Title), "JPEG", 90));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Drawn off screen, whatever display there is, so nothing depends on it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: paginora-make-assets OUTDIR\n");
        return 2;
    }
    try {
        makeAssets(QDir(QString::fromLocal8Bit(argv[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paginora-make-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
