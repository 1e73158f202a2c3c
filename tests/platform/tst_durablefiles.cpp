// What was written reaches the disk: a file's bytes, a folder's names, a whole
// file system at once; a flush that cannot be done says why.

#include "platform/DurableFiles.h"
#include "support/SyscallTrace.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both names are used twice: to create the files, and to recognise their paths in the system call
// trace.
const QString kFolder = QStringLiteral("durable-folder");
const QString kFile = QStringLiteral("durable-page");

}  // namespace

// The first test is also the program that the second one traces. Its name is passed on the command
// line, and its three flushes are counted exactly, so a change to either must be made in both
// places.
class TestDurableFiles : public QObject {
    Q_OBJECT

private slots:
    void flushesWhatWasWritten() {
        QTemporaryDir scratch;
        const QDir here(scratch.path());
        QVERIFY(here.mkdir(kFolder));
        const QString folder = here.filePath(kFolder);
        QFile file(QDir(folder).filePath(kFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file stays open, so these ten bytes may still sit in QFile's own buffer when
        // flushFile() is called.
        QCOMPARE(file.write("page bytes"), qint64(10));

        QString why;
        QVERIFY2(DurableFiles::flushFile(file, &why), qPrintable(why));
        QVERIFY2(DurableFiles::flushFolder(folder, &why), qPrintable(why));
        QVERIFY2(DurableFiles::flushFileSystemOf(folder, &why), qPrintable(why));
    }

    // The flushes above reach the system as one flush of the file, one of its
    // folder and one of the folder's file system: seen in the system calls of
    // this very test program, run under strace.
    void theFlushesReachTheSystem() {
        QTemporaryDir scratch;
        const QString trace = scratch.filePath(QStringLiteral("trace"));
        QProcess traced;
        // strace -f follows threads and child processes, and -y prints the path behind each
        // descriptor, as in fsync(5</tmp/x/durable-folder/durable-page>). Naming the one function
        // keeps the traced copy from starting strace again.
        traced.start(
            QStringLiteral("strace"),
            {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
             QStringLiteral("-e"), QStringLiteral("trace=fsync,syncfs"),
             QCoreApplication::applicationFilePath(), QStringLiteral("flushesWhatWasWritten")});
        // Also false when strace cannot be started, so this test needs it installed.
        QVERIFY(traced.waitForFinished(120000));
        QCOMPARE(traced.exitCode(), 0);
        const QStringList calls = succeededCalls(QString::fromUtf8(TestFiles::read(trace)));
        // Counts the calls whose path ends in nameEnd. The name must stand right before the
        // closing bracket, so a flush of the file inside the folder is not counted as one of the
        // folder. Passing both values to one arg() call keeps a percent sign in the name from
        // being taken for a placeholder.
        const auto called = [&calls](const QString& call, const QString& nameEnd) {
            return calls
                .filter(QRegularExpression(QStringLiteral("^%1\\(\\d+<.*%2>\\)")
                                               .arg(call, QRegularExpression::escape(nameEnd))))
                .size();
        };
        // The scratch folder has a random name in the traced run, so only the end of the path can
        // be compared.
        const QString file = QLatin1Char('/') + kFolder + QLatin1Char('/') + kFile;
        QVERIFY2(called(QStringLiteral("fsync"), file) == 1, qPrintable(calls.join(u'\n')));
        QVERIFY2(called(QStringLiteral("fsync"), QLatin1Char('/') + kFolder) == 1,
                 qPrintable(calls.join(u'\n')));
        QVERIFY2(called(QStringLiteral("syncfs"), QLatin1Char('/') + kFolder) == 1,
                 qPrintable(calls.join(u'\n')));
    }

    void aFlushThatCannotBeDoneSaysWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("no folder") << "absent";
        QTest::newRow("a file, not a folder") << "file";
    }

    void aFlushThatCannotBeDoneSaysWhy() {
        QFETCH(QString, name);
        QTemporaryDir scratch;
        // Written for both rows: one asks for a name that does not exist, the other for this file,
        // which exists but is no folder.
        QVERIFY(TestFiles::write(QDir(scratch.path()).filePath(QStringLiteral("file")), "bytes"));
        const QString path = QDir(scratch.path()).filePath(name);
        QString why;
        QVERIFY(!DurableFiles::flushFolder(path, &why));
        QVERIFY(!why.isEmpty());
        // Emptied so that the second check can pass only on a reason given by the second call.
        why.clear();
        QVERIFY(!DurableFiles::flushFileSystemOf(path, &why));
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDurableFiles)
#include "tst_durablefiles.moc"
