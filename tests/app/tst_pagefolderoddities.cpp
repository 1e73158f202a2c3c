// What stands in the page folder where the program looks for one of its files
// is not always a file: a FIFO, a device, a folder, a link out of the folder,
// or a file far larger than any of its kind. Each file the program reads takes
// such a thing for a missing file, at once: no read waits on it or reads it
// without end. Each read runs under a hang guard, so that a read that blocks
// fails the test instead of hanging it.
#include "app/Installation.h"
#include "app/ReaderSettings.h"
#include "display/PageFile.h"
#include "media/ManualAudio.h"
#include "media/TunePlayer.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"
#include "pages/ResumeFile.h"
#include "platform/SoundFont.h"
#include "reader/BookmarkFile.h"
#include "support/HangGuard.h"
#include "support/PageImages.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "text/EmbeddedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The program's files, each as the program reads it.
enum class Reader {
    OpeningPage,
    ShownPage,
    Bookmark,
    Tune,
    Settings,
    PageText,
    Resume,
    NightSetting
};
constexpr Reader kReaders[] = {Reader::OpeningPage, Reader::ShownPage,   Reader::Bookmark,
                               Reader::Tune,        Reader::Settings,    Reader::PageText,
                               Reader::Resume,      Reader::NightSetting};
// What stands at the file's name; None is the file itself.
enum class Oddity { None, Fifo, DeviceLink, Folder, LinkOut, Huge };

constexpr qint64 kHugeBytes = qint64{200} * 1024 * 1024;
constexpr int kLastOpeningPage = 2;
const QString kOtherSite = QStringLiteral("http://altrove.example/");
const QString kOddStem = QStringLiteral("001Strano1");
const QString kPageText = QStringLiteral("C'era una volta, perché sì.");

QString readerName(Reader reader) {
    switch (reader) {
        case Reader::OpeningPage:
            return QStringLiteral("opening page at the cache check");
        case Reader::ShownPage:
            return QStringLiteral("page at display");
        case Reader::Bookmark:
            return QStringLiteral("bookmark at recall");
        case Reader::Tune:
            return QStringLiteral("tune");
        case Reader::Settings:
            return QStringLiteral("settings at start");
        case Reader::PageText:
            return QStringLiteral("page's own text");
        case Reader::Resume:
            return QStringLiteral("place to resume at recall");
        case Reader::NightSetting:
            return QStringLiteral("settings at the night key");
    }
    return {};
}

QString oddityName(Oddity oddity) {
    switch (oddity) {
        case Oddity::None:
            return QStringLiteral("the file itself");
        case Oddity::Fifo:
            return QStringLiteral("FIFO");
        case Oddity::DeviceLink:
            return QStringLiteral("link to /dev/zero");
        case Oddity::Folder:
            return QStringLiteral("folder");
        case Oddity::LinkOut:
            return QStringLiteral("link out of the folder");
        case Oddity::Huge:
            return QStringLiteral("200 MB without a line end");
    }
    return {};
}

BookPages oddBook() {
    return BookPages(
        {QStringLiteral("Stranezze"), kOddStem, QStringLiteral("libro01"), kLastOpeningPage},
        Installation::pageFolderPath(), Installation::siteBase());
}

QString pathOf(Reader reader) {
    switch (reader) {
        case Reader::OpeningPage:
            return oddBook().filePath(0);
        case Reader::ShownPage:
            return oddBook().filePath(40);
        case Reader::Bookmark:
            return BookmarkFile::filePath(1);
        case Reader::Tune:
            return Installation::pageFolderFile(QStringLiteral("Internet.mid"));
        case Reader::Settings:
        case Reader::NightSetting:
            return Installation::pageFolderFile(
                QString::fromLatin1(Installation::kSettingsFileName));
        case Reader::PageText:
            return oddBook().filePath(41);
        case Reader::Resume:
            return Installation::pageFolderFile(ResumeFile::fileName());
    }
    return {};
}

QByteArray jpegBytes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.jpg"));
    return PageImages::write(path, QSize(60, 80)) ? TestFiles::read(path) : QByteArray();
}

// What the file holds when it is one.
QByteArray goodBytes(Reader reader) {
    switch (reader) {
        case Reader::OpeningPage:
        case Reader::ShownPage:
            return jpegBytes();
        case Reader::Bookmark:
            return QByteArrayLiteral("12");
        case Reader::Tune:
            return TestFiles::read(Installation::assetPath(QStringLiteral("Internet.mid")));
        case Reader::Settings:
            return QByteArrayLiteral("[site]\nbase=") + kOtherSite.toLatin1() + '\n';
        case Reader::PageText:
            return EmbeddedText::withText(jpegBytes(), kPageText);
        case Reader::Resume:
            return kOddStem.toUtf8() + "\t7\t300\r\n";
        case Reader::NightSetting:
            return QByteArrayLiteral("[reader]\nnight=true\n");
    }
    return {};
}

bool makeOddity(Oddity oddity, const QString& path, const QByteArray& bytes,
                const QTemporaryDir& outside) {
    switch (oddity) {
        case Oddity::None:
            return TestFiles::write(path, bytes);
        case Oddity::Fifo:
            return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        case Oddity::DeviceLink:
            return QFile::link(QStringLiteral("/dev/zero"), path);
        case Oddity::Folder:
            return QDir().mkdir(path);
        case Oddity::LinkOut: {
            const QString target = outside.filePath(QFileInfo(path).fileName());
            return TestFiles::write(target, bytes) && QFile::link(target, path);
        }
        case Oddity::Huge: {
            QFile file(path);
            return TestFiles::write(path, bytes) && file.resize(kHugeBytes);
        }
    }
    return false;
}

// Whether the program used what stands at the name as its file.
bool used(Reader reader) {
    switch (reader) {
        case Reader::OpeningPage:
            return OpeningPagesCached(oddBook());
        case Reader::ShownPage:
            return PageFile::read(pathOf(reader)).has_value();
        case Reader::Bookmark:
            return BookmarkFile::recall(1) == std::optional<qint16>(12);
        case Reader::Tune: {
            TunePlayer player;
            player.setFileName(pathOf(reader));
            player.setCommand(QStringLiteral("open"));
            return player.isOpen();
        }
        case Reader::Settings:
            return Installation::preparePageFolder() && Installation::siteBase() == kOtherSite;
        case Reader::PageText:
            return EmbeddedText::readFile(pathOf(reader)) == std::optional<QString>(kPageText);
        case Reader::Resume:
            return ResumeFile::recall(kOddStem) == std::optional<ResumePlace>({7, 300});
        case Reader::NightSetting:
            // N rewrites the settings it has read.
            return ReaderSettings::setNight(true);
    }
    return false;
}

void removeName(const QString& path) {
    QFile::remove(path);
    QDir().rmdir(path);
}

}  // namespace

Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(Oddity)

class TestPageFolderOddities : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        for (const Reader reader : kReaders) {
            removeName(pathOf(reader));
        }
        for (int n = 1; n <= kLastOpeningPage; ++n) {
            QFile::remove(oddBook().filePath(n));
        }
        QVERIFY(TestFiles::write(pathOf(Reader::Settings), Installation::defaultSettingsText()));
        Installation::readSettings();
    }

    void anOddityIsAMissingFile_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<Oddity>("oddity");
        for (const Reader reader : kReaders) {
            for (const Oddity oddity : {Oddity::None, Oddity::Fifo, Oddity::DeviceLink,
                                        Oddity::Folder, Oddity::LinkOut, Oddity::Huge}) {
                // A long opening page is still one, and its own text is read
                // from its start: their rules are not about size.
                if (oddity == Oddity::Huge &&
                    (reader == Reader::OpeningPage || reader == Reader::PageText)) {
                    continue;
                }
                QTest::addRow("%s, %s", qPrintable(readerName(reader)),
                              qPrintable(oddityName(oddity)))
                    << reader << oddity;
            }
        }
    }
    void anOddityIsAMissingFile() {
        QFETCH(Reader, reader);
        QFETCH(Oddity, oddity);
        if (reader == Reader::Tune && !QFileInfo(SoundFont::generalMidiPath()).isFile()) {
            QSKIP("no General MIDI soundfont here: no tune opens");
        }
        const QByteArray bytes = goodBytes(reader);
        QVERIFY(!bytes.isEmpty());
        for (int n = 1; n <= kLastOpeningPage; ++n) {
            QVERIFY(TestFiles::write(oddBook().filePath(n), jpegBytes()));
        }
        const QTemporaryDir outside;
        QVERIFY(outside.isValid());
        removeName(pathOf(reader));
        QVERIFY(makeOddity(oddity, pathOf(reader), bytes, outside));
        const ManualAudio audio;

        const std::optional<bool> wasUsed = HangGuard::run<bool>([reader] { return used(reader); });

        QVERIFY2(wasUsed, "the read did not end");
        QCOMPARE(*wasUsed, oddity == Oddity::None);
        if (oddity == Oddity::LinkOut) {
            // What the link led to is left as it was.
            QCOMPARE(TestFiles::read(outside.filePath(QFileInfo(pathOf(reader)).fileName())),
                     bytes);
        }
    }

    // A place kept replaces a link or a FIFO at the file's name by a file of
    // its own; the night key is not set in settings it could not read, and
    // leaves them as they stand. Neither writes through a link or waits.
    void aWriteNeverGoesThroughWhatStandsThere_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<Oddity>("oddity");
        QTest::addColumn<bool>("replaced");
        for (const Oddity oddity : {Oddity::Fifo, Oddity::LinkOut}) {
            QTest::addRow("place to resume, %s", qPrintable(oddityName(oddity)))
                << Reader::Resume << oddity << true;
            QTest::addRow("night key, %s", qPrintable(oddityName(oddity)))
                << Reader::NightSetting << oddity << false;
        }
    }
    void aWriteNeverGoesThroughWhatStandsThere() {
        QFETCH(Reader, reader);
        QFETCH(Oddity, oddity);
        QFETCH(bool, replaced);
        const QString path = pathOf(reader);
        const QTemporaryDir outside;
        removeName(path);
        const QByteArray bytes = goodBytes(reader);
        QVERIFY(makeOddity(oddity, path, bytes, outside));
        const std::optional<bool> written = HangGuard::run<bool>([reader] {
            return reader == Reader::Resume ? ResumeFile::keep(kOddStem, {12, 40})
                                            : ReaderSettings::setNight(false);
        });
        QVERIFY2(written, "the write did not end");
        QCOMPARE(*written, replaced);
        const QFileInfo after(path);
        QCOMPARE(after.isFile() && !after.isSymLink(), replaced);
        if (oddity == Oddity::LinkOut) {
            QCOMPARE(TestFiles::read(outside.filePath(after.fileName())), bytes);
        }
        if (replaced) {
            QCOMPARE(ResumeFile::recall(kOddStem), std::optional<ResumePlace>({12, 40}));
        }
    }

    // Settings that cannot be read are written again with the defaults, in
    // place of what stood there; a folder cannot be replaced and stays.
    void settingsThatCannotBeReadAreWrittenAgain_data() {
        QTest::addColumn<Oddity>("oddity");
        QTest::addColumn<bool>("writtenAgain");
        QTest::newRow("FIFO") << Oddity::Fifo << true;
        QTest::newRow("link to /dev/zero") << Oddity::DeviceLink << true;
        QTest::newRow("link out") << Oddity::LinkOut << true;
        QTest::newRow("folder") << Oddity::Folder << false;
        QTest::newRow("too large to be settings") << Oddity::Huge << false;
    }
    void settingsThatCannotBeReadAreWrittenAgain() {
        QFETCH(Oddity, oddity);
        QFETCH(bool, writtenAgain);
        const QString path = pathOf(Reader::Settings);
        const QTemporaryDir outside;
        removeName(path);
        QVERIFY(makeOddity(oddity, path, goodBytes(Reader::Settings), outside));
        const std::optional<bool> prepared =
            HangGuard::run<bool>([] { return Installation::preparePageFolder(); });
        QVERIFY2(prepared, "the start did not end");
        QVERIFY(*prepared);
        const QFileInfo after(path);
        QCOMPARE(after.isFile() && !after.isSymLink() && after.size() < kHugeBytes, writtenAgain);
        if (writtenAgain) {
            QCOMPARE(TestFiles::read(path), Installation::defaultSettingsText());
        }
        QCOMPARE(Installation::siteBase(), QString::fromLatin1(Installation::kDefaultSiteBase));
    }
};

PAGINORA_TEST_MAIN(TestPageFolderOddities)
#include "tst_pagefolderoddities.moc"
