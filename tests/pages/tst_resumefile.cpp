/*
 * Runs ResumeFile against a real file in the page folder and checks both ends of it: what keep and
 * recall answer, and the raw bytes, compared through placesIn and textOf. The tests share that one
 * path, so each has to leave it free for the next. Besides plain reading and writing, they put odd
 * things under the name and kill a writing child process.
 */
#include "app/Installation.h"
#include "pages/ResumeFile.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <csignal>

namespace {

QString resumePath() {
    return Installation::pageFolderFile(ResumeFile::fileName());
}

using Places = QMap<QString, ResumePlace>;

}  // namespace

// The alias is needed here: the comma in QMap<QString, ResumePlace> would split the macro's
// argument in two.
Q_DECLARE_METATYPE(Places)

// Where the reader left each book: a small file of the page folder, written
// whole, read with bounds.
class TestResumeFile : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row too. It does not remove a folder, so a test that puts one there
    // has to take it away itself.
    void cleanup() { QFile::remove(resumePath()); }

    void reading_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Places>("places");
        QTest::newRow("empty") << QByteArray() << Places{};
        QTest::newRow("two books") << QByteArray("Lacasasullago\t25\t630\r\nIlfaro\t0\t1054\r\n")
                                   << Places{{"Lacasasullago", {25, 630}}, {"Ilfaro", {0, 1054}}};
        QTest::newRow("LF alone, no final line end")
            << QByteArray("A\t1\t2\nB\t3\t4") << Places{{"A", {1, 2}}, {"B", {3, 4}}};
        // A keeps {1, 2}; the later {9, 9} is dropped, not merged over it.
        QTest::newRow("the first line of a book counts")
            << QByteArray("A\t1\t2\r\nA\t9\t9\r\n") << Places{{"A", {1, 2}}};
        QTest::newRow("a band past the last is skipped")
            << QByteArray("A\t1\t1055\r\nB\t1\t1054\r\n") << Places{{"B", {1, 1054}}};
        QTest::newRow("a page past 16 bits is skipped")
            << QByteArray("A\t32768\t0\r\nB\t32767\t0\r\n") << Places{{"B", {32767, 0}}};
        // Only E is left: A has a sign, B a blank, C no band, D a fourth field, and the fifth line
        // an empty stem.
        QTest::newRow("signs, blanks, missing and extra fields are skipped")
            << QByteArray("A\t-1\t0\nB\t 2\t0\nC\t3\nD\t4\t0\t0\n\t5\t0\nE\t6\t0\n")
            << Places{{"E", {6, 0}}};
        // The digits are counted, not the value: 000001 has six and is skipped, 00001 has five and
        // reads as 1.
        QTest::newRow("digits past five are skipped")
            << QByteArray("A\t000001\t0\nB\t00001\t00000\n") << Places{{"B", {1, 0}}};
    }
    void reading() {
        QFETCH(QByteArray, text);
        QFETCH(Places, places);
        QCOMPARE(ResumeFile::placesIn(text), places);
        // Compares places, not bytes, since the input may have bare LF ends or skipped lines that
        // writing does not bring back.
        QCOMPARE(ResumeFile::placesIn(ResumeFile::textOf(places)), places);
    }

    // Keeping a book's place keeps the others' as they were.
    void keepingOneBookKeepsTheOthers() {
        QVERIFY(ResumeFile::keep(QStringLiteral("A"), {5, 100}));
        QVERIFY(ResumeFile::keep(QStringLiteral("Il faro"), {7, 0}));
        QVERIFY(ResumeFile::keep(QStringLiteral("A"), {6, 630}));
        // The second keep of A replaced its line, so 5 and 100 are gone and no second A follows.
        QCOMPARE(TestFiles::read(resumePath()), QByteArray("A\t6\t630\r\nIl faro\t7\t0\r\n"));
        QCOMPARE(ResumeFile::recall(QStringLiteral("A")), (ResumePlace{6, 630}));
        QCOMPARE(ResumeFile::recall(QStringLiteral("Il faro")), (ResumePlace{7, 0}));
        QCOMPARE(ResumeFile::recall(QStringLiteral("B")), std::nullopt);
    }

    void whatCannotBeKept_data() {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("band");
        QTest::newRow("no book") << QString() << 3 << 0;
        QTest::newRow("a tab in the stem") << QStringLiteral("a\tb") << 3 << 0;
        QTest::newRow("a line end in the stem") << QStringLiteral("a\nb") << 3 << 0;
        QTest::newRow("a stem too long") << QString(201, QLatin1Char('x')) << 3 << 0;
        QTest::newRow("a negative page") << QStringLiteral("A") << -1 << 0;
        QTest::newRow("a band past the last") << QStringLiteral("A") << 3 << 1055;
    }
    void whatCannotBeKept() {
        QFETCH(QString, stem);
        QFETCH(int, page);
        QFETCH(int, band);
        // Both -1 and 3 fit qint16, so the cast changes nothing and the refusal is keep's own.
        QVERIFY(!ResumeFile::keep(stem, {static_cast<qint16>(page), band}));
        QVERIFY(!QFile::exists(resumePath()));
    }

    // A file that is too long, or no regular file, holds no place; a FIFO in
    // its place is never opened, so nothing waits for a writer.
    void hostileFiles() {
        // The first line alone would be a valid place for A; seven bytes over the limit, the whole
        // text counts for nothing.
        QVERIFY(
            TestFiles::write(resumePath(), "A\t1\t2\r\n" + QByteArray(ResumeFile::kMaxBytes, 'x')));
        QCOMPARE(ResumeFile::recall(QStringLiteral("A")), std::nullopt);
        QFile::remove(resumePath());

        QVERIFY(::mkfifo(QFile::encodeName(resumePath()).constData(), 0600) == 0);
        QCOMPARE(ResumeFile::recall(QStringLiteral("A")), std::nullopt);
        QFile::remove(resumePath());

        QVERIFY(QDir().mkpath(resumePath()));
        QCOMPARE(ResumeFile::recall(QStringLiteral("A")), std::nullopt);
        QVERIFY(!ResumeFile::keep(QStringLiteral("A"), {1, 2}));
        // rmdir takes only an empty folder, so this also shows that the refused keep left nothing
        // inside.
        QVERIFY(QDir().rmdir(resumePath()));
    }

    // More books than the file keeps: the first in order makes room.
    void aBoundedNumberOfBooks() {
        // Padding to three digits makes text order follow number order; unpadded, B10 would come
        // before B2.
        for (int n = 0; n < ResumeFile::kMaxBooks + 3; ++n) {
            QVERIFY(ResumeFile::keep(QStringLiteral("B%1").arg(n, 3, 10, QLatin1Char('0')),
                                     {static_cast<qint16>(n), 0}));
        }
        const Places places = ResumeFile::placesIn(TestFiles::read(resumePath()));
        QCOMPARE(places.size(), ResumeFile::kMaxBooks);
        QCOMPARE(places.last(), (ResumePlace{ResumeFile::kMaxBooks + 2, 0}));
    }

    // A process killed while it keeps places leaves the file whole: the text
    // of places it kept before, never a part of one.
    void killedWhileWriting() {
        const QString stem = QStringLiteral("Lacasasullago");
        // The child never writes this book, so finding it after each kill shows that rewriting
        // carries the others along.
        QVERIFY(ResumeFile::keep(QStringLiteral("Altro"), {1, 1}));
        for (int round = 0; round < 12; ++round) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                for (int n = 0;; ++n) {
                    // Page stays within 0 to 359 and band within 0 to 1054, both in range: n =
                    // 1055 gives page 335, band 0.
                    ResumeFile::keep(stem, {static_cast<qint16>(n % 360), n % 1055});
                }
            }
            ::usleep(static_cast<useconds_t>(QRandomGenerator::global()->bounded(2000, 30000)));
            QCOMPARE(::kill(child, SIGKILL), 0);
            int status = 0;
            // Waiting comes before reading: once the child is gone, the file cannot change between
            // the checks below.
            QCOMPARE(::waitpid(child, &status, 0), child);
            const QByteArray text = TestFiles::read(resumePath());
            const Places places = ResumeFile::placesIn(text);
            // A cut line would be skipped or get its line end back, so the text written again
            // would differ.
            QCOMPARE(ResumeFile::textOf(places), text);
            QCOMPARE(places.value(QStringLiteral("Altro")), (ResumePlace{1, 1}));
            // Read back as a new run does.
            QVERIFY(!places.contains(stem) || ResumeFile::recall(stem) == places.value(stem));
        }
        // What a killed write leaves is a temporary file beside it, never the
        // file itself cut short.
        for (const QString& name : QDir(Installation::pageFolderPath()).entryList(QDir::Files)) {
            // The dot keeps the resume file itself out of the match; cleanup would not remove
            // these leftovers.
            if (name.startsWith(ResumeFile::fileName() + QLatin1Char('.'))) {
                QFile::remove(Installation::pageFolderFile(name));
            }
        }
    }
};

PAGINORA_TEST_MAIN(TestResumeFile)
#include "tst_resumefile.moc"
