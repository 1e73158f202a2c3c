/*
 * Checks how the night choice is read from and written into INI text, first on byte arrays in
 * memory and then on the settings file in the page folder. The table rows drive withNight and
 * nightIn directly, and Qt's own INI reader serves as a second opinion on the rewritten text. The
 * last test goes through setNight and night instead, whose calls build on each other: each step
 * starts from the file and the choice that the step before it left.
 */
#include "app/Installation.h"
#include "app/ReaderSettings.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QString iniPath() {
    return Installation::pageFolderFile(QString::fromLatin1(Installation::kSettingsFileName));
}

// What Qt's own reader of INI files takes from `text`.
QVariant qtValue(const QByteArray& text, const QString& key) {
    // Declared before the settings, so the folder is removed only after the QSettings object that
    // reads from it is gone.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.ini"));
    if (!TestFiles::write(path, text)) {
        return QStringLiteral("not written");
    }
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(key);
}

}  // namespace

// Night mode is one line of paginora.ini's [reader] section: rewritten alone,
// the rest of the file as its author left it.
class TestReaderSettings : public QObject {
    Q_OBJECT

private slots:
    void rewriting_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QByteArray>("rewritten");
        QTest::newRow("empty file") << QByteArray() << true << QByteArray("[reader]\nnight=true\n");
        QTest::newRow("no section: added at the end")
            << QByteArray("; the site\n[site]\nbase=http://x/\n") << true
            << QByteArray("; the site\n[site]\nbase=http://x/\n[reader]\nnight=true\n");
        QTest::newRow("the key replaced in place")
            << QByteArray("[reader]\nnight=true\n[site]\nbase=b\n") << false
            << QByteArray("[reader]\nnight=false\n[site]\nbase=b\n");
        // A section ends just before the next header, so the blank line stays where it was and the
        // new key comes after it, directly above [site].
        QTest::newRow("section without the key: added at its end")
            << QByteArray("[reader]\nother=1\n\n[site]\nbase=b\n") << true
            << QByteArray("[reader]\nother=1\n\nnight=true\n[site]\nbase=b\n");
        QTest::newRow("CR LF kept") << QByteArray("[site]\r\nbase=b\r\n") << true
                                    << QByteArray("[site]\r\nbase=b\r\n[reader]\r\nnight=true\r\n");
        // The new line takes the place of the first copy. The second is found in a repeated
        // [reader] section despite its capitals, blanks and trailing comment, and its whole line
        // goes, leaving that header empty.
        QTest::newRow("every copy of the key goes, one comes back")
            << QByteArray("[reader]\nnight=false\n[x]\n[reader]\n NIGHT = false ; old\n") << true
            << QByteArray("[reader]\nnight=true\n[x]\n[reader]\n");
        QTest::newRow("no final line end") << QByteArray("[site]\nbase=b") << false
                                           << QByteArray("[site]\nbase=b\n[reader]\nnight=false\n");
        // The first line ends in LF, so LF is used throughout. The lone CR at the end does not
        // count as a line end: it stays, and an LF is put after it before the new section.
        QTest::newRow("line ends as the first line's, whatever the last")
            << QByteArray("[site]\nbase=b\r") << true
            << QByteArray("[site]\nbase=b\r\n[reader]\nnight=true\n");
        QTest::newRow("a night key of another section untouched")
            << QByteArray("[site]\nnight=true\n") << false
            << QByteArray("[site]\nnight=true\n[reader]\nnight=false\n");
    }
    void rewriting() {
        QFETCH(QByteArray, text);
        QFETCH(bool, on);
        QFETCH(QByteArray, rewritten);
        QCOMPARE(ReaderSettings::withNight(text, on), rewritten);
        // A second pass must change nothing, or every press of the key would make the file grow or
        // drift.
        QCOMPARE(ReaderSettings::withNight(rewritten, on), rewritten);
        QCOMPARE(ReaderSettings::nightIn(rewritten), on);
        QCOMPARE(qtValue(rewritten, QStringLiteral("reader/night")).toBool(), on);
        // Where the text has no base, as in the empty file, both sides are invalid values and
        // compare equal.
        QCOMPARE(qtValue(rewritten, QStringLiteral("site/base")),
                 qtValue(text, QStringLiteral("site/base")));
    }

    void reading_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing key: off") << QByteArray("[site]\nbase=b\n") << false;
        QTest::newRow("true") << QByteArray("[reader]\nnight=true\n") << true;
        // Section and key match whatever their case and the blanks around them, and the CR before
        // the line end is not part of the value.
        QTest::newRow("1 with blanks") << QByteArray("[ Reader ]\r\n night = 1 \r\n") << true;
        QTest::newRow("false") << QByteArray("[reader]\nnight=false\n") << false;
        QTest::newRow("not a truth value: off") << QByteArray("[reader]\nnight=forse\n") << false;
        QTest::newRow("the last one counts")
            << QByteArray("[reader]\nnight=true\nnight=false\n") << false;
        QTest::newRow("in another section: off") << QByteArray("[site]\nnight=true\n") << false;
        // The length is given because the text starts with a NUL byte, which would otherwise end
        // it at once and leave an empty array. The header is never closed.
        QTest::newRow("binary noise") << QByteArray("\0\xff[reader\n=\n\n", 12) << false;
    }
    void reading() {
        QFETCH(QByteArray, text);
        QFETCH(bool, on);
        QCOMPARE(ReaderSettings::nightIn(text), on);
    }

    // The file in the page folder: the choice written, the rest kept; a file
    // too long is neither read nor rewritten.
    void theInstallationFile() {
        // There is no [reader] section yet, so the first setNight has to append one and the second
        // has to replace the key inside it.
        const QByteArray before = "[site]\nbase=http://127.0.0.1:1/\n; mine\n";
        QVERIFY(TestFiles::write(iniPath(), before));
        QVERIFY(ReaderSettings::setNight(true));
        QCOMPARE(TestFiles::read(iniPath()), before + "[reader]\nnight=true\n");
        QVERIFY(ReaderSettings::night());
        QVERIFY(ReaderSettings::setNight(false));
        QCOMPARE(TestFiles::read(iniPath()), before + "[reader]\nnight=false\n");
        QVERIFY(!ReaderSettings::night());

        // The semicolons make one long comment line, so the text is still valid INI with a night
        // key, and only its length, 21 bytes over the limit, can be the reason to refuse it.
        const QByteArray tooLong =
            "[reader]\nnight=true\n" + QByteArray(ReaderSettings::kMaxFileBytes, ';') + "\n";
        QVERIFY(TestFiles::write(iniPath(), tooLong));
        QVERIFY(!ReaderSettings::setNight(true));
        QCOMPARE(TestFiles::read(iniPath()), tooLong);
        // The choice still holds for this run.
        QVERIFY(ReaderSettings::night());
        QFile::remove(iniPath());
    }
};

PAGINORA_TEST_MAIN(TestReaderSettings)
#include "tst_readersettings.moc"
