#include "PageJpeg.h"
#include "display/PagePicture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "text/EmbeddedText.h"

#include <sys/stat.h>
#include <QBuffer>
#include <QDir>
#include <QImage>

namespace {

// A small real picture, as the publisher's tool writes it.
QByteArray plainJpeg() {
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) % 2 * 255));
        }
    }
    return writeJpeg(picture);
}

QByteArray segment(uchar marker, const QByteArray& payload) {
    const qsizetype length = payload.size() + 2;
    QByteArray bytes;
    bytes.append('\xFF').append(static_cast<char>(marker));
    bytes.append(static_cast<char>((length >> 8) & 0xFF)).append(static_cast<char>(length & 0xFF));
    return bytes + payload;
}

QByteArray comment(const QByteArray& payload) {
    return segment(0xFE, payload);
}

QByteArray ours(const QByteArray& utf8) {
    return comment(QByteArray(EmbeddedText::kPrefix) + utf8);
}

// `segments` put right after the start of `jpeg`.
QByteArray withSegments(const QByteArray& segments, const QByteArray& jpeg = plainJpeg()) {
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// `piece` as many times as it takes to reach `bytes` of UTF-8.
QString repeated(const QString& piece, qsizetype bytes) {
    const qsizetype pieceBytes = piece.toUtf8().size();
    return piece.repeated((bytes + pieceBytes - 1) / pieceBytes);
}

}  // namespace

// A page's text in its own JPEG file: written by the publisher's tool, read
// by the reader from the file's header alone, whatever the file holds.
class TestEmbeddedText : public QObject {
    Q_OBJECT

private slots:
    void theTextWrittenIsTheTextRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("a page without words") << QString() << QString();
        const QString line = QStringLiteral("Città di vetro: perché tornò là, all’alba?\nE poi…");
        QTest::newRow("accents and lines") << line << line;
        // Three segments: a text longer than one comment can hold, cut inside
        // its characters by the segments.
        const QString long3 = repeated(QStringLiteral("è così "), 150'000);
        QTest::newRow("several segments") << long3 << long3;
        // Cut at the bound, at a character's start: è takes two bytes.
        const QString tooLong =
            QStringLiteral("a") + repeated(QStringLiteral("è"), EmbeddedText::kMaxTextBytes + 10);
        const QString cut = tooLong.left(1 + (EmbeddedText::kMaxTextBytes - 1) / 2);
        QTest::newRow("beyond the bound") << tooLong << cut;
    }
    void theTextWrittenIsTheTextRead() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const QByteArray jpeg = plainJpeg();
        const QByteArray withText = EmbeddedText::withText(jpeg, text);
        QCOMPARE(EmbeddedText::read(withText), std::optional<QString>(read));
        QCOMPARE_LE(withText.size() - jpeg.size(),
                    EmbeddedText::kMaxTextBytes + 8 * (sizeof(EmbeddedText::kPrefix) + 3));
        // The picture is the same picture, to Qt's reader and to the reader's own.
        QCOMPARE(QImage::fromData(withText, "JPEG"), QImage::fromData(jpeg, "JPEG"));
        QCOMPARE(PagePicture::decodeWhole(withText), PagePicture::decodeWhole(jpeg));
        // The JFIF header stays first.
        QCOMPARE(withText.left(jpeg.indexOf("\xFF\xDB")).left(20), jpeg.left(20));
    }

    // The reader stops at the picture's data: it reads the header and no more.
    void onlyTheHeaderIsRead() {
        const QByteArray bytes = EmbeddedText::withText(plainJpeg(), QStringLiteral("Capitolo 1"));
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(EmbeddedText::read(buffer), std::optional<QString>(QStringLiteral("Capitolo 1")));
        QCOMPARE(buffer.pos(), bytes.indexOf("\xFF\xDA") + 2);
    }

    void otherCommentsAreNotTheText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("another writer's comment")
            << withSegments(comment("Made with GIMP")) << std::optional<QString>();
        QTest::newRow("a comment before ours")
            << withSegments(comment("Made with GIMP") + ours("la sera"))
            << std::optional<QString>(QStringLiteral("la sera"));
        QTest::newRow("a comment between our pieces")
            << withSegments(ours("la se") + comment("x") + segment(0xE1, "Exif") + ours("ra"))
            << std::optional<QString>(QStringLiteral("la sera"));
        QTest::newRow("no JPEG") << QByteArray("GIF89a") + ours("la sera")
                                 << std::optional<QString>();
        QTest::newRow("a prefix of another version")
            << withSegments(comment("PAGINORA-TEXT 9\nla sera")) << std::optional<QString>();
    }
    void otherCommentsAreNotTheText() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(EmbeddedText::read(bytes), text);
    }

    // Outside bytes: every one of these is no text, read without reading
    // beyond what a segment can hold and without a crash.
    void hostileHeadersGiveNoText_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = EmbeddedText::withText(plainJpeg(), QStringLiteral("la sera"));
        const qsizetype textEnd = jpeg.indexOf("la sera") + 7;
        QTest::newRow("cut inside the text") << jpeg.left(textEnd - 3);
        QTest::newRow("cut before the picture's data") << jpeg.left(textEnd + 4);
        QTest::newRow("a length past the end") << plainJpeg().left(2) +
                                                      QByteArray("\xFF\xFE\xFF\xFF", 4) +
                                                      EmbeddedText::kPrefix + "la sera";
        QTest::newRow("a length of one") << withSegments(QByteArray("\xFF\xFE\x00\x01", 4));
        QTest::newRow("a length of zero") << withSegments(QByteArray("\xFF\xFE\x00\x00", 4));
        QTest::newRow("a lone continuation byte") << withSegments(ours("la s\x80ra"));
        QTest::newRow("an overlong encoding") << withSegments(ours("la s\xC0\xA0ra"));
        QTest::newRow("a surrogate") << withSegments(ours("la s\xED\xA0\x80ra"));
        QTest::newRow("a character cut short") << withSegments(ours("la ser\xC3"));
        QTest::newRow("an end of image first")
            << plainJpeg().left(2) + ours("la sera") + QByteArray("\xFF\xD9", 2);
        QByteArray many;
        for (int i = 0; i <= EmbeddedText::kMaxSegments; ++i) {
            many += comment("x");
        }
        QTest::newRow("too many segments") << withSegments(many + ours("la sera"));
        QByteArray huge;
        const QByteArray piece(0xFFFF - 2 - qsizetype{sizeof(EmbeddedText::kPrefix) - 1}, 'a');
        for (qsizetype bytes = 0; bytes <= EmbeddedText::kMaxTextBytes; bytes += piece.size()) {
            huge += ours(piece);
        }
        QTest::newRow("a text beyond the bound") << withSegments(huge);
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("fill bytes to the end") << plainJpeg().left(2) + QByteArray(100'000, '\xFF');
    }
    void hostileHeadersGiveNoText() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(EmbeddedText::read(bytes), std::optional<QString>());
    }

    // A pipe is not a page file: its reader would wait for a writer.
    void aPipeIsNotOpened() {
        const QString pipe = QDir::current().filePath(QStringLiteral("pipe.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(EmbeddedText::readFile(pipe), std::optional<QString>());
        const QString file = QDir::current().filePath(QStringLiteral("page.jpg"));
        QVERIFY(TestFiles::write(file, EmbeddedText::withText(plainJpeg(), QStringLiteral("sì"))));
        QCOMPARE(EmbeddedText::readFile(file), std::optional<QString>(QStringLiteral("sì")));
    }
};

PAGINORA_TEST_MAIN(TestEmbeddedText)
#include "tst_embeddedtext.moc"
