#include "support/TestMain.h"

#include <QDirIterator>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

const QString kCommitted = QStringLiteral(PAGINORA_COMMITTED_ASSETS);

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    // The committed assets are what the generator makes, byte for byte.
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
            if (readAll(made.filePath(file)) != readAll(kCommitted + QLatin1Char('/') + file)) {
                differing.append(file);
            }
        }
        QCOMPARE(differing, QStringList());
    }

    void logoIsA256ColourBitmap() {
        const QString path = kCommitted + QStringLiteral("/logo.bmp");
        const QByteArray file = readAll(path);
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
        const QByteArray midi = readAll(kCommitted + QStringLiteral("/Internet.mid"));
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
