// A folder is held by one holder at a time, and only a real folder is held or
// told to be the user's own: never a symbolic link, a file or nothing.

#include "platform/FolderHold.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

class TestFolderHold : public QObject {
    Q_OBJECT

private slots:
    void oneHolderAtATime() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        std::optional<FolderHold> first(std::in_place, scratch.path());
        QVERIFY(first->isHeld());
        QVERIFY(!FolderHold(scratch.path()).isHeld());
        first.reset();
        QVERIFY(FolderHold(scratch.path()).isHeld());
    }

    void onlyARealFolderCounts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("realFolder");
        QTest::newRow("folder") << "folder" << true;
        QTest::newRow("link to the folder") << "link" << false;
        QTest::newRow("file") << "file" << false;
        QTest::newRow("nothing") << "absent" << false;
    }

    void onlyARealFolderCounts() {
        QFETCH(QString, name);
        QFETCH(bool, realFolder);
        QTemporaryDir scratch;
        const QDir here(scratch.path());
        QVERIFY(here.mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::link(here.filePath(QStringLiteral("folder")),
                            here.filePath(QStringLiteral("link"))));
        QVERIFY(TestFiles::write(here.filePath(QStringLiteral("file")), "not a folder"));

        const QString path = here.filePath(name);
        QCOMPARE(FolderHold::isOwnFolder(path), realFolder);
        QCOMPARE(FolderHold(path).isHeld(), realFolder);
    }
};

QTEST_GUILESS_MAIN(TestFolderHold)
#include "tst_folderhold.moc"
