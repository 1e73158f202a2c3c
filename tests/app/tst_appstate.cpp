/*
 * Checks the program's shared state and the settings it draws on, by writing real settings files
 * and having Installation read them. init() puts the default file back before each test and each
 * data row, so a damaged file does not reach the next one. It does not reset appState(); tests
 * that depend on its contents call chooseBook() first, then InitAppState() or InitAppTexts().
 */
#include "app/AppState.h"
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

QString settingsPath() {
    return Installation::pageFolderFile(QString::fromLatin1(Installation::kSettingsFileName));
}

bool writeSettingsFile(const QByteArray& text) {
    QFile file(settingsPath());
    // An existing file may be write-protected, which would make the open fail. When there is no
    // file yet this call fails, and its result is ignored on purpose.
    QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Writes paginora.ini and has the program read it, as it does at start.
void writeSettings(const QByteArray& text) {
    // A failed QVERIFY returns from this helper alone, before the settings are read; a test body
    // that called it is marked as failed but runs on.
    QVERIFY(writeSettingsFile(text));
    Installation::readSettings();
}

void chooseBook(const QString& title) {
    // The whole state is replaced, so nothing set by an earlier test remains. RemoteFolder is not
    // looked up until InitAppState() runs.
    appState() = AppState{};
    appState().BookTitle = title;
}

}  // namespace

class TestAppState : public QObject {
    Q_OBJECT

private slots:
    void init() { writeSettings(Installation::defaultSettingsText()); }

    void startsEmpty() {
        // A local object shows the type's own initial values, untouched by InitAppState() or by
        // other tests.
        const AppState fresh;
        QCOMPARE(fresh.BookTitle, QString());
        QCOMPARE(fresh.OpeningPages, qint16(0));
        QCOMPARE(fresh.PageCount, qint16(0));
        QCOMPARE(fresh.ViewWidth, qint16(1240));
        QCOMPARE(fresh.ViewHeight, qint16(700));
        QCOMPARE(fresh.Subtitle, QStringLiteral("romanzo di Morvani"));
        QCOMPARE(fresh.VersionText, QStringLiteral("2.01.11"));
    }

    void initTwiceEqualsOnce() {
        chooseBook(QStringLiteral("Città di vetro"));
        // Values spoiled on purpose: the comparisons with 1240 and the subtitle show that
        // InitAppState() sets them again.
        appState().ViewWidth = 1;
        appState().Subtitle = QStringLiteral("x");
        InitAppState();
        // A copy, because the second call writes to the same shared state.
        const AppState afterOne = appState();
        InitAppState();
        QCOMPARE(appState().RemoteFolder, afterOne.RemoteFolder);
        QCOMPARE(appState().ViewWidth, qint16(1240));
        QCOMPARE(appState().ViewHeight, qint16(700));
        QCOMPARE(appState().Subtitle, afterOne.Subtitle);
        QCOMPARE(appState().VersionText, afterOne.VersionText);
        // A fixed value is needed as well: two equal but empty folders would pass the comparison
        // above.
        QCOMPARE(afterOne.RemoteFolder, QStringLiteral("libro06"));
    }

    void messageTitleFollowsTheBook() {
        chooseBook(QString());
        InitAppTexts();
        QCOMPARE(appState().MessageTitle, QStringLiteral(": aiuto in linea"));
        appState().BookTitle = QStringLiteral("Nebbia a Trieste");
        // The title is built from BookTitle when InitAppTexts() runs, so a change of book needs
        // another call.
        InitAppTexts();
        QCOMPARE(appState().MessageTitle, QStringLiteral("Nebbia a Trieste: aiuto in linea"));
    }

    // Every built-in title, with its blanks, commas, apostrophes and accents,
    // finds its folder in the default file.
    void everyTitleFindsItsDefaultFolder() {
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            chooseBook(book.Title);
            InitAppState();
            QCOMPARE(appState().RemoteFolder, book.DefaultRemoteFolder);
        }
    }

    // A remote folder that cannot be looked up is the book's default one,
    // never an empty one (which would ask every page at "scr//").
    void aFolderNotFoundIsTheBooksDefault_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("readable");
        QTest::newRow("key missing") << QByteArray("[folders]\nAltro libro=x\n") << true;
        QTest::newRow("no folders group") << QByteArray("[site]\nbase=http://h/\n") << true;
        QTest::newRow("empty value") << QByteArray("[folders]\nIl ritorno=\n") << true;
        QTest::newRow("blank value") << QByteArray("[folders]\nIl ritorno=   \n") << true;
        QTest::newRow("garbage") << QByteArray("\x01\x02=[[[\n") << true;
        QTest::newRow("unreadable") << Installation::defaultSettingsText() << false;
        // Empty bytes stand for no file at all: the test removes the file instead of writing an
        // empty one.
        QTest::newRow("file missing") << QByteArray() << true;
    }
    void aFolderNotFoundIsTheBooksDefault() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, readable);
        if (settings.isEmpty()) {
            QVERIFY(QFile::remove(settingsPath()));
        } else {
            writeSettings(settings);
        }
        if (!readable) {
            // A folder in the file's place cannot be read, not even by root.
            QVERIFY(QFile::remove(settingsPath()));
            QVERIFY(QDir().mkdir(settingsPath()));
        }
        // Reads again because the file may have been removed or replaced by a folder since the
        // last read.
        Installation::readSettings();
        chooseBook(QStringLiteral("Il ritorno"));
        // A marker: if the failed lookup left the old folder in place, the comparison below would
        // find "kept".
        appState().RemoteFolder = QStringLiteral("kept");
        appState().ViewWidth = 3;
        InitAppState();
        // Done before the checks, since a failing one returns at once and the folder left behind
        // would block the next init() from writing its file. On an ordinary file rmdir() does
        // nothing.
        QDir().rmdir(settingsPath());
        const auto rows = BookCatalogue::builtInRows();
        const auto book = std::find_if(rows.begin(), rows.end(), [](const BookEntry& row) {
            return row.Title == QStringLiteral("Il ritorno");
        });
        QVERIFY(book != rows.end());
        // Guards the next comparison, which two empty strings would satisfy.
        QVERIFY(!book->DefaultRemoteFolder.isEmpty());
        QCOMPARE(appState().RemoteFolder, book->DefaultRemoteFolder);
        QCOMPARE(appState().ViewWidth, qint16(1240));
    }

    void siteValuesHaveDefaultsAndReadTheFile() {
        QCOMPARE(Installation::siteBase(), QStringLiteral("http://127.0.0.1:8642/"));
        QCOMPARE(Installation::requestTimeoutMs(), 60000);
        // The file gives the timeout in seconds, fractions allowed: 2.5 becomes 2500 ms. Text that
        // is no number, like "soon" below, gives the default of 60000 ms.
        writeSettings("[site]\nbase=http://127.0.0.1:9/\ncontact=a@b.example\ntimeout=2.5\n");
        QCOMPARE(Installation::siteBase(), QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(Installation::contactAddress(), QStringLiteral("a@b.example"));
        QCOMPARE(Installation::requestTimeoutMs(), 2500);
        writeSettings("[site]\ntimeout=soon\n");
        QCOMPARE(Installation::requestTimeoutMs(), 60000);
    }

    // The file is read at start: an edit made while the program runs takes
    // effect at the next start.
    void settingsAreReadAtStart() {
        writeSettings("[site]\nbase=http://127.0.0.1:9/\n[folders]\nIl ritorno=prima\n");
        // Changes the file on disk without reading it, unlike writeSettings(), so the values read
        // before must still be in force.
        QVERIFY(writeSettingsFile(
            "[site]\nbase=http://127.0.0.1:10/\n[folders]\nIl ritorno=seconda\n"));
        QCOMPARE(Installation::siteBase(), QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(Installation::remoteFolderFor(QStringLiteral("Il ritorno")).value_or(QString()),
                 QStringLiteral("prima"));
        // Preparing the page folder reads the settings again, which stands in for the next start.
        QVERIFY(Installation::preparePageFolder());
        QCOMPARE(Installation::siteBase(), QStringLiteral("http://127.0.0.1:10/"));
        QCOMPARE(Installation::remoteFolderFor(QStringLiteral("Il ritorno")).value_or(QString()),
                 QStringLiteral("seconda"));
    }

    // Whatever the file says, a timeout is a number of milliseconds that fits
    // in an int, a second at least: a shorter one would round to 0, no time
    // limit at all.
    void timeoutsAreBounded_data() {
        QTest::addColumn<QByteArray>("seconds");
        QTest::addColumn<int>("ms");
        // The upper bound is a day: 86400 s * 1000 = 86400000 ms, well inside an int. Larger
        // values, infinity included, are cut to it.
        QTest::newRow("a day") << QByteArray("86400") << 86400000;
        QTest::newRow("past a day") << QByteArray("86400.5") << 86400000;
        QTest::newRow("past int") << QByteArray("1e300") << 86400000;
        QTest::newRow("infinite") << QByteArray("inf") << 86400000;
        // Not-a-number and negative values get the default of 60000 ms, not the nearest bound.
        QTest::newRow("not a number") << QByteArray("nan") << 60000;
        QTest::newRow("negative") << QByteArray("-1e300") << 60000;
        QTest::newRow("a millisecond") << QByteArray("0.001") << 1000;
        QTest::newRow("rounding to 0 ms") << QByteArray("0.0004") << 1000;
        QTest::newRow("the least double") << QByteArray("4e-324") << 1000;
        // 0.9994 s is 999.4 ms, still under the least allowed, so it is raised to 1000.
        QTest::newRow("just under a second") << QByteArray("0.9994") << 1000;
        QTest::newRow("a second and a half") << QByteArray("1.5") << 1500;
    }
    void timeoutsAreBounded() {
        QFETCH(QByteArray, seconds);
        writeSettings("[site]\ntimeout=" + seconds + "\n");
        QTEST(Installation::requestTimeoutMs(), "ms");
    }
};

PAGINORA_TEST_MAIN(TestAppState)
#include "tst_appstate.moc"
