#include "PageRenderer.h"
#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "display/PagePicture.h"
#include "net/HttpClient.h"
#include "pages/ResumeFile.h"
#include "reader/BookmarkFile.h"
#include "reader/ReaderSession.h"
#include "reader/ReaderView.h"
#include "support/CataloguePages.h"
#include "support/SiteTestSupport.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "text/PageTexts.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>
#include <functional>

namespace {

// Row 1 of the catalogue: opening pages 0 to 18, pages 0 to 359.
constexpr int kRow = 1;

const BookEntry& book() {
    return CataloguePages::row(kRow);
}

QString pageFile(int page) {
    return CataloguePages::pageFile(book(), page);
}

QString pageFolderFile(int page) {
    return Installation::pageFolderFile(pageFile(page));
}

// A scroll bar as the session's window has it: a value kept inside its
// range, and a change handler run at once for a new value, never for the same.
struct Bar {
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    std::function<void()> changed;

    void set(int wanted) {
        const int next = std::clamp(wanted, minimum, maximum);
        if (next == value) {
            return;
        }
        value = next;
        changed();
    }
};

// The reader's controls without widgets: its picture clip and the box's
// picture are real (page files read, bands cut), the bars follow the scroll
// bars' rule, and every step the session takes is written to the trace.
class TracingView final : public ReaderView {
public:
    class Hold final : public DownloadHold {
    public:
        explicit Hold(TracingView& view) : view_(view) {
            ++view_.holds;
            view_.trace << QStringLiteral("busy");
        }
        ~Hold() override {
            --view_.holds;
            view_.trace << QStringLiteral("idle");
        }

    private:
        TracingView& view_;
    };

    explicit TracingView(ReaderSession& session) {
        pageBar.changed = [&session] { session.changePage(); };
        bandBar.minimum = 0;
        bandBar.maximum = ReaderSession::bandBarMaximum(appState().ViewHeight);
        bandBar.changed = [this, &session] {
            trace << QStringLiteral("band bar %1").arg(bandBar.value);
            session.moveBand();
        };
    }

    int pageBarValue() const override { return pageBar.value; }
    void setPageBarValue(int value) override { pageBar.set(value); }
    int pageBarMinimum() const override { return pageBar.minimum; }
    int pageBarMaximum() const override { return pageBar.maximum; }
    void setPageBarMaximum(int maximum) override { pageBar.maximum = maximum; }
    int bandBarValue() const override { return bandBar.value; }
    void setBandBarValue(int value) override { bandBar.set(value); }

    void setTitle(const QString& text) override {
        title = text;
        trace << QStringLiteral("title");
    }
    // What follows a shown page (its text for assistive technologies) is the
    // window's; the steps traced here end with the band.
    void pageShown() override {}
    void clearPicture() override {
        box.reset();
        trace << QStringLiteral("clear");
    }
    void loadPicture(const QString& path) override {
        PagePicture reader;
        if (reader.load(path)) {
            box = reader.whole();
        }
        trace << QStringLiteral("load ") + QFileInfo(path).fileName();
    }
    void showBand(const QRect& band) override {
        if (!box) {
            trace << QStringLiteral("no picture");
            return;
        }
        clip.take(*box);
        const std::optional<PageRegion> cut = clip.clip(band);
        if (!cut) {
            trace << QStringLiteral("whole page");
            return;
        }
        box = cut;
        trace << QStringLiteral("band %1").arg(cut->rect.top());
    }
    void decodeAhead(const QStringList& paths, QSize) override {
        QStringList names;
        for (const QString& path : paths) {
            names << QFileInfo(path).fileName();
        }
        trace << QStringLiteral("ahead ") + names.join(QLatin1Char('|'));
    }
    std::unique_ptr<DownloadHold> holdForDownload() override {
        return std::make_unique<Hold>(*this);
    }

    Bar pageBar;
    Bar bandBar;
    QString title;
    std::optional<PageRegion> box;
    PagePicture clip;
    QStringList trace;
    int holds = 0;
};

// What a reader does to the session, as its window would pass it on.
struct Step {
    enum Kind { Page, Band, Recall } kind;
    int value;
};
using Steps = QList<Step>;

Step page(int n) {
    return {Step::Page, n};
}
Step band(int top) {
    return {Step::Band, top};
}
Step recall(int index) {
    return {Step::Recall, index};
}

// The trace of one page shown with its band at `top`.
QStringList shows(int n, int top = 0) {
    return {QStringLiteral("clear"), QStringLiteral("load ") + pageFile(n), QStringLiteral("title"),
            QStringLiteral("band %1").arg(top)};
}

// The neighbours decoded ahead: the next page, then the one before, those the book has.
QStringList ahead(int n) {
    QStringList names{pageFile(n + 1)};
    if (n > 0) {
        names << pageFile(n - 1);
    }
    return {QStringLiteral("ahead ") + names.join(QLatin1Char('|'))};
}

QStringList fetched(int n) {
    return QStringList{QStringLiteral("busy"), QStringLiteral("idle")} + shows(n) + ahead(n);
}

QString title(int n) {
    return book().Title + QStringLiteral(" - romanzo di Morvani (pag. ") + QString::number(n) +
           QStringLiteral(" di  359)");
}

QStringList requests(const QList<int>& pages) {
    QStringList log;
    for (const int n : pages) {
        log << CataloguePages::bookPageRequest(book(), n);
    }
    return log;
}

}  // namespace

Q_DECLARE_METATYPE(Steps)

class TestReaderSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        client_ = std::make_unique<HttpClient>();
    }

    void init() {
        SiteTest::freshCase(site_);
        SiteTest::openBook(kRow);
        QFile::remove(BookmarkFile::fileName(2));
        QFile::remove(Installation::pageFolderFile(ResumeFile::fileName()));
        // The opening pages, as opening the book has stored them.
        for (int n = 0; n <= book().OpeningPages; ++n) {
            QVERIFY(TestFiles::write(pageFolderFile(n), site_.pageImage(kRow, n)));
        }
    }

    // Each row: the steps after the first page is shown, then what the last of
    // them did: the session's trace, the requests of all of them, the file
    // shown and the title.
    void steps_data() {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QString>("fault");        // the site's, for every request
        QTest::addColumn<QByteArray>("bookmark");  // bookmark 2's file; null: none
        QTest::addColumn<bool>("copyOf25");        // page 25 cached before
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QList<int>>("requested");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("bandTop");  // -1: no band

        const QByteArray none;
        QTest::newRow("an opening page is not downloaded")
            << Steps{page(5)} << QString() << none << false << shows(5) + ahead(5) << QList<int>{}
            << 5 << 0;
        QTest::newRow("the last opening page is not downloaded")
            << Steps{page(18)} << QString() << none << false << shows(18) + ahead(18)
            << QList<int>{} << 18 << 0;
        QTest::newRow("the page after the opening ones is")
            << Steps{page(19)} << QString() << none << false << fetched(19) << QList<int>{19} << 19
            << 0;
        QTest::newRow("and at every visit")
            << Steps{page(25), page(24), page(25)} << QString() << none << false << fetched(25)
            << QList<int>{25, 24, 25} << 25 << 0;
        QTest::newRow("a band move never downloads")
            << Steps{page(25), band(300)} << QString() << none << false
            << QStringList{QStringLiteral("band bar 300")} + shows(25, 300) << QList<int>{25} << 25
            << 300;
        QTest::newRow("the band at its lowest shows the last rows")
            << Steps{band(5000)} << QString() << none << false
            << QStringList{QStringLiteral("band bar 1054")} + shows(0, 1054) << QList<int>{} << 0
            << 1054;
        // The band bar set back to 0 shows the page once; the change shows it again.
        QTest::newRow("a page change brings the band to the top")
            << Steps{band(300), page(3)} << QString() << none << false
            << QStringList{QStringLiteral("band bar 0")} + shows(3) + shows(3) + ahead(3)
            << QList<int>{} << 3 << 0;
        QTest::newRow("a failed download shows the cached copy")
            << Steps{page(25)} << QStringLiteral("status=503") << none << true << fetched(25)
            << QList<int>{25} << 25 << 0;
        QTest::newRow("a failed download without a copy shows nothing")
            << Steps{page(25)} << QStringLiteral("drop") << none << false
            << QStringList{QStringLiteral("busy"),  QStringLiteral("idle"),
                           QStringLiteral("clear"), QStringLiteral("load ") + pageFile(25),
                           QStringLiteral("title"), QStringLiteral("no picture")} +
                   ahead(25)
            << QList<int>{25} << 25 << -1;
        QTest::newRow("what is no picture leaves the box empty")
            << Steps{page(25)} << QStringLiteral("notimage") << none << false
            << QStringList{QStringLiteral("busy"),  QStringLiteral("idle"),
                           QStringLiteral("clear"), QStringLiteral("load ") + pageFile(25),
                           QStringLiteral("title"), QStringLiteral("no picture")} +
                   ahead(25)
            << QList<int>{25} << 25 << -1;
        // Set by the bar, then once more: a page after the opening ones twice.
        QTest::newRow("a recall changes the page twice")
            << Steps{recall(2)} << QString() << QByteArray("30\r\n") << false
            << fetched(30) + fetched(30) << QList<int>{30, 30} << 30 << 0;
        QTest::newRow("a recall of the page shown shows it once more")
            << Steps{page(30), recall(2)} << QString() << QByteArray("30\r\n") << false
            << fetched(30) << QList<int>{30, 30} << 30 << 0;
        QTest::newRow("a recall of an opening page")
            << Steps{page(30), recall(2)} << QString() << QByteArray("7.5\r\n") << false
            << shows(8) + ahead(8) + shows(8) + ahead(8) << QList<int>{30} << 8 << 0;
        QTest::newRow("a recall from the top of a page")
            << Steps{band(200), recall(2)} << QString() << QByteArray("0\r\n") << false
            << QStringList{QStringLiteral("band bar 0")} + shows(0) + shows(0) + ahead(0)
            << QList<int>{} << 0 << 0;
        QTest::newRow("a recall of a page the book has not does nothing")
            << Steps{page(4), recall(2)} << QString() << QByteArray("360\r\n") << false
            << QStringList{} << QList<int>{} << 4 << 0;
        QTest::newRow("a recall of no bookmark does nothing")
            << Steps{page(4), recall(2)} << QString() << none << false << QStringList{}
            << QList<int>{} << 4 << 0;
        QTest::newRow("a recall whose download fails shows the cached copy")
            << Steps{recall(2)} << QStringLiteral("status=500") << QByteArray("25\r\n") << true
            << fetched(25) + fetched(25) << QList<int>{25, 25} << 25 << 0;
    }
    void steps() {
        QFETCH(Steps, steps);
        QFETCH(QString, fault);
        QFETCH(QByteArray, bookmark);
        QFETCH(bool, copyOf25);
        QFETCH(QStringList, trace);
        QFETCH(QList<int>, requested);
        QFETCH(int, shown);
        QFETCH(int, bandTop);
        if (!bookmark.isNull()) {
            QVERIFY(TestFiles::write(BookmarkFile::fileName(2), bookmark));
        }
        if (copyOf25) {
            QVERIFY(TestFiles::write(pageFolderFile(25), site_.pageImage(kRow, 25)));
        }
        ReaderSession session;
        TracingView view(session);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.showFirstPage();
        QVERIFY(settled(session.pageChange()));
        QCOMPARE(view.trace, shows(0) + ahead(0));
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }

        for (const Step& step : steps) {
            view.trace.clear();
            switch (step.kind) {
                case Step::Page:
                    view.setPageBarValue(step.value);
                    QVERIFY(settled(session.pageChange()));
                    break;
                case Step::Band:
                    view.setBandBarValue(step.value);
                    break;
                case Step::Recall: {
                    QCoro::Task<> recalled = session.recallBookmark(2);
                    QVERIFY(settled(recalled));
                    break;
                }
            }
        }

        QCOMPARE(view.trace, trace);
        QCOMPARE(site_.requestLog(), requests(requested));
        QCOMPARE(session.pageState().CurrentPage, qint16(shown));
        QCOMPARE(session.pageState().PageText, QStringLiteral(" %1").arg(shown));
        QCOMPARE(session.pageState().PagePath, pageFolderFile(shown));
        QCOMPARE(session.pageState().PageFetched, qint16(0));
        QCOMPARE(view.title, title(shown));
        QCOMPARE(view.pageBar.value, shown);
        QCOMPARE(session.shownPage(), (ShownPage{pageFolderFile(shown), shown, book().PageCount,
                                                 std::max(bandTop, 0), 700, 1754}));
        if (bandTop < 0) {
            QVERIFY(!view.box);
        } else {
            QVERIFY(view.box);
            QCOMPARE(view.box->rect, QRect(0, bandTop, 1240, 700));
            QCOMPARE(view.box->file.path, QFileInfo(pageFolderFile(shown)).canonicalFilePath());
        }
    }

    // FetchPage's hand-over is taken once: the first display after a download
    // names the file FetchPage wrote, and the flag goes back to 0.
    void theFetchedFileIsShownOnce() {
        ReaderSession session;
        TracingView view(session);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.showFirstPage();
        QVERIFY(settled(session.pageChange()));
        view.setPageBarValue(40);
        QVERIFY(settled(session.pageChange()));
        QCOMPARE(session.pageState().FetchedPagePath, pageFolderFile(40));
        QCOMPARE(session.pageState().PageFetched, qint16(0));
        QVERIFY(QFile::remove(pageFolderFile(40)));
        // The file is gone: a band move names it by the page again and finds nothing.
        view.trace.clear();
        view.setBandBarValue(100);
        QCOMPARE(view.trace, (QStringList{QStringLiteral("band bar 100"), QStringLiteral("clear"),
                                          QStringLiteral("load ") + pageFile(40),
                                          QStringLiteral("title"), QStringLiteral("no picture")}));
    }

    // A band move before any page change shows page 0 under its title.
    void aBandMoveBeforeAnyPageChangeShowsPageZero() {
        ReaderSession session;
        TracingView view(session);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.moveBand();
        QCOMPARE(view.trace, shows(0));
        QCOMPARE(session.pageState().PageText, QStringLiteral(" 0"));
        QCOMPARE(view.title, title(0));
    }

    // A change whose window closes while it awaits its download stops there,
    // and the next opening starts again at page 0.
    void aChangeStopsWhenItsWindowClosesDuringTheDownload_data() {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed") << false;
        QTest::newRow("closed and opened again") << true;
    }
    void aChangeStopsWhenItsWindowClosesDuringTheDownload() {
        QFETCH(bool, reopen);
        ReaderSession session;
        TracingView view(session);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.showFirstPage();
        QVERIFY(settled(session.pageChange()));
        site_.addFault(SiteTest::fault(QStringLiteral("delay=300")));
        view.trace.clear();
        view.setPageBarValue(50);
        QCOMPARE(view.holds, 1);
        session.close();
        if (reopen) {
            view.pageBar.value = 0;
            session.open(view, *client_, BookPages::ofCurrentBook());
        }
        QVERIFY(settled(session.pageChange()));
        QCOMPARE(view.trace, (QStringList{QStringLiteral("busy"), QStringLiteral("idle")}));
        QCOMPARE(site_.requestLog(), requests({50}));
        QCOMPARE(session.pageState().CurrentPage, qint16(reopen ? 0 : 50));
    }

    // A store writes the page shown and gives the bookmark file's result.
    void aStoreWritesThePageShown() {
        ReaderSession session;
        TracingView view(session);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.showFirstPage();
        QVERIFY(settled(session.pageChange()));
        view.setPageBarValue(12);
        QVERIFY(settled(session.pageChange()));
        QVERIFY(session.storeBookmark(2));
        QCOMPARE(TestFiles::read(BookmarkFile::fileName(2)), QByteArray("12\r\n"));
        QCOMPARE(site_.requestLog(), QStringList());
    }

    // The session asks for the text of the page shown only when it is asked
    // to, and then for that page's: the text its file carries.
    void thePageTextIsAskedForOnlyWhenAsked_data() {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("shown");
        QTest::newRow("an opening page") << Steps{page(3)} << 3;
        QTest::newRow("a fetched page, its band moved") << Steps{page(25), band(400)} << 25;
        QTest::newRow("back to a page shown before") << Steps{page(6), page(5), page(6)} << 6;
    }
    void thePageTextIsAskedForOnlyWhenAsked() {
        QFETCH(Steps, steps);
        QFETCH(int, shown);
        ReaderSession session;
        TracingView view(session);
        QSignalSpy ready(&session.pageTexts(), &PageTexts::textReady);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.showFirstPage();
        QVERIFY(settled(session.pageChange()));
        QVERIFY(moveBars(session, view, steps));
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 0);
        QVERIFY(!session.pageTexts().recogniserLoaded());

        session.askShownPageText();
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.first().at(0).toString(), pageFolderFile(shown));
        QCOMPARE(ready.first().at(1).toString(), RenderPage(book(), shown).text);
        QVERIFY(!session.pageTexts().recogniserLoaded());
    }

    // Leaving the book keeps its place: the page and band shown as the session
    // closes, beside the other books' places.
    void closingKeepsThePlace_data() {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("band");
        QTest::newRow("page 0 at its top") << Steps{} << 0 << 0;
        QTest::newRow("an opening page, band moved") << Steps{page(7), band(300)} << 7 << 300;
        QTest::newRow("a fetched page at its lowest band")
            << Steps{page(40), band(5000)} << 40 << 1054;
    }
    void closingKeepsThePlace() {
        QFETCH(Steps, steps);
        QFETCH(int, page);
        QFETCH(int, band);
        QVERIFY(ResumeFile::keep(QStringLiteral("Altro libro"), {9, 100}));
        ReaderSession session;
        TracingView view(session);
        session.open(view, *client_, BookPages::ofCurrentBook());
        session.showFirstPage();
        QVERIFY(settled(session.pageChange()));
        QVERIFY(moveBars(session, view, steps));
        QCOMPARE(ResumeFile::recall(book().FileStem), std::nullopt);
        session.close();
        QCOMPARE(ResumeFile::recall(book().FileStem),
                 std::optional<ResumePlace>(ResumePlace{qint16(page), band}));
        QCOMPARE(ResumeFile::recall(QStringLiteral("Altro libro")),
                 std::optional<ResumePlace>(ResumePlace{9, 100}));
        // Closed, it has nothing more to keep.
        QVERIFY(QFile::remove(Installation::pageFolderFile(ResumeFile::fileName())));
        session.close();
        QVERIFY(!QFile::exists(Installation::pageFolderFile(ResumeFile::fileName())));
    }

private:
    // Waits for `task` to end.
    static bool settled(const QCoro::Task<>& task) {
        return QTest::qWaitFor([&task] { return task.isReady(); }, 30'000);
    }

    // Sets the bars as `steps` say, page and band steps only, each page change
    // awaited; false when one does not end.
    static bool moveBars(ReaderSession& session, TracingView& view, const Steps& steps) {
        for (const Step& step : steps) {
            if (step.kind == Step::Page) {
                view.setPageBarValue(step.value);
                if (!settled(session.pageChange())) {
                    return false;
                }
            } else {
                view.setBandBarValue(step.value);
            }
        }
        return true;
    }

    PublisherSite site_;
    std::unique_ptr<HttpClient> client_;
};

PAGINORA_TEST_MAIN(TestReaderSession)
#include "tst_readersession.moc"
