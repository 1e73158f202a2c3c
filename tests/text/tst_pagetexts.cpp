#include "PageRenderer.h"
#include "library/BookCatalogue.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WordAccuracy.h"
#include "text/PageTexts.h"

#include <sys/stat.h>
#include <QDir>
#include <QSignalSpy>

namespace {

// Recognising a page takes about a second on one processor; a loaded machine
// takes longer.
constexpr int kRecognitionWaitMs = 60'000;

const BookEntry& book() {
    return BookCatalogue::builtInRows()[0];
}

QString pagePath(int page) {
    return QDir::current().filePath(QStringLiteral("%1 %2.jpg").arg(book().BookCode).arg(page));
}

// The page as the site serves it now, its text in the file.
QString pageWithText(int page) {
    const QString path = pagePath(page);
    return TestFiles::write(path, RenderPageJpeg(book(), page)) ? path : QString();
}

// The page as the site served it before: the picture alone.
QString pageWithoutText(int page) {
    const QString path = pagePath(page);
    return TestFiles::write(path, RenderPageJpegWithoutText(book(), page)) ? path : QString();
}

QString ownText(int page) {
    return RenderPage(book(), page).text;
}

int threadsOfThisProcess() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

}  // namespace

// The text of the pages the reader shows: the one in the page file, else the
// one recognised in its picture, found only when asked for.
class TestPageTexts : public QObject {
    Q_OBJECT

private slots:
    void init() {
        for (const QString& name : QDir::current().entryList({QStringLiteral("*.jpg")})) {
            QVERIFY(QFile::remove(name));
        }
    }

    // Words for words, from the event loop, without a thread or the recogniser.
    void aPageCarryingItsTextGivesIt_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("the title page") << 0;
        QTest::newRow("a chapter's first page") << 13;
        QTest::newRow("a page of prose") << 7;
    }
    void aPageCarryingItsTextGivesIt() {
        QFETCH(int, page);
        const QString path = pageWithText(page);
        const int threads = threadsOfThisProcess();
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        texts.request(path);
        QCOMPARE(ready.count(), 0);
        QVERIFY(ready.wait());
        QCOMPARE(threadsOfThisProcess(), threads);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].toString(), path);
        QCOMPARE(ready[0][1].toString(), ownText(page));
        QCOMPARE(texts.known(path), std::optional<QString>(ownText(page)));
        QVERIFY(!texts.recogniserLoaded());
    }

    // A sighted reader pays nothing: without a request nothing starts, not
    // even a thread. What a page carries is known all the same.
    void nothingRunsWithoutARequest() {
        const QString without = pageWithoutText(3);
        const QString with = pageWithText(4);
        const int threads = threadsOfThisProcess();
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        QCOMPARE(texts.known(without), std::optional<QString>());
        QCOMPARE(texts.known(with), std::optional<QString>(ownText(4)));
        QCoreApplication::processEvents();
        QCOMPARE(threadsOfThisProcess(), threads);
        QVERIFY(!texts.recogniserLoaded());
        QCOMPARE(ready.count(), 0);
    }

    // The picture alone: its words are recognised, in order, on one thread
    // of its own (a recogniser's helper threads would outlive its work).
    void aPageWithoutTextIsRecognised() {
        const QString path = pageWithoutText(3);
        const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::Hidden);
        const int threads = threadsOfThisProcess();
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        texts.request(path);
        QVERIFY(ready.wait(kRecognitionWaitMs));
        QVERIFY(texts.recogniserLoaded());
        QCOMPARE(threadsOfThisProcess(), threads + 1);
        const QString recognised = ready[0][1].toString();
        const double accuracy = WordAccuracy::of(recognised, ownText(3));
        QVERIFY2(accuracy >= 0.98, qPrintable(QStringLiteral("%1 of the words, read: %2")
                                                  .arg(accuracy)
                                                  .arg(recognised.left(400))));
        QCOMPARE(texts.known(path), std::optional<QString>(recognised));
        // Nothing is written beside the page.
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // A page asked for while another is being recognised: the earlier one's
    // result never comes and is not kept. A third page, recognised by the one
    // thread after the earlier one, comes after anything that could still
    // send.
    void aLaterRequestDropsTheEarlierResult_data() {
        QTest::addColumn<QString>("later");
        QTest::newRow("then a page to recognise") << QStringLiteral("recognised");
        QTest::newRow("then a page carrying its text") << QStringLiteral("carrying");
        QTest::newRow("then a page kept") << QStringLiteral("kept");
    }
    void aLaterRequestDropsTheEarlierResult() {
        QFETCH(QString, later);
        const QString earlier = pageWithoutText(5);
        const QString next =
            later == QLatin1String("recognised") ? pageWithoutText(6) : pageWithText(6);
        const QString third = pageWithoutText(10);
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        if (later == QLatin1String("kept")) {
            texts.request(next);
            QVERIFY(ready.wait());
            ready.clear();
        }
        texts.request(earlier);
        // Loaded for the earlier page, the recogniser is at work on it.
        QTRY_VERIFY_WITH_TIMEOUT(texts.recogniserLoaded(), kRecognitionWaitMs);
        texts.request(next);
        QVERIFY(ready.wait(kRecognitionWaitMs));
        texts.request(third);
        QVERIFY(ready.wait(kRecognitionWaitMs));
        QCOMPARE(ready.count(), 2);
        QCOMPARE(ready[0][0].toString(), next);
        QCOMPARE(ready[1][0].toString(), third);
        QCOMPARE_GE(WordAccuracy::of(ready[0][1].toString(), ownText(6)), 0.98);
        QCOMPARE(texts.known(earlier), std::optional<QString>());
    }

    // A page file that is no picture has no text, and the next page asked for
    // has its own; the file, once a page, has its text too.
    void aFileThatIsNoPageGivesNoText_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("empty") << QStringLiteral("empty");
        QTest::newRow("a web page") << QStringLiteral("html");
        QTest::newRow("a pipe") << QStringLiteral("pipe");
    }
    void aFileThatIsNoPageGivesNoText() {
        QFETCH(QString, kind);
        const QString bad = pagePath(8);
        if (kind == QLatin1String("empty")) {
            QVERIFY(TestFiles::write(bad, QByteArray()));
        } else if (kind == QLatin1String("html")) {
            QVERIFY(TestFiles::write(bad, "<html><body>Sito in manutenzione</body></html>"));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        }
        const QString good = pageWithText(9);
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        texts.request(bad);
        texts.request(good);
        QVERIFY(ready.wait(kRecognitionWaitMs));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].toString(), good);
        QCOMPARE(texts.known(bad), std::optional<QString>());
        QFile::remove(bad);
        QCOMPARE(pageWithText(8), bad);
        texts.request(bad);
        QVERIFY(ready.wait());
        QCOMPARE(ready[1][0].toString(), bad);
        QCOMPARE(ready[1][1].toString(), ownText(8));
    }

    // The last few pages asked for are kept, and given again without
    // reading their files.
    void aFewPagesAreKept() {
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        QStringList paths;
        for (int page = 1; page <= PageTexts::kKept + 1; ++page) {
            paths << pageWithText(page);
            texts.request(paths.last());
            QVERIFY(ready.wait());
        }
        for (const QString& path : paths) {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(texts.known(paths[0]), std::optional<QString>());
        for (int i = 1; i < paths.size(); ++i) {
            QCOMPARE(texts.known(paths[i]), std::optional<QString>(ownText(i + 1)));
        }
        ready.clear();
        texts.request(paths[1]);
        QCOMPARE(ready.count(), 0);
        QVERIFY(ready.wait());
        QCOMPARE(ready[0][1].toString(), ownText(2));
    }
};

PAGINORA_TEST_MAIN(TestPageTexts)
#include "tst_pagetexts.moc"
