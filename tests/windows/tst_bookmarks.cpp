/*
 * Checks the bookmark file functions on real files in the working folder: the exact bytes store()
 * writes, which texts recall() accepts, and that a failed store changes nothing. Functions ending
 * in _data fill a table, and Qt Test runs the function of the same name once for each row, with
 * cleanup() after every run. File names are relative, so the tests rely on the working folder
 * being the temporary one and on finding no bookmark from the test before.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "windows/BookmarkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Counts the entries for this process's open descriptors, as Linux lists them. Reading the list
// may take a descriptor itself, equally in each count, so only the difference between two counts
// means something.
qsizetype openFileCount() {
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .size();
}

}  // namespace

class TestBookmarks : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        for (qint16 n = 1; n <= 4; ++n) {
            // A test may leave a file, a link or a folder under the name: remove() takes the first
            // two, deleting the link and not its target, and rmdir() takes an empty folder. The
            // call that does not fit fails without effect.
            QFile::remove(BookmarkFile::fileName(n));
            QDir().rmdir(BookmarkFile::fileName(n));
        }
    }

    void namesCarryTheNumberAfterABlank() {
        QCOMPARE(BookmarkFile::fileName(1), QStringLiteral("Segnalibro 1"));
        QCOMPARE(BookmarkFile::fileName(4), QStringLiteral("Segnalibro 4"));
    }

    void storeWritesTheDigitsAndALineEnd_data() {
        QTest::addColumn<qint16>("page");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("page 0") << qint16(0) << QByteArray("0\r\n");
        QTest::newRow("page 12") << qint16(12) << QByteArray("12\r\n");
        QTest::newRow("page 331") << qint16(331) << QByteArray("331\r\n");
    }
    void storeWritesTheDigitsAndALineEnd() {
        QFETCH(qint16, page);
        QFETCH(QByteArray, bytes);
        QVERIFY(BookmarkFile::store(2, page));
        // The name is written out here instead of taken from fileName(), so a store under another
        // name fails as well.
        QCOMPARE(TestFiles::read(QStringLiteral("Segnalibro 2")), bytes);
        QCOMPARE(BookmarkFile::recall(2), std::optional<qint16>(page));
    }

    void storeReplacesTheWholeFile() {
        QVERIFY(TestFiles::write(QStringLiteral("Segnalibro 3"), "12345, 6789\r\nmore lines\r\n"));
        // Each text is shorter than the one before: without truncation, 7 stored over the four
        // bytes of 40 would leave "7\r\n\n".
        QVERIFY(BookmarkFile::store(3, 40));
        QVERIFY(BookmarkFile::store(3, 7));
        QCOMPARE(TestFiles::read(QStringLiteral("Segnalibro 3")), QByteArray("7\r\n"));
    }

    void eachBookmarkHasItsOwnFile() {
        QVERIFY(BookmarkFile::store(1, 10));
        QVERIFY(BookmarkFile::store(4, 40));
        QCOMPARE(BookmarkFile::recall(1), std::optional<qint16>(10));
        QCOMPARE(BookmarkFile::recall(4), std::optional<qint16>(40));
        QVERIFY(!BookmarkFile::recall(2));
    }

    // Places where even the super-user cannot write: a folder in the file's
    // place, a name linked to a file of a read-only file system, and a
    // read-only working folder.
    void aStoreThatCannotWriteLeavesEverythingAsItWas_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder in the file's place") << QStringLiteral("folder");
        QTest::newRow("read-only file") << QStringLiteral("read-only file");
        QTest::newRow("read-only folder") << QStringLiteral("read-only folder");
    }
    void aStoreThatCannotWriteLeavesEverythingAsItWas() {
        QFETCH(QString, kind);
        const QString name = BookmarkFile::fileName(1);
        const QString home = QDir::currentPath();
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(name));
        } else if (kind == QStringLiteral("read-only file")) {
            QVERIFY(QFile::link(QStringLiteral("/proc/version"), name));
        } else {
            QVERIFY(QDir::setCurrent(QStringLiteral("/proc")));
        }
        const QFileInfo before(name);
        const QByteArray bytesBefore = TestFiles::read(name);

        const bool stored = BookmarkFile::store(1, 5);
        const QFileInfo after(name);
        const QByteArray bytesAfter = TestFiles::read(name);
        const std::optional<qint16> recalled = BookmarkFile::recall(1);
        // Goes back before the checks, since a failing QVERIFY or QCOMPARE returns at once and
        // would leave cleanup() and the later tests working in /proc.
        QVERIFY(QDir::setCurrent(home));

        QVERIFY(!stored);
        QCOMPARE(after.exists(), before.exists());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(bytesAfter, bytesBefore);
        // None of the three gives a value: a folder cannot be read as a file, /proc/version does
        // not begin with a number, and /proc holds no such file.
        QVERIFY(!recalled);
    }

    void recallOfABookmarkNeverStoredGivesNothing() { QVERIFY(!BookmarkFile::recall(3)); }

    void recallReadsTheFirstValue_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<qint16>>("value");
        const std::optional<qint16> nothing;
        QTest::newRow("as stored") << QByteArray("12\r\n") << std::optional<qint16>(12);
        // Halves go to the even neighbour, 7.5 to 8 and 6.5 to 6, where rounding half up would
        // make 7 of 6.5.
        QTest::newRow("7.5 rounds up to even") << QByteArray("7.5") << std::optional<qint16>(8);
        QTest::newRow("6.5 rounds down to even") << QByteArray("6.5") << std::optional<qint16>(6);
        QTest::newRow("6.6") << QByteArray("6.6\r\n") << std::optional<qint16>(7);
        QTest::newRow("leading blanks") << QByteArray(" 12") << std::optional<qint16>(12);
        QTest::newRow("ends at a comma") << QByteArray("12,3") << std::optional<qint16>(12);
        QTest::newRow("in double quotes") << QByteArray("\"12\"") << std::optional<qint16>(12);
        QTest::newRow("quoted, blanks, comma")
            << QByteArray("  \"7\" , 9\r\n") << std::optional<qint16>(7);
        QTest::newRow("first line only") << QByteArray("3\r\n4\r\n") << std::optional<qint16>(3);
        QTest::newRow("line end alone") << QByteArray("3\n") << std::optional<qint16>(3);
        QTest::newRow("largest") << QByteArray("32767") << std::optional<qint16>(32767);
        QTest::newRow("negative") << QByteArray("-3") << std::optional<qint16>(-3);
        QTest::newRow("empty file") << QByteArray("") << nothing;
        QTest::newRow("empty first line") << QByteArray("\r\n12\r\n") << nothing;
        QTest::newRow("text") << QByteArray("abc") << nothing;
        QTest::newRow("number and text") << QByteArray("12abc") << nothing;
        QTest::newRow("out of range") << QByteArray("40000") << nothing;
        // The even neighbour of 32767.5 is 32768, one past the largest qint16, so the value is
        // refused and not cut down to 32767.
        QTest::newRow("rounds out of range") << QByteArray("32767.5") << nothing;
        QTest::newRow("too low") << QByteArray("-32769") << nothing;
        QTest::newRow("infinite") << QByteArray("inf") << nothing;
    }
    void recallReadsTheFirstValue() {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<qint16>, value);
        QVERIFY(TestFiles::write(QStringLiteral("Segnalibro 4"), text));
        QCOMPARE(BookmarkFile::recall(4), value);
    }

    // Failed and successful operations alike leave no file open.
    void noFileIsLeftOpen() {
        const qsizetype open = openFileCount();
        // Goes through a recall that fails on its text, a store that fails on a folder, then a
        // store and a recall that work; a file left open by one of them would raise the second
        // count.
        QVERIFY(TestFiles::write(QStringLiteral("Segnalibro 2"), "abc"));
        QVERIFY(!BookmarkFile::recall(2));
        QVERIFY(QDir().mkdir(QStringLiteral("Segnalibro 3")));
        QVERIFY(!BookmarkFile::store(3, 9));
        QVERIFY(BookmarkFile::store(2, 9));
        QVERIFY(BookmarkFile::recall(2));
        QCOMPARE(openFileCount(), open);
    }
};

PAGINORA_TEST_MAIN(TestBookmarks)
#include "tst_bookmarks.moc"
