#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

const QString kCommitted = QStringLiteral(PAGINORA_COMMITTED_ASSETS);

// The files under `folder`, by path relative to it.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// JPEG encoders of different builds round differently: a channel of a pixel
// may differ by this much, and the mean difference of a channel by this much.
constexpr int kJpegPixelTolerance = 24;
constexpr double kJpegMeanTolerance = 1.0;

// Why two encodings of a picture do not show the same picture; empty when
// they do. Every channel of every pixel counts, exactly or within the JPEG
// tolerance. Pixels are compared as they are drawn, with their colour
// premultiplied by their opacity: a picture drawn premultiplied and stored
// without is rounded differently by different builds where it is partly
// transparent (a colour of 187.5 at opacity 204 stored as 187 or 188), and
// both show the same.
QString pictureDifference(const QByteArray& made, const QByteArray& committed, bool jpeg) {
    const QImage a = QImage::fromData(made).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b =
        QImage::fromData(committed).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.isNull() || b.isNull()) {
        return QStringLiteral("not a picture");
    }
    if (a.size() != b.size()) {
        return QStringLiteral("size %1x%2, not %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    }
    const int allowed = jpeg ? kJpegPixelTolerance : 0;
    int largest = 0;
    qint64 total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (const int shift : {0, 8, 16, 24}) {
                const int difference =
                    std::abs(int((rowA[x] >> shift) & 0xff) - int((rowB[x] >> shift) & 0xff));
                largest = std::max(largest, difference);
                total += difference;
            }
        }
    }
    const double mean = double(total) / (4.0 * a.width() * a.height());
    if (largest > allowed || (jpeg && mean > kJpegMeanTolerance)) {
        return QStringLiteral("pixels differ by up to %1, %2 on average").arg(largest).arg(mean);
    }
    return {};
}

// Why a made asset is not the committed one; empty when it is. Pictures are
// compared by what they show (PNG and BMP encoders differ between library
// builds, JPEG encoders round differently); every other file byte for byte.
QString assetDifference(const QString& file, const QByteArray& made, const QByteArray& committed) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp") ||
        suffix == QLatin1String("jpg")) {
        return pictureDifference(made, committed, suffix == QLatin1String("jpg"));
    }
    return made == committed ? QString() : QStringLiteral("other bytes");
}

QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray committed(const QString& file) {
    return TestFiles::read(kCommitted + QLatin1Char('/') + file);
}

// The committed picture with a change drawn on it, encoded again.
QByteArray drawnOn(const QString& file, const char* format, int quality,
                   const std::function<void(QImage&)>& change) {
    QImage image = QImage::fromData(committed(file));
    change(image);
    return encode(image, format, quality);
}

// The MIDI channels (from 1) that play notes, and those given a program.
struct MidiUse {
    QSet<int> noteChannels;
    QSet<int> programChannels;
};

MidiUse midiUse(const QByteArray& midi) {
    MidiUse use;
    for (qsizetype at = 14; at + 8 <= midi.size();) {
        const qsizetype length = qFromBigEndian<quint32>(midi.constData() + at + 4);
        const QByteArray track = midi.mid(at + 8, length);
        at += 8 + length;
        for (qsizetype i = 0; i < track.size();) {
            while (track[i++] & 0x80) {  // delta time
            }
            const auto status = static_cast<quint8>(track[i]);
            if (status == 0xff) {
                i += 3 + static_cast<quint8>(track[i + 2]);
                continue;
            }
            const int channel = (status & 0x0f) + 1;
            if ((status & 0xf0) == 0x90) {
                use.noteChannels.insert(channel);
            } else if ((status & 0xf0) == 0xc0) {
                use.programChannels.insert(channel);
            }
            i += (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2 : 3;
        }
    }
    return use;
}

}  // namespace

class TestAssets : public QObject {
    Q_OBJECT

private slots:
    // The committed assets are what the generator makes: the same pictures,
    // and the other files byte for byte.
    void generatorRemakesTheCommittedAssets() {
        QTemporaryDir made;
        QVERIFY(made.isValid());
        QProcess generator;
        generator.start(QStringLiteral(PAGINORA_MAKE_ASSETS), {made.path()});
        QVERIFY(generator.waitForFinished(120000));
        QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
        QCOMPARE(generator.exitCode(), 0);

        const QStringList files = filesUnder(kCommitted);
        QCOMPARE(filesUnder(made.path()), files);
        QStringList differing;
        for (const QString& file : files) {
            const QString difference =
                assetDifference(file, TestFiles::read(made.filePath(file)), committed(file));
            if (!difference.isEmpty()) {
                differing.append(file + QStringLiteral(": ") + difference);
            }
        }
        QCOMPARE(differing, QStringList());
    }

    // Another encoding of the same picture passes; a picture that shows
    // something else, however little, does not.
    void theComparisonSeesRealDifferences_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("made");
        QTest::addColumn<bool>("same");
        const QString icon = QStringLiteral("paginora.png");
        const QString logo = QStringLiteral("logo.bmp");
        const QString cover = QStringLiteral("covers/cover05.jpg");
        const QString tune = QStringLiteral("Internet.mid");
        const auto pixel = [](QRgb rgba) {
            return [rgba](QImage& image) { image.setPixel(100, 120, rgba); };
        };
        QTest::newRow("PNG at another compression")
            << icon << drawnOn(icon, "PNG", 0, [](QImage&) {}) << true;
        // As another build stores the icon: at (237, 26) green is 150 of 204
        // premultiplied, 187.5 unpremultiplied, stored as 187 here.
        const auto greenOf = [](QPoint at, int green) {
            return [at, green](QImage& image) {
                image = image.convertToFormat(QImage::Format_ARGB32);
                const QRgb was = image.pixel(at);
                image.setPixel(at, qRgba(qRed(was), green, qBlue(was), qAlpha(was)));
            };
        };
        QTest::newRow("PNG with a partly transparent pixel rounded the other way")
            << icon << drawnOn(icon, "PNG", -1, greenOf({237, 26}, 188)) << true;
        QTest::newRow("PNG with an opaque pixel one level greener")
            << icon
            << drawnOn(icon, "PNG", -1,
                       [greenOf](QImage& image) {
                           const QRgb was = image.pixel(128, 128);
                           QVERIFY(qAlpha(was) == 255 && qGreen(was) < 255);
                           greenOf({128, 128}, qGreen(was) + 1)(image);
                       })
            << false;
        QTest::newRow("PNG with one pixel of another colour")
            << icon << drawnOn(icon, "PNG", -1, pixel(qRgba(1, 2, 3, 255))) << false;
        QTest::newRow("PNG with one pixel less opaque")
            << icon
            << drawnOn(icon, "PNG", -1,
                       [](QImage& image) {
                           const QRgb was = image.pixel(128, 128);
                           image.setPixel(
                               128, 128,
                               qRgba(qRed(was), qGreen(was), qBlue(was), qAlpha(was) - 1));
                       })
            << false;
        QTest::newRow("BMP in 24 bits") << logo << drawnOn(logo, "BMP", -1, [](QImage& image) {
            image = image.convertToFormat(QImage::Format_RGB888);
        }) << true;
        QTest::newRow("BMP with one pixel of another colour")
            << logo
            << drawnOn(logo, "BMP", -1,
                       [](QImage& image) {
                           image.setPixel(10, 10, (image.pixelIndex(10, 10) + 1) % 256);
                       })
            << false;
        QTest::newRow("JPEG encoded again at its quality")
            << cover << drawnOn(cover, "JPEG", 90, [](QImage&) {}) << true;
        QTest::newRow("JPEG with a small patch")
            << cover
            << drawnOn(cover, "JPEG", 90,
                       [](QImage& image) {
                           QPainter(&image).fillRect(40, 40, 6, 6, QColor(250, 250, 250));
                       })
            << false;
        QTest::newRow("JPEG a shade darker")
            << cover
            << drawnOn(cover, "JPEG", 90,
                       [](QImage& image) {
                           QPainter painter(&image);
                           painter.fillRect(image.rect(), QColor(0, 0, 0, 8));
                       })
            << false;
        QTest::newRow("JPEG of another cover")
            << cover << committed(QStringLiteral("covers/cover06.jpg")) << false;
        QByteArray otherTune = committed(tune);
        otherTune[otherTune.size() / 2] = char(otherTune[otherTune.size() / 2] ^ 1);
        QTest::newRow("MIDI with one byte changed") << tune << otherTune << false;
        QTest::newRow("MIDI the same") << tune << committed(tune) << true;
    }
    void theComparisonSeesRealDifferences() {
        QFETCH(QString, file);
        QFETCH(QByteArray, made);
        QFETCH(bool, same);
        QVERIFY(!made.isEmpty());
        // Another encoding is other bytes: only what it shows may pass.
        QCOMPARE(made == committed(file), same && file.endsWith(QLatin1String(".mid")));
        const QString difference = assetDifference(file, made, committed(file));
        QVERIFY2(difference.isEmpty() == same, qPrintable(difference));
    }

    void logoIsA256ColourBitmap() {
        const QString path = kCommitted + QStringLiteral("/logo.bmp");
        const QByteArray file = TestFiles::read(path);
        QVERIFY(file.startsWith("BM"));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + 28), 8);     // bits per pixel
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 46), 256u);  // palette entries
        const QImage logo(path);
        QCOMPARE(logo.size(), QSize(215, 299));
        QCOMPARE(logo.format(), QImage::Format_Indexed8);
    }

    void iconIsASquarePicture() {
        QImageReader icon(kCommitted + QStringLiteral("/paginora.png"));
        QCOMPARE(icon.format(), QByteArray("png"));
        const QImage image = icon.read();
        QCOMPARE(image.width(), image.height());
        QVERIFY(image.width() >= 64);
        QVERIFY(image.hasAlphaChannel());
    }

    // The icon theme's sizes, each a square picture of its own size, as a menu
    // finds it by the folder's name.
    void themeIconsHaveTheirSizes_data() {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QTest::addRow("%dx%d", size, size) << size;
        }
    }
    void themeIconsHaveTheirSizes() {
        QFETCH(int, size);
        QImageReader icon(kCommitted +
                          QStringLiteral("/icons/hicolor/%1x%1/apps/paginora.png").arg(size));
        QCOMPARE(icon.format(), QByteArray("png"));
        const QImage image = icon.read();
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        // Drawn at that size, not left empty: the tile covers the middle.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    // The theme's largest icon is the program's own.
    void theLargestThemeIconIsTheProgramsIcon() {
        const QString theme = QStringLiteral("icons/hicolor/256x256/apps/paginora.png");
        QCOMPARE(
            assetDifference(theme, committed(theme), committed(QStringLiteral("paginora.png"))),
            QString());
    }

    void coversHaveTheirSizes_data() {
        QTest::addColumn<int>("row");
        for (int row = 1; row <= 28; ++row) {
            QTest::addRow("cover %d", row) << row;
        }
    }

    void coversHaveTheirSizes() {
        QFETCH(int, row);
        QImageReader cover(kCommitted +
                           QStringLiteral("/covers/cover%1.jpg").arg(row, 2, 10, QLatin1Char('0')));
        QCOMPARE(cover.format(), QByteArray("jpeg"));
        const QSize size = cover.read().size();
        QVERIFY2(size.width() >= 297 && size.width() <= 417,
                 qPrintable(QString::number(size.width())));
        QVERIFY2(size.height() >= 411 && size.height() <= 620,
                 qPrintable(QString::number(size.height())));
    }

    void coversDifferInSize() {
        QSet<int> sizes;
        for (const QString& file : filesUnder(kCommitted + QStringLiteral("/covers"))) {
            const QSize size = QImageReader(kCommitted + QStringLiteral("/covers/") + file).size();
            sizes.insert(size.width() * 1000 + size.height());
        }
        QVERIFY(sizes.size() > 10);
    }

    // Melody, chords and bass on their own General MIDI programs, and drums on
    // channel 10.
    void tuneHasItsParts() {
        const QByteArray midi = TestFiles::read(kCommitted + QStringLiteral("/Internet.mid"));
        QVERIFY(midi.startsWith("MThd"));
        const MidiUse use = midiUse(midi);
        QVERIFY(use.noteChannels.contains(10));
        QVERIFY(!use.programChannels.contains(10));
        QCOMPARE(use.noteChannels - QSet<int>{10}, use.programChannels);
        QVERIFY(use.programChannels.size() >= 3);
    }
};

PAGINORA_TEST_MAIN(TestAssets)
#include "tst_assets.moc"
