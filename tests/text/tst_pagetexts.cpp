#include "PageRenderer.h"
#include "library/BookCatalogue.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WordAccuracy.h"
#include "text/PageTexts.h"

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

    // Words for words, from the event loop, without loading the recogniser.
    void aPageCarryingItsTextGivesIt_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("the title page") << 0;
        QTest::newRow("a chapter's first page") << 13;
        QTest::newRow("a page of prose") << 7;
    }
    void aPageCarryingItsTextGivesIt() {
        QFETCH(int, page);
        const QString path = pageWithText(page);
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        texts.request(path);
        QCOMPARE(ready.count(), 0);
        QVERIFY(ready.wait());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].toString(), path);
        QCOMPARE(ready[0][1].toString(), ownText(page));
        QCOMPARE(texts.known(path), std::optional<QString>(ownText(page)));
        QVERIFY(!texts.recogniserLoaded());
    }

    // A sighted reader pays nothing: without a request nothing starts, not
    // even a thread, and nothing is known.
    void nothingRunsWithoutARequest() {
        const QString path = pageWithoutText(3);
        const int threads = threadsOfThisProcess();
        PageTexts texts;
        QCOMPARE(texts.known(path), std::optional<QString>());
        QCOMPARE(threadsOfThisProcess(), threads);
        QVERIFY(!texts.recogniserLoaded());
    }

    // The picture alone: its words are recognised, in order.
    void aPageWithoutTextIsRecognised() {
        const QString path = pageWithoutText(3);
        const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::Hidden);
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        texts.request(path);
        QVERIFY(ready.wait(kRecognitionWaitMs));
        QVERIFY(texts.recogniserLoaded());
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
    // result never comes and is not kept. One thread does one page after the
    // other, so the earlier result would have come first.
    void aLaterRequestDropsTheEarlierResult_data() {
        QTest::addColumn<bool>("laterCarriesText");
        QTest::newRow("then a page carrying its text") << true;
        QTest::newRow("then a page kept") << false;
    }
    void aLaterRequestDropsTheEarlierResult() {
        QFETCH(bool, laterCarriesText);
        const QString earlier = pageWithoutText(5);
        const QString later = pageWithText(6);
        PageTexts texts;
        QSignalSpy ready(&texts, &PageTexts::textReady);
        if (!laterCarriesText) {
            texts.request(later);
            QVERIFY(ready.wait());
            ready.clear();
        }
        texts.request(earlier);
        texts.request(later);
        QVERIFY(ready.wait());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].toString(), later);
        QCOMPARE(ready[0][1].toString(), ownText(6));
        // A page asked for again is recognised anew, as the only one asked for.
        texts.request(earlier);
        QVERIFY(ready.wait(kRecognitionWaitMs));
        QCOMPARE(ready.count(), 2);
        QCOMPARE(ready[1][0].toString(), earlier);
        QCOMPARE(texts.known(later), std::optional<QString>(ownText(6)));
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
        QCOMPARE(texts.known(paths[0]), std::optional<QString>());
        for (int i = 1; i < paths.size(); ++i) {
            QCOMPARE(texts.known(paths[i]), std::optional<QString>(ownText(i + 1)));
            QVERIFY(QFile::remove(paths[i]));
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
