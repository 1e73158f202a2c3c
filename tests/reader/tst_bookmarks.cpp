/*
 * Checks how bookmark numbers and page numbers become small text files and are read back. Most
 * tests store or write a file, then compare its exact bytes and the recalled value. File names
 * such as "Segnalibro 2" are relative, so the tests rely on the current directory being the page
 * folder, and those that remove that folder must make it again and re-enter it. Bookmark files are
 * shared state on disk: each test leaves its own behind, and the slot run after it removes them.
 */
#include "app/Installation.h"
#include "reader/BookmarkFile.h"
#include "support/PageFolderMount.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

// Only the difference between two calls means anything: listing the folder may itself hold a
// descriptor, which then counts in both.
qsizetype openFileCount() {
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .size();
}

// Hidden and system entries are included so that a leftover dot file or a dangling link would show
// too. QDir sorts by name, so two lists of the same entries compare equal; a missing folder gives
// an empty list.
QStringList folderNames() {
    return QDir(Installation::pageFolderPath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

class TestBookmarks : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and data row, failed or skipped ones included. remove() takes a file
    // or a link, rmdir() an empty folder; the call that does not fit fails, and its result is
    // ignored.
    void cleanup() {
        for (qint16 n = 1; n <= 4; ++n) {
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
        QCOMPARE(TestFiles::read(QStringLiteral("Segnalibro 2")), bytes);
        // Page 0 must come back as a value of 0, not as an empty optional.
        QCOMPARE(BookmarkFile::recall(2), std::optional<qint16>(page));
    }

    void storeReplacesTheWholeFile() {
        // The old text is longer than what replaces it, so a store that did not cut the file would
        // leave a tail. Likewise "7\r\n" written over "40\r\n" without cutting would give
        // "7\r\n\n".
        QVERIFY(TestFiles::write(QStringLiteral("Segnalibro 3"), "12345, 6789\r\nmore lines\r\n"));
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
    // place, a file that is read-only by its mode, a read-only page folder, a
    // full disk and a page folder that is gone. Each says why, and what was
    // stored before stays.
    void aStoreThatCannotWriteLeavesEverythingAsItWas_data() {
        // `kind` selects the obstacle the test sets up, and `cause` is the end of the message
        // expected for it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder in the file's place")
            << QStringLiteral("folder") << QStringLiteral("al posto del file c'è una cartella");
        QTest::newRow("read-only file")
            << QStringLiteral("read-only file") << QStringLiteral("il file è di sola lettura");
        QTest::newRow("read-only folder")
            << QStringLiteral("read-only folder")
            << QStringLiteral("la cartella delle pagine non è scrivibile");
        QTest::newRow("full disk")
            << QStringLiteral("full disk") << QStringLiteral("il disco è pieno");
        QTest::newRow("page folder gone") << QStringLiteral("folder gone")
                                          << QStringLiteral("la cartella delle pagine non c'è più");
    }
    void aStoreThatCannotWriteLeavesEverythingAsItWas() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString path = BookmarkFile::filePath(1);
        const QString folder = Installation::pageFolderPath();
        // Stays null in the rows that need no mount. Being owned here, it is also released when
        // the test returns early.
        std::unique_ptr<PageFolderMount> mount;
        QString why;
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QStringLiteral("read-only file")) {
            QVERIFY(TestFiles::write(path, "3\r\n"));
            // The mode changes only after the write, which needs the file writable.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        } else if (kind == QStringLiteral("read-only folder")) {
            QVERIFY(TestFiles::write(path, "3\r\n"));
            mount = PageFolderMount::readOnlyFolder(folder, &why);
        } else if (kind == QStringLiteral("full disk")) {
            QVERIFY(TestFiles::write(path, "3\r\n"));
            mount = PageFolderMount::create(&why);
            if (mount && !mount->fill()) {
                why = QStringLiteral("the file system could not be filled");
            }
        } else {
            QVERIFY(QDir(folder).removeRecursively());
        }
        // A machine that cannot provide the obstacle skips the row before anything is stored,
        // instead of failing it.
        if (!why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        const QFileInfo before(path);
        // Read after the obstacle is in place, so that a later difference comes from the store and
        // not from the set-up.
        const QByteArray bytesBefore = TestFiles::read(path);
        const QStringList namesBefore = folderNames();

        // From here the results are only collected, with the obstacle still there. A failed check
        // returns at once, so checking before the clean-up below would hand a changed page folder
        // to the next row.
        const WholeFile::Written stored = BookmarkFile::store(1, 5);
        const QFileInfo after(path);
        const QByteArray bytesAfter = TestFiles::read(path);
        const QStringList namesAfter = folderNames();
        const std::optional<qint16> recalled = BookmarkFile::recall(1);
        if (mount && kind == QStringLiteral("full disk")) {
            mount->unfill();
        }
        // The mount goes first, so that the permissions and the folder below are set on what lies
        // at that path without it.
        mount.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QDir().mkpath(folder));
        // After a removal the process still stands in the deleted directory, even if one of the
        // same name exists again; relative names need this step.
        QVERIFY(QDir::setCurrent(folder));

        // Must come before the next check, which dereferences the failure that only a failed store
        // has.
        QVERIFY(!stored);
        QCOMPARE(BookmarkFile::storeFailureText(1, *stored.failure()),
                 QStringLiteral("Segnalibro n. 1 non memorizzato: ") + cause);
        QCOMPARE(after.exists(), before.exists());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(bytesAfter, bytesBefore);
        // No new text is left beside it.
        QCOMPARE(namesAfter, namesBefore);
        // Bytes of "3\r\n" give 3 here; a store that had got through would give 5.
        QCOMPARE(recalled, BookmarkFile::firstValue(bytesBefore));
    }

    // The page folder made again while the program runs: the bookmark goes
    // into the folder of that name, not into the one that was removed.
    void aStoreGoesToThePageFolderMadeAgain() {
        const QString folder = Installation::pageFolderPath();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        // Runs while the current directory is still the removed one, so the store has to find the
        // new folder by its path. The result is checked only after the directory is set, so a
        // failure does not upset later tests.
        const WholeFile::Written stored = BookmarkFile::store(2, 17);
        QVERIFY(QDir::setCurrent(folder));
        QVERIFY(stored);
        QCOMPARE(TestFiles::read(folder + QStringLiteral("Segnalibro 2")), QByteArray("17\r\n"));
        QCOMPARE(BookmarkFile::recall(2), std::optional<qint16>(17));
    }

    // A link where the bookmark is (to a file of the user's elsewhere) is
    // replaced by a file of ours; what it led to is never written.
    void aStoreReplacesALinkAndNotItsTarget() {
        QTemporaryDir elsewhere;
        const QString precious = elsewhere.filePath(QStringLiteral("precious"));
        QVERIFY(TestFiles::write(precious, "the user's own\n"));
        QVERIFY(QFile::link(precious, BookmarkFile::filePath(1)));
        QVERIFY(BookmarkFile::store(1, 7));
        // Writing through the link would have put "7\r\n" in this file.
        QCOMPARE(TestFiles::read(precious), QByteArray("the user's own\n"));
        QVERIFY(!QFileInfo(BookmarkFile::filePath(1)).isSymLink());
        QCOMPARE(TestFiles::read(BookmarkFile::filePath(1)), QByteArray("7\r\n"));
    }

    void recallOfABookmarkNeverStoredGivesNothing() { QVERIFY(!BookmarkFile::recall(3)); }

    void recallReadsTheFirstValue_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<qint16>>("value");
        // A typed empty optional, because a row's values must match the column's type exactly and
        // std::nullopt has a type of its own.
        const std::optional<qint16> nothing;
        QTest::newRow("as stored") << QByteArray("12\r\n") << std::optional<qint16>(12);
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
        // The empty line counts as the first value; the 12 below it is not looked for.
        QTest::newRow("empty first line") << QByteArray("\r\n12\r\n") << nothing;
        QTest::newRow("text") << QByteArray("abc") << nothing;
        QTest::newRow("number and text") << QByteArray("12abc") << nothing;
        QTest::newRow("out of range") << QByteArray("40000") << nothing;
        // The half rounds to the even 32768, one above the largest qint16, so the range has to be
        // judged after rounding.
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
        // The baseline for a failed recall, a failed store, a store and a recall that succeed; a
        // file left open by one of them would raise the final count.
        const qsizetype open = openFileCount();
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
