// The page folder at start: made ready when it can be, and otherwise the
// reason, which the program shows before it ends.
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "pages/PartPageFile.h"
#include "platform/PageFolderLeftovers.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/PageFolderMount.h"
#include "support/ProcessGroup.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "windows/PageFolderFailure.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include <unistd.h>

namespace {

// What stands where the page folder is to be.
enum class Place { Missing, Folder, File, InsideAFile, ReadOnlyFolder };

// Who holds a temporary file's lock: nobody, another program here, or one in a
// process id namespace of its own.
enum class Holder { None, Here, OwnPidNamespace };

// Starts `writer`, another program that holds the lock on `path` until its
// process group is ended, and waits until it does.
bool holdLock(QProcess& writer, const QString& path, Holder holder, QString* why) {
    QStringList command = {QStringLiteral("flock"),
                           QStringLiteral("--nonblock"),
                           path,
                           QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           QStringLiteral("echo held; exec sleep 600")};
    if (holder == Holder::OwnPidNamespace) {
        command = QStringList{QStringLiteral("unshare"), QStringLiteral("--pid"),
                              QStringLiteral("--fork")} +
                  command;
    }
    ProcessGroup::own(writer);
    writer.start(command.takeFirst(), command);
    if (!writer.waitForReadyRead(10000) || !writer.readAllStandardOutput().startsWith("held")) {
        *why = QStringLiteral("no lock held by ") + command.join(u' ') + QStringLiteral(": ") +
               QString::fromLocal8Bit(writer.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Holder)

class TestPageFolder : public QObject {
    Q_OBJECT

private slots:
    void init() {
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch_->isValid());
        home_ = qgetenv("PAGINORA_HOME");
        workingDir_ = QDir::currentPath();
    }

    void cleanup() {
        mount_.reset();
        QFile::setPermissions(scratch_->filePath(QStringLiteral("pagine")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PAGINORA_HOME", home_);
        QDir::setCurrent(workingDir_);
        scratch_.reset();
    }

    void preparesWhatCanBeUsed_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("problem");  // how the reason begins; empty: ready
        QTest::newRow("no folder yet") << Place::Missing << QString();
        QTest::newRow("a folder") << Place::Folder << QString();
        QTest::newRow("a file in the folder's place")
            << Place::File << QStringLiteral("al suo posto c'è un file, non una cartella");
        QTest::newRow("a file where a folder above it should be")
            << Place::InsideAFile << QStringLiteral("non è stato possibile crearla (");
        QTest::newRow("a folder without write access")
            << Place::ReadOnlyFolder << QStringLiteral("non vi si può scrivere (");
    }
    void preparesWhatCanBeUsed() {
        QFETCH(Place, place);
        QFETCH(QString, problem);
        QString folder;
        const QString refused = arrange(place, &folder);
        if (!refused.isEmpty()) {
            QSKIP(qPrintable(refused));
        }
        qputenv("PAGINORA_HOME", folder.toUtf8());
        QString reason;
        QCOMPARE(Installation::preparePageFolder(&reason), problem.isEmpty());
        QVERIFY2(reason.startsWith(problem), qPrintable(reason));
        if (problem.isEmpty()) {
            QCOMPARE(QDir::currentPath(), QDir(folder).canonicalPath());
            QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("paginora.ini"))));
        }
        // The check for write access leaves nothing behind.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.probe")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // A run killed in the middle of a download, or of a bookmark's or the
    // settings' store, leaves its temporary file: the next start removes it.
    // Another reader running on the same folder keeps its own: it holds a
    // lock on it, seen even from another process id namespace (a sandbox, a
    // container), where its id means nothing here. Nothing but this program's
    // temporary files goes. %1 stands for the id of a process that has ended,
    // %2 for one still running.
    void startUpRemovesOnlyLeftovers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Holder>("holder");
        QTest::addColumn<bool>("removed");
        const QString part = QStringLiteral("Lacasasullago 3.jpg.~paginora-%1-aB3xYz.part");
        QTest::newRow("a page of a run that ended") << part << Holder::None << true;
        QTest::newRow("a page another reader is writing") << part << Holder::Here << false;
        QTest::newRow("a page a reader in another id namespace is writing")
            << part << Holder::OwnPidNamespace << false;
        QTest::newRow("a page of a running id nobody holds")
            << "Il faro 12.jpg.~paginora-%2-Qw8e9R.part" << Holder::None << true;
        QTest::newRow("a bookmark's text left by a kill")
            << "Segnalibro 1.aB3xYz" << Holder::None << true;
        QTest::newRow("a bookmark's text being written")
            << "Segnalibro 4.aB3xYz" << Holder::OwnPidNamespace << false;
        QTest::newRow("the settings' text left by a kill")
            << "paginora.ini.Qw8e9R" << Holder::None << true;
        QTest::newRow("no bookmark of ours") << "Segnalibro 5.aB3xYz" << Holder::None << false;
        QTest::newRow("another case")
            << "Lacasasullago 3.jpg.~Paginora-%1-aB3xYz.PART" << Holder::None << false;
        QTest::newRow("another program's temporary file")
            << "Lacasasullago 3.jpg.aB3xYz.part" << Holder::None << false;
        QTest::newRow("no process id")
            << "Lacasasullago 3.jpg.~paginora--aB3xYz.part" << Holder::None << false;
        QTest::newRow("a page") << "Lacasasullago 3.jpg" << Holder::None << false;
        QTest::newRow("a bookmark") << "Segnalibro 1" << Holder::None << false;
        QTest::newRow("notes") << "notes.partial" << Holder::None << false;
    }
    void startUpRemovesOnlyLeftovers() {
        QFETCH(QString, name);
        QFETCH(Holder, holder);
        QFETCH(bool, removed);
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForStarted());
        const qint64 endedId = ended.processId();
        QVERIFY(ended.waitForFinished());
        QProcess running;
        running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(running.waitForStarted());
        const auto stopRunning = qScopeGuard([&running] {
            running.kill();
            running.waitForFinished();
        });

        const QString folder = scratch_->filePath(QStringLiteral("pagine"));
        QVERIFY(QDir().mkpath(folder));
        name.replace(QLatin1String("%1"), QString::number(endedId))
            .replace(QLatin1String("%2"), QString::number(running.processId()));
        const QString path = QDir(folder).filePath(name);
        QVERIFY(TestFiles::write(path, "12345"));
        QProcess writer;
        // The lock's holder is flock's child: the whole group ends.
        const auto stopWriter = qScopeGuard([&writer] { ProcessGroup::end(writer); });
        if (holder != Holder::None) {
            QString why;
            if (!holdLock(writer, path, holder, &why)) {
                // Only the super-user may make a process id namespace.
                if (holder == Holder::OwnPidNamespace && ::geteuid() != 0) {
                    QSKIP(qPrintable(why));
                }
                QFAIL(qPrintable(why));
            }
        }
        qputenv("PAGINORA_HOME", folder.toUtf8());
        QVERIFY(Installation::preparePageFolder());
        QCOMPARE(!QFile::exists(path), removed);
    }

    // A download in progress in this very process is claimed too: a start-up
    // sweep of another reader on the folder leaves it, and it becomes the page.
    void aPageBeingWrittenOutlastsASweep() {
        const QString page = scratch_->filePath(QStringLiteral("Il faro 3.jpg"));
        {
            PartPageFile part(page);
            QVERIFY(part.write("first half "));
            PageFolderLeftovers::remove(scratch_->path());
            QVERIFY(part.write("second half"));
            QVERIFY2(part.replacePage(), qPrintable(part.errorString()));
        }
        QCOMPARE(TestFiles::read(page), QByteArray("first half second half"));
        QCOMPARE(QDir(scratch_->path()).entryList(QDir::Files), QStringList{"Il faro 3.jpg"});
    }

    // A first start on a full disk: no settings can be written, and none are
    // left half written (an empty file would never be written again). The
    // program runs on the defaults, every book's remote folder included, and
    // the first start with room writes the settings whole.
    void aFirstStartOnAFullDiskLeavesNoBrokenSettings() {
        const QString folder = scratch_->filePath(QStringLiteral("pagine"));
        QVERIFY(QDir().mkpath(folder));
        QString why;
        std::unique_ptr<PageFolderMount> mount = PageFolderMount::create(&why, folder);
        if (!mount) {
            QSKIP(qPrintable(why));
        }
        QVERIFY(mount->fill());
        qputenv("PAGINORA_HOME", folder.toUtf8());
        QVERIFY(Installation::preparePageFolder());
        const QString settings = QDir(folder).filePath(QStringLiteral("paginora.ini"));
        QVERIFY(!QFileInfo::exists(settings));
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.filter(QStringLiteral("paginora")), QStringList());
        QCOMPARE(Installation::siteBase(), QString::fromLatin1(Installation::kDefaultSiteBase));
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            QCOMPARE(Installation::remoteFolderFor(book.Title), book.DefaultRemoteFolder);
        }

        mount->unfill();
        QVERIFY(Installation::preparePageFolder());
        QCOMPARE(TestFiles::read(settings), Installation::defaultSettingsText());
        mount.reset();
        QVERIFY(QDir::setCurrent(workingDir_));
    }

    // Settings that are there but say nothing (an empty file, blanks) are
    // written again with the defaults; any other file is the user's and stays.
    void emptySettingsAreWrittenAgain_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("writtenAgain");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("blank lines") << QByteArray("\n \r\n\t\n") << true;
        QTest::newRow("only [site]") << QByteArray("[site]\nbase=http://h.example/\n") << false;
        QTest::newRow("Latin-1") << QByteArray("[folders]\nCitt\xE0 di vetro=vetro\n") << false;
    }
    void emptySettingsAreWrittenAgain() {
        QFETCH(QByteArray, text);
        QFETCH(bool, writtenAgain);
        const QString folder = scratch_->filePath(QStringLiteral("pagine"));
        QVERIFY(QDir().mkpath(folder));
        const QString settings = QDir(folder).filePath(QStringLiteral("paginora.ini"));
        QVERIFY(TestFiles::write(settings, text));
        qputenv("PAGINORA_HOME", folder.toUtf8());
        QVERIFY(Installation::preparePageFolder());
        QCOMPARE(TestFiles::read(settings),
                 writtenAgain ? Installation::defaultSettingsText() : text);
        // Whatever the file lacks or cannot say, every book has its folder.
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            QVERIFY(!Installation::remoteFolderFor(book.Title).value_or(QString()).isEmpty());
        }
    }

    // "link/../Paginora" is the folder beside the link's target, where the
    // system goes, not the one beside the link that a cleaning of the text
    // would give.
    void aDotDotAfterALinkIsResolved() {
        const QDir scratch(scratch_->path());
        QVERIFY(scratch.mkpath(QStringLiteral("deep/target")));
        QVERIFY(scratch.mkpath(QStringLiteral("deep/Paginora")));
        QVERIFY(QFile::link(scratch.filePath(QStringLiteral("deep/target")),
                            scratch.filePath(QStringLiteral("link"))));
        qputenv("PAGINORA_HOME", scratch.filePath(QStringLiteral("link/../Paginora")).toUtf8());
        QVERIFY(Installation::preparePageFolder());
        const QString expected =
            QDir(scratch.filePath(QStringLiteral("deep/Paginora"))).canonicalPath() + u'/';
        QCOMPARE(Installation::pageFolderPath(), expected);
        QVERIFY(QFileInfo::exists(expected + QStringLiteral("paginora.ini")));
        QVERIFY(!QFileInfo::exists(scratch.filePath(QStringLiteral("Paginora"))));
    }

    // A relative $PAGINORA_HOME names the folder it named at start: the path
    // is made absolute before the program changes into the folder.
    void aRelativeFolderStaysTheSame() {
        QVERIFY(QDir::setCurrent(scratch_->path()));
        qputenv("PAGINORA_HOME", "pagine");
        QVERIFY(Installation::preparePageFolder());
        const QString expected = QDir(scratch_->path()).absoluteFilePath(QStringLiteral("pagine/"));
        QCOMPARE(Installation::pageFolderPath(), expected);
        QCOMPARE(QDir::currentPath(), QDir(expected).canonicalPath());
        QCOMPARE(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                 expected + QStringLiteral("paginora.ini"));
        QVERIFY(QFile::exists(Installation::pageFolderFile(QStringLiteral("paginora.ini"))));
    }

    // The user reads which folder and why in a box that waits for OK.
    void theFailureIsShownUntilAnswered() {
        const QString folder = QStringLiteral("/home/lettore/Paginora/");
        const QString problem = QStringLiteral("al suo posto c'è un file, non una cartella");
        AnsweredMessageBoxes boxes;
        showPageFolderFailure(folder, problem);
        QCOMPARE(boxes.seen.size(), 1);
        const SeenMessage& box = boxes.seen.first();
        QCOMPARE(box.title, QStringLiteral("Paginora"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QStringLiteral("Paginora non può usare la cartella delle pagine "
                                          "/home/lettore/Paginora: al suo posto c'è un file, non "
                                          "una cartella.\n\nIl programma termina."));
        QCOMPARE(pageFolderFailureText(folder, problem), box.text);
    }

private:
    // Sets `folder` to the page folder's path for the place and makes what
    // stands there. Empty when done, else why it cannot be made here.
    QString arrange(Place place, QString* folder) {
        const QString path = scratch_->filePath(QStringLiteral("pagine"));
        *folder = place == Place::InsideAFile ? path + QStringLiteral("/Paginora") : path;
        QString why;
        switch (place) {
            case Place::Missing:
                break;
            case Place::Folder:
                QDir().mkpath(path);
                break;
            case Place::File:
            case Place::InsideAFile:
                QFile(path).open(QIODevice::WriteOnly);
                break;
            case Place::ReadOnlyFolder:
                QDir().mkpath(path);
                mount_ = PageFolderMount::readOnlyFolder(path, &why);
                break;
        }
        return why;
    }

    std::unique_ptr<QTemporaryDir> scratch_;
    QByteArray home_;
    QString workingDir_;
    std::unique_ptr<PageFolderMount> mount_;
};

PAGINORA_TEST_MAIN(TestPageFolder)
#include "tst_pagefolder.moc"
