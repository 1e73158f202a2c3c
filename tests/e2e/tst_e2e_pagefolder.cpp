#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "support/PageFolderMount.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

// What stands where the page folder is to be.
enum class Place { File, ReadOnlyFolder };

}  // namespace

Q_DECLARE_METATYPE(Place)

// The real program started on a page folder it cannot use: it says so in a
// box, and when the user has answered, it ends with status 1 without having
// shown any window of its own.
class TestE2ePageFolder : public E2eTestCase {
    Q_OBJECT

private slots:
    void aPageFolderThatCannotBeUsed_data() {
        QTest::addColumn<Place>("place");
        QTest::newRow("a file in the folder's place") << Place::File;
        QTest::newRow("a folder without write access") << Place::ReadOnlyFolder;
    }
    void aPageFolderThatCannotBeUsed() {
        QFETCH(Place, place);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString folder = scratch.filePath(QStringLiteral("Paginora"));
        std::unique_ptr<PageFolderMount> mount;
        if (place == Place::File) {
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(folder));
            QString why;
            mount = PageFolderMount::readOnlyFolder(folder, &why);
            if (!why.isEmpty()) {
                QSKIP(qPrintable(why));
            }
        }

        Program program;
        QVERIFY(program.start(display_.name(), folder));
        const Desktop desktop(display_.name());
        const XWindow box = desktop.waitForWindow(
            program.pid(), [](const XWindow& w) { return w.title == QLatin1String("Paginora"); });
        QVERIFY2(box.isValid(), qPrintable(program.state()));
        QCOMPARE(desktop.windows(program.pid()).size(), 1);
        QVERIFY(desktop.key(box, QStringLiteral("Return")));
        QVERIFY2(program.waitForExit(), qPrintable(program.state()));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
    }
};

PAGINORA_TEST_MAIN(TestE2ePageFolder)
#include "tst_e2e_pagefolder.moc"
