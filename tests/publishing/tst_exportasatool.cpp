#include "ExportedFiles.h"
#include "SiteContents.h"
#include "SiteExport.h"
#include "TemporaryExport.h"
#include "support/SyscallTrace.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>

using namespace ExportedFiles;

namespace {

const QString kSite = QStringLiteral("site");

bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// The row of the real book with the fewest pages: the cheapest to export by
// the tool where any book will do.
int smallestBook() {
    const QList<int> rows = SiteContents::rowsWithPages();
    return *std::min_element(rows.cbegin(), rows.cend(), [](int a, int b) {
        return bookOf(a).PageCount < bookOf(b).PageCount;
    });
}

// The temporary folder of an export into parent/site, once it holds `files`.
bool busyExporting(const QString& parent, int files) {
    return waitUntil([&] {
        const QStringList entries = entriesOf(parent);
        return !entries.isEmpty() && entries.first().startsWith(QLatin1Char('.')) &&
               filesUnder(QDir(parent).filePath(entries.first())).size() > files;
    });
}

// A process's state as /proc shows it: 'T' when stopped, 'Z' when it has
// ended; 0 when it is gone.
char processState(pid_t pid) {
    const QByteArray stat = read(QStringLiteral("/proc/%1/stat").arg(pid));
    // "PID (NAME) STATE ...": the name may hold blanks and parentheses.
    const qsizetype state = stat.lastIndexOf(')') + 2;
    return state >= 2 && state < stat.size() ? stat.at(state) : 0;
}

// The tool, stopped (SIGSTOP) in the middle of its export into parent/site
// once its temporary folder holds more than `files` files: a signal sent now
// reaches an export that has not ended, however few its pages. False when the
// export ended first.
bool holdMidExport(const QProcess& tool, const QString& parent, int files) {
    const auto pid = static_cast<pid_t>(tool.processId());
    if (!busyExporting(parent, files) || ::kill(pid, SIGSTOP) != 0) {
        return false;
    }
    const auto stoppedOrEnded = [&] {
        const char state = processState(pid);
        return state == 'T' || state == 'Z' || state == 0;
    };
    return waitUntil(stoppedOrEnded) && processState(pid) == 'T' &&
           entriesOf(parent).value(0).startsWith(QLatin1Char('.'));
}

void letGo(const QProcess& tool) {
    ::kill(static_cast<pid_t>(tool.processId()), SIGCONT);
}

bool makeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("mine") == 4;
}

// The marker of a temporary export in `folder`, as the tool writes it.
bool mark(const QString& folder) {
    QFile marker(folder + QLatin1Char('/') + QLatin1String(TemporaryExport::kMarkerName));
    const QByteArray text(TemporaryExport::kMarkerText);
    return marker.open(QIODevice::WriteOnly) && marker.write(text) == text.size();
}

}  // namespace

// paginora-site's export behaves as a Unix tool: with the signals a person
// sends it, what a killed run left, the disk, and a site served anywhere.
class TestExportAsATool : public QObject {
    Q_OBJECT

private slots:
    // A signal ignored when the tool starts (nohup, a shell's trap) stays
    // ignored: the export it reaches mid-way goes on to the end.
    void ignoredSignalsStayIgnored_data() {
        QTest::addColumn<QStringList>("launcher");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("nohup, hang-up") << QStringList{QStringLiteral("nohup")} << SIGHUP;
        QTest::newRow("interrupt ignored")
            << QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("trap '' INT; exec \"$0\" \"$@\"")}
            << SIGINT;
        QTest::newRow("termination ignored")
            << QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("trap '' TERM; exec \"$0\" \"$@\"")}
            << SIGTERM;
    }
    void ignoredSignalsStayIgnored() {
        QFETCH(QStringList, launcher);
        QFETCH(int, signalNumber);
        const int row = smallestBook();
        QTemporaryDir parent;
        QProcess exporter;
        exporter.start(
            launcher.first(),
            launcher.mid(1) + QStringList{QStringLiteral(PAGINORA_SITE_BINARY),
                                          QStringLiteral("--export"), parent.filePath(kSite),
                                          QStringLiteral("--rows"), QString::number(row)});
        QVERIFY(exporter.waitForStarted(10000));
        QVERIFY(holdMidExport(exporter, parent.path(), 5));
        ::kill(static_cast<pid_t>(exporter.processId()), signalNumber);
        letGo(exporter);
        QVERIFY(exporter.waitForFinished(120000));
        QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
        QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());
        QCOMPARE(entriesOf(parent.path()), QStringList{kSite});
        QCOMPARE(filesUnder(parent.filePath(kSite)), expectedFiles({row}));
    }

    // The first Ctrl+C cleans up; the second ends the tool at once, and what
    // it left is removed by the next export into the same place, which says so.
    void aSecondInterruptEndsAtOnce() {
        const QString row = QString::number(smallestBook());
        QTemporaryDir parent;
        QProcess exporter;
        exporter.start(
            QStringLiteral(PAGINORA_SITE_BINARY),
            {QStringLiteral("--export"), parent.filePath(kSite), QStringLiteral("--rows"), row});
        QVERIFY(exporter.waitForStarted(10000));
        QVERIFY(holdMidExport(exporter, parent.path(), 40));
        const QString leftover = parent.filePath(entriesOf(parent.path()).first());
        // The first one waits while the tool is stopped, then the others come
        // until it has ended.
        ::kill(static_cast<pid_t>(exporter.processId()), SIGINT);
        letGo(exporter);
        do {
            ::kill(static_cast<pid_t>(exporter.processId()), SIGINT);
        } while (!exporter.waitForFinished(5));
        QCOMPARE(exporter.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo(leftover).isDir());

        QProcess again;
        again.start(
            QStringLiteral(PAGINORA_SITE_BINARY),
            {QStringLiteral("--export"), parent.filePath(kSite), QStringLiteral("--rows"), row});
        QVERIFY(again.waitForFinished(120000));
        QCOMPARE(again.exitCode(), 0);
        QVERIFY(again.readAllStandardError().contains(
            QStringLiteral("removed %1, left by an interrupted export").arg(leftover).toUtf8()));
        QCOMPARE(entriesOf(parent.path()), QStringList{kSite});
    }

    // Only the folders of our killed exports into that very place are
    // removed: not one an export still writes (it holds its lock), not a
    // symbolic link, not a file, not one of another name.
    void leftoversAreSweptSafely() {
        QTemporaryDir parent;
        QTemporaryDir elsewhere;
        const QDir here(parent.path());
        const QString killed = here.filePath(QStringLiteral(".site.export-AbC123"));
        const QString running = here.filePath(QStringLiteral(".site.export-Zz9999"));
        QVERIFY(here.mkpath(QStringLiteral(".site.export-AbC123/scr/primi")));
        QVERIFY(makeFile(killed + QStringLiteral("/scr/primi/x 0.jpg")));
        QVERIFY(mark(killed));
        QVERIFY(here.mkpath(QStringLiteral(".site.export-Zz9999")));
        QVERIFY(makeFile(running + QStringLiteral("/index.html")));
        QVERIFY(mark(running));
        // A user's own folders named like a temporary export: no marker, or
        // one that is not ours.
        QVERIFY(here.mkpath(QStringLiteral(".site.export-Backup/scr")));
        QVERIFY(makeFile(here.filePath(QStringLiteral(".site.export-Backup/scr/kept.jpg"))));
        QVERIFY(here.mkpath(QStringLiteral(".site.export-Linked")));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("precious")),
                            here.filePath(QStringLiteral(".site.export-Linked/")) +
                                QLatin1String(TemporaryExport::kMarkerName)));
        const int lock = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
        QVERIFY(makeFile(elsewhere.filePath(QStringLiteral("precious"))));
        QVERIFY(
            QFile::link(elsewhere.path(), here.filePath(QStringLiteral(".site.export-Lnk000"))));
        QVERIFY(here.mkpath(QStringLiteral(".other.export-Qq1111")));
        QVERIFY(here.mkpath(QStringLiteral(".site.export-short")));
        QVERIFY(makeFile(here.filePath(QStringLiteral(".site.export-File11"))));

        const QStringList notes = TemporaryExport::sweepLeftovers(here.filePath(kSite));
        ::close(lock);

        QCOMPARE(notes,
                 (QStringList{
                     QStringLiteral("removed %1, left by an interrupted export").arg(killed),
                     QStringLiteral("left %1 alone: another export is writing it").arg(running)}));
        QCOMPARE(entriesOf(parent.path()),
                 (QStringList{
                     QStringLiteral(".other.export-Qq1111"), QStringLiteral(".site.export-Backup"),
                     QStringLiteral(".site.export-File11"), QStringLiteral(".site.export-Linked"),
                     QStringLiteral(".site.export-Lnk000"), QStringLiteral(".site.export-Zz9999"),
                     QStringLiteral(".site.export-short")}));
        QCOMPARE(filesUnder(here.filePath(QStringLiteral(".site.export-Backup"))),
                 QStringList{QStringLiteral("scr/kept.jpg")});
        QCOMPARE(filesUnder(running), (QStringList{QLatin1String(TemporaryExport::kMarkerName),
                                                   QStringLiteral("index.html")}));
        QCOMPARE(entriesOf(elsewhere.path()), QStringList{QStringLiteral("precious")});
    }

    // Every file and folder of the export is flushed to disk before it is
    // renamed into place (one flush of the file system that holds it), and
    // the rename after it: a power cut never leaves a site in place with
    // empty or missing files.
    void theExportIsOnTheDiskBeforeItIsInPlace() {
        QTemporaryDir parent;
        const QString trace = parent.filePath(QStringLiteral("trace"));
        const QString folder = QDir(parent.path()).filePath(QStringLiteral("out"));
        const int row = smallestBook();
        // The kernel stops the tool only at the calls traced (seccomp-bpf), not at
        // every call.
        QProcess traced;
        traced.start(
            QStringLiteral("strace"),
            {QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"), QStringLiteral("-y"),
             QStringLiteral("-o"), trace, QStringLiteral("-e"),
             QStringLiteral("trace=fsync,syncfs,rename"), QStringLiteral(PAGINORA_SITE_BINARY),
             QStringLiteral("--export"), folder, QStringLiteral("--rows"), QString::number(row)});
        QVERIFY(traced.waitForFinished(120000));
        QCOMPARE(traced.exitCode(), 0);
        QCOMPARE(filesUnder(folder), expectedFiles({row}));

        // The calls that succeeded, without their process numbers, in order.
        const QStringList calls = succeededCalls(QString::fromUtf8(read(trace)));
        const QString temporary = parent.path() + QStringLiteral("/.out.export-");
        const auto putInPlace = std::find_if(calls.cbegin(), calls.cend(), [&](const QString& c) {
            return c.startsWith(QStringLiteral("rename(\"") + temporary) &&
                   c.contains(QStringLiteral(", \"%1\")").arg(folder));
        });
        QVERIFY2(putInPlace != calls.cend(), qPrintable(calls.join(u'\n')));
        QVERIFY(std::any_of(calls.cbegin(), putInPlace, [&](const QString& call) {
            return call.startsWith(QLatin1String("syncfs(")) &&
                   call.contains(QLatin1Char('<') + temporary);
        }));
        QVERIFY(std::any_of(putInPlace, calls.cend(), [&](const QString& call) {
            return call.startsWith(QLatin1String("fsync(")) &&
                   call.contains(QStringLiteral("<%1>)").arg(parent.path()));
        }));
    }

    // The pages of an export link relatively: served under a path of its own
    // (http://host/velmora/), every link leads to a file of the export.
    void linksWorkUnderAnyPath() {
        const QList<BookEntry> books = smallBooks();
        QTemporaryDir parent;
        const QString folder = parent.filePath(kSite);
        SiteExport exporter({3}, books);
        QString error;
        QVERIFY2(exporter.write(folder, {}, nullptr, &error), qPrintable(error));
        const QUrl base(QStringLiteral("http://libri.velmora.example/velmora/"));
        const QStringList files = filesUnder(folder);
        int checked = 0;
        for (const QString& page :
             {QStringLiteral("index.html"), QStringLiteral("compralibri.html")}) {
            for (const QString& link : links(read(QDir(folder).filePath(page)))) {
                if (link.startsWith(QLatin1String("mailto:"))) {
                    continue;
                }
                const QUrl target = base.resolved(QUrl::fromEncoded(link.toUtf8()));
                QVERIFY2(target.path().startsWith(base.path()), qPrintable(link));
                QString file = target.path().mid(base.path().size());
                if (file.isEmpty()) {
                    file = QStringLiteral("index.html");
                }
                QVERIFY2(files.contains(file), qPrintable(link));
                ++checked;
            }
        }
        QVERIFY(checked > books.at(2).PageCount);
    }
};

PAGINORA_TEST_MAIN(TestExportAsATool)
#include "tst_exportasatool.moc"
