#include "PageRenderer.h"
#include "PublisherSite.h"
#include "display/PageBox.h"
#include "display/PageBoxText.h"
#include "forms/BusyState.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/CataloguePages.h"
#include "support/PageTextImages.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "support/WordAccuracy.h"
#include "text/PageTexts.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/PageTextActions.h"
#include "windows/WindowFlow.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <cmath>

namespace {

// Row 1 of the catalogue: opening pages 0 to 18, pages 0 to 359; each opening
// page here carries its own text.
const BookEntry& book() {
    return BookCatalogue::builtInRows()[0];
}

constexpr int kLines = 40;
constexpr int kPageRows = 1754;
constexpr int kBandRows = 700;

QAccessibleInterface* boxInterface() {
    return QAccessible::queryAccessibleInterface(dati().Image1());
}

QString boxText() {
    QAccessibleTextInterface* text = boxInterface()->textInterface();
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text interface)");
}

// Where the reader's text starts for a band at `top`: the first of the page's
// lines, spread evenly down the page, whose middle the band shows.
int firstLineShown(int top) {
    return int(std::ceil(double(top) * kLines / kPageRows - 0.5));
}

int lineStart(const QString& text, int line) {
    int offset = 0;
    for (int n = 0; n < line; ++n) {
        offset = int(text.indexOf(QLatin1Char('\n'), offset)) + 1;
    }
    return offset;
}

void openOn(int page, int band) {
    dati().show();
    QVERIFY(QTest::qWaitForWindowActive(dati().widget()));
    // The opening pages need no download: the page changes at once.
    dati().VScroll2()->setValue(page);
    QCOMPARE(dati().pageState().CurrentPage, qint16(page));
    dati().VScroll()->setValue(band);
    QCoreApplication::processEvents();
}

PageTextActions* actions() {
    return dati().widget()->findChild<PageTextActions*>();
}

}  // namespace

// The reader's page text: the picture box, as assistive technologies see it,
// is a document named after the page whose text is the page's own, the band's
// lines its visible part; Ctrl+C copies that text; L without a speech service
// says so. Nothing of it while a download is awaited.
class TestPageText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        SiteTest::useSite(site_);
        SetCurrentBook(book());
        InitAppTexts();
        for (int page = 0; page <= book().OpeningPages; ++page) {
            QVERIFY(PageTextImages::write(CataloguePages::pageFile(book(), page),
                                          PageTextImages::text(page, kLines), page));
        }
    }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { site_.stop(); }

    void theBoxIsTheShownPagesDocument_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("band");
        QTest::newRow("first page, band at the top") << 0 << 0;
        QTest::newRow("page 5, band lower") << 5 << 600;
        QTest::newRow("last opening page, band at the bottom") << 18 << kPageRows - kBandRows;
    }
    void theBoxIsTheShownPagesDocument() {
        QFETCH(int, page);
        QFETCH(int, band);
        openOn(page, band);
        QAccessibleInterface* box = boxInterface();
        QVERIFY(box);
        QCOMPARE(box->role(), QAccessible::Document);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Pagina %1 di 359").arg(page));
        const QString expected = PageTextImages::text(page, kLines);
        QTRY_COMPARE(boxText(), expected);

        QAccessibleTextInterface* text = box->textInterface();
        const int caret = lineStart(expected, firstLineShown(band));
        QCOMPARE(text->cursorPosition(), caret);
        QVERIFY(expected.mid(caret).startsWith(
            QStringLiteral("Pagina %1, riga %2:").arg(page).arg(firstLineShown(band) + 1)));
        // The band's lines have a place inside the box; the lines above it none.
        const QRect onScreen(dati().Image1()->mapToGlobal(QPoint()), dati().Image1()->size());
        QVERIFY(onScreen.contains(text->characterRect(caret)));
        if (caret > 0) {
            QVERIFY(text->characterRect(caret - 1).isEmpty());
        }
        QCOMPARE(text->offsetAtPoint(text->characterRect(caret).center()), caret);
    }

    // A page change makes the box a new document: new name, new text. (How
    // it is announced is seen through the desktop's accessibility bus.)
    void aPageChangeMakesANewDocument_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("next page") << 3 << 4;
        QTest::newRow("a page back") << 10 << 9;
    }
    void aPageChangeMakesANewDocument() {
        QFETCH(int, from);
        QFETCH(int, to);
        openOn(from, 0);
        QTRY_COMPARE(boxText(), PageTextImages::text(from, kLines));
        QTest::keyClick(dati().widget(), to > from ? Qt::Key_PageDown : Qt::Key_PageUp);
        QCOMPARE(boxInterface()->text(QAccessible::Name),
                 QStringLiteral("Pagina %1 di 359").arg(to));
        QTRY_COMPARE(boxText(), PageTextImages::text(to, kLines));
    }

    // With no assistive technology the page's text is not asked for: turning
    // to a page whose file carries none loads no recogniser. Once a client
    // reads the text, it is recognised.
    void theTextIsAskedForOnlyWhenRead() {
        QVERIFY(!QAccessible::isActive());
        const QString file = CataloguePages::pageFile(book(), 6);
        QVERIFY(TestFiles::write(file, RenderPageJpegWithoutText(book(), 6)));
        openOn(5, 0);
        QTest::keyClick(dati().widget(), Qt::Key_PageDown);
        QTRY_VERIFY(dati().Image1()->isIdle());
        QCoreApplication::processEvents();
        PageBoxText* page = PageBoxText::of(dati().Image1());
        QCOMPARE(page->name(), QStringLiteral("Pagina 6 di 359"));
        QVERIFY(!page->hasText());
        const PageTexts& texts = dati().session().pageTexts();
        QVERIFY(!texts.recogniserLoaded());

        QTRY_VERIFY_WITH_TIMEOUT(!boxText().isEmpty(), 30000);
        QVERIFY(texts.recogniserLoaded());
        QCOMPARE_GE(WordAccuracy::of(boxText(), RenderPage(book(), 6).text), 0.98);
        QVERIFY(PageTextImages::write(file, PageTextImages::text(6, kLines), 6));
    }

    void ctrlCCopiesThePagesText_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("band");
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("page 0") << 0 << 0 << false;
        QTest::newRow("page 7, band moved") << 7 << 400 << false;
        QTest::newRow("page 12, its text read by a client first") << 12 << 200 << true;
    }
    void ctrlCCopiesThePagesText() {
        QFETCH(int, page);
        QFETCH(int, band);
        QFETCH(bool, readFirst);
        openOn(page, band);
        if (readFirst) {
            QTRY_COMPARE(boxText(), PageTextImages::text(page, kLines));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
        QTest::keySequence(dati().widget(), QKeySequence::Copy);
        // The whole page, wherever the band stands.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), PageTextImages::text(page, kLines));
    }

    // A page file that carries no text of its own: Ctrl+C waits for the
    // words recognised in its picture, then copies them.
    void ctrlCWaitsForTheRecognisedText() {
        const QString file = CataloguePages::pageFile(book(), 4);
        QVERIFY(TestFiles::write(file, RenderPageJpegWithoutText(book(), 4)));
        openOn(4, 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
        QTest::keySequence(dati().widget(), QKeySequence::Copy);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text() != QStringLiteral("prima"),
                                 30000);
        QCOMPARE_GE(
            WordAccuracy::of(QGuiApplication::clipboard()->text(), RenderPage(book(), 4).text),
            0.98);
        QVERIFY(PageTextImages::write(file, PageTextImages::text(4, kLines), 4));
    }

    // A page whose picture holds no words, and whose file carries no text:
    // the clipboard stays as it was, and a box says why.
    void copyingAPageWithNoWordsSaysSo() {
        const QString file = CataloguePages::pageFile(book(), 3);
        QVERIFY(PageImages::write(file));
        openOn(3, 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
        AnsweredMessageBoxes boxes;
        QTest::keySequence(dati().widget(), QKeySequence::Copy);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
        QCOMPARE(boxes.seen.first().text,
                 QStringLiteral("In questa pagina non c'è testo da copiare."));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("prima"));
        QVERIFY(PageTextImages::write(file, PageTextImages::text(3, kLines), 3));
    }

    void nothingWhileADownloadIsAwaited_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Ctrl+C") << QKeySequence(QKeySequence::Copy);
        QTest::newRow("L") << QKeySequence(Qt::Key_L);
    }
    void nothingWhileADownloadIsAwaited() {
        QFETCH(QKeySequence, keys);
        openOn(2, 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
        AnsweredMessageBoxes boxes;
        {
            const Busy busy([] {});
            QTest::keySequence(dati().widget(), keys);
            QCoreApplication::processEvents();
            actions()->copyAction()->trigger();
            actions()->listenAction()->trigger();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("prima"));
        QVERIFY(!actions()->isReading());
        QCOMPARE(boxes.lines(), QStringList());
    }

    // Without a speech service L says so, in a box, and reads nothing.
    void lWithoutSpeechSaysSo() {
        openOn(1, 0);
        QStringList spoken;
        connect(actions(), &PageTextActions::spoken, this,
                [&spoken](const QString& text) { spoken << text; });
        AnsweredMessageBoxes boxes;
        QTest::keyClick(dati().widget(), Qt::Key_L);
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text,
                 QStringLiteral("La lettura ad alta voce non è disponibile: su questo computer "
                                "manca la sintesi vocale (speech-dispatcher)."));
        QVERIFY(!actions()->isReading());
        QCOMPARE(spoken, QStringList());
        QCOMPARE(dati().VScroll2()->value(), 1);
    }

    // The page is where the focus lands: the reader opens with the focus on
    // its box, the box's accessible object says it has it, Tab and Shift+Tab
    // go on from it and back to it, and the reader's keys work there as
    // anywhere. (What a screen reader hears of it is seen on the desktop's
    // accessibility bus.)
    void theBoxTakesTheFocus() {
        openOn(3, 0);
        PageBox* box = dati().Image1();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QVERIFY(boxInterface()->state().focusable);
        QVERIFY(boxInterface()->state().focused);

        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dati().seg(1));
        QVERIFY(!boxInterface()->state().focused);
        QTest::keyClick(dati().seg(1), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY(boxInterface()->state().focused);

        QTest::keyClick(box, Qt::Key_PageDown);
        QCOMPARE(dati().VScroll2()->value(), 4);
        QCOMPARE(boxInterface()->text(QAccessible::Name), QStringLiteral("Pagina 4 di 359"));
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(dati().VScroll()->value(), 40);
        QCOMPARE(QApplication::focusWidget(), box);
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestPageText)
#include "tst_pagetext.moc"
