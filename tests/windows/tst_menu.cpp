#include "SiteContents.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "forms/FormWidget.h"
#include "forms/Twips.h"
#include "support/ImageDifference.h"
#include "support/TestMain.h"
#include "windows/CoverPicture.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Link.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

namespace {

// How close, in mean channel difference (0 to 255), a cover stretched by the
// program stays to the test's own: two JPEG decoders at a reduced scale
// round differently, a cropped or letterboxed cover is far off.
constexpr double kSameCover = 3.0;

// The design client area, 7455 × 5385 twips, in pixels.
constexpr QSize kDesignClient(497, 359);

// Receives the addresses the desktop is asked to open, in place of a browser.
class UrlReceiver : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl& url) { opened << url; }
};

QStringList messagesSeen;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    messagesSeen << text;
}

void setSiteBase(const QString& base) {
    QSettings settings(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("site/base"), base);
    settings.sync();
    Installation::readSettings();
}

}  // namespace

// The library window: its controls, its layout, its two buttons, and what
// loading it does.
class TestMenu : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void windowLooksAsDesigned() {
        menu().show();
        FormWidget* window = menu().widget();
        QCOMPARE(window->windowTitle(),
                 QStringLiteral(
                     "Menu Paginora: clicca sulla copertina del libro che vuoi visualizzare"));
        QVERIFY(!window->windowIcon().isNull());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        QCOMPARE(menu().Frame1()->title(), QStringLiteral("Avviso:"));
        QCOMPARE(menu().Label1()->parentWidget(), menu().Frame1());
        QCOMPARE(menu().ProgressBar1()->parentWidget(), menu().Frame1());
        QCOMPARE(menu().Label1()->text(), QString());
    }

    void buttons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("compralibro")
            << "compralibro"
            << "c&ompra un libro"
            << "clicca per visualizzare la pagina web dedicata all'acquisto dei libri di carta";
        QTest::newRow("esci") << "esci"
                              << "&E&SCI"
                              << "clicca per uscire dall'applicazione";
    }
    void buttons() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        auto* button = menu().widget()->findChild<QPushButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), toolTip);
    }

    void tabOrderIsCompralibroThenEsci() {
        menu().show();
        QCOMPARE(menu().compralibro()->nextInFocusChain(), menu().esci());
    }

    void everyPlaceCarriesItsBooksToolTip_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("toolTip");
        const auto rows = BookCatalogue::builtInRows();
        for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
            QTest::addRow("place %d", i)
                << i
                << QStringLiteral("copertina di ") + rows[static_cast<std::size_t>(i - 1)].Title;
        }
    }
    void everyPlaceCarriesItsBooksToolTip() {
        QFETCH(int, index);
        QFETCH(QString, toolTip);
        QCOMPARE(menu().Image1(index)->toolTip(), toolTip);
    }

    // Places 1 to 28 show their book's cover, decoded at a reduced scale that
    // still fills the place; 29 to 31 stay empty.
    void coverPictures_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        QTest::newRow("first cover") << 1 << "cover01.jpg";
        QTest::newRow("last cover") << 28 << "cover28.jpg";
        QTest::newRow("place 29") << 29 << QString();
        QTest::newRow("place 31") << 31 << QString();
    }
    void coverPictures() {
        QFETCH(int, index);
        QFETCH(QString, file);
        menu().show();
        CoverPicture* cover = menu().Image1(index);
        const QImage shown = cover->grab().toImage();
        QCOMPARE(QFileInfo(cover->file()).fileName(), file);
        QCOMPARE(cover->picture().isNull(), file.isEmpty());
        if (file.isEmpty()) {
            return;
        }
        const QSize full = QImageReader(cover->file()).size();
        const QSize decoded = cover->picture().size();
        const QSize quarter(full.width() / 4, full.height() / 4);
        const QSize eighth(full.width() / 8, full.height() / 8);
        QVERIFY2(decoded == quarter || decoded == eighth, qPrintable(file));
        QVERIFY(decoded.width() >= cover->width() && decoded.height() >= cover->height());
        // The whole cover stretched to fill the place: near the file decoded
        // by Qt at the same reduced scale and stretched by the test.
        QCOMPARE(shown.size(), cover->size() * cover->devicePixelRatio());
        QImageReader reduced(cover->file());
        reduced.setScaledSize(decoded);
        const double difference =
            meanDifference(shown, stretchedReference(reduced.read(), shown.size()));
        QVERIFY2(difference < kSameCover, qPrintable(QString::number(difference)));
    }

    // A cover or a logo whose header claims far more pixels than any picture
    // the program ships is left empty, as a file that is no picture.
    void picturesBeyondTheBoundStayEmpty_data() {
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<bool>("progressive");
        QTest::newRow("16000 x 16000, progressive") << QSize(16000, 16000) << true;
        QTest::newRow("a side past 16384") << QSize(16, 16385) << false;
    }
    void picturesBeyondTheBoundStayEmpty() {
        QFETCH(QSize, claimed);
        QFETCH(bool, progressive);
        const QString path = QStringLiteral("huge.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SiteContents::hugePicture(claimed, progressive));
        file.close();
        CoverPicture cover(path, nullptr);
        cover.resize(120, 180);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QVERIFY(cover.picture().isNull());
        PictureBox logo(nullptr);
        QVERIFY(!logo.loadPicture(path));
        QVERIFY(logo.picture().isNull());
        // The same file within the bound is a picture on both paths.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SiteContents::hugePicture(QSize(160, 240), progressive));
        file.close();
        QVERIFY(logo.loadPicture(path));
        CoverPicture small(path, nullptr);
        small.resize(120, 180);
        small.show();
        QVERIFY(QTest::qWaitForWindowExposed(&small));
        QVERIFY(!small.picture().isNull());
    }

    // At the design client size every control stands where it was designed.
    void placesAtTheDesignSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("twips");
        QTest::newRow("first place") << "Image1(1)" << QRectF(120, 120, 735, 1095);
        QTest::newRow("second place") << "Image1(2)" << QRectF(840, 120, 735, 1095);
        QTest::newRow("end of the first row") << "Image1(10)" << QRectF(6600, 120, 735, 1095);
        QTest::newRow("second row") << "Image1(11)" << QRectF(120, 1200, 735, 1095);
        QTest::newRow("empty place 29") << "Image1(29)" << QRectF(5880, 2280, 735, 1095);
        QTest::newRow("empty place 30") << "Image1(30)" << QRectF(6600, 2280, 735, 1095);
        QTest::newRow("alone on the last row") << "Image1(31)" << QRectF(120, 3360, 735, 1095);
        QTest::newRow("frame") << "Frame1" << QRectF(2400, 3480, 4935, 855);
        QTest::newRow("status line, inside the frame") << "Label1" << QRectF(240, 240, 4455, 495);
        QTest::newRow("compralibro") << "compralibro" << QRectF(5880, 4680, 1455, 255);
        QTest::newRow("esci") << "esci" << QRectF(5880, 4920, 1455, 255);
    }
    void placesAtTheDesignSize() {
        QFETCH(QString, name);
        QFETCH(QRectF, twips);
        menu().show();
        menu().widget()->resize(kDesignClient);
        auto* control = menu().widget()->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(twipsGeometry(control), twips);
    }

    // Neighbours overlap by 15 twips: one pixel on screen.
    void neighbouringPlacesOverlap() {
        menu().show();
        menu().widget()->resize(kDesignClient);
        const QRect first = menu().Image1(1)->geometry();
        const QRect right = menu().Image1(2)->geometry();
        const QRect below = menu().Image1(11)->geometry();
        QCOMPARE(first.intersected(right).width(), 1);
        QCOMPARE(first.intersected(right).height(), first.height());
        QCOMPARE(first.intersected(below).height(), 1);
        QCOMPARE(first.intersected(below).width(), first.width());
    }

    // Loading sizes the window to 9600 × 6825 twips outside and scales every
    // control to the client area (the same, as long as the window is not
    // shown and so has no frame).
    void loadSizesTheWindowAndScalesTheControls() {
        menu().load();
        QCOMPARE(menu().Height(), 6825.0);
        QCOMPARE(menu().Width(), 9600.0);
        const double across = 9600.0 / 7455.0;
        const double down = 6825.0 / 5385.0;
        const QRectF place = twipsGeometry(menu().Image1(31));
        QCOMPARE(place, QRectF(120 * across, 3360 * down, 735 * across, 1095 * down));
        const QRectF esci = twipsGeometry(menu().esci());
        QCOMPARE(esci, QRectF(5880 * across, 4920 * down, 1455 * across, 255 * down));
    }

    void resizingKeepsTheControlsInProportion() {
        menu().show();
        FormWidget* window = menu().widget();
        window->resize(kDesignClient * 2);
        QCOMPARE(twipsGeometry(menu().Image1(12)), QRectF(1680, 2400, 1470, 2190));
        QCOMPARE(twipsGeometry(menu().Label1()), QRectF(480, 480, 8910, 990));
        window->resize(kDesignClient);
        QCOMPARE(twipsGeometry(menu().Image1(12)), QRectF(840, 1200, 735, 1095));
    }

    // The catalogue survives unloading; loading again fills it and the
    // tooltips with the same values, and sizes the window afresh.
    void loadingTwiceGivesTheSameCatalogue() {
        menu().show();
        BookCatalogue first = menu().catalogue();
        menu().widget()->resize(kDesignClient);
        menu().unload();
        QCOMPARE(menu().catalogue().row(7), first.row(7));
        menu().load();
        QCOMPARE(menu().Width(), 9600.0);
        for (int i = 0; i < BookCatalogue::kSlots; ++i) {
            QCOMPARE(menu().catalogue().row(i), first.row(i));
        }
        QCOMPARE(menu().Image1(31)->toolTip(),
                 QStringLiteral("copertina di ") + first.row(31).Title);
    }

    // The shop page goes to the desktop's URL handler; no window changes. A
    // user name and password in the base stay out of what the browser gets,
    // and a base without its trailing slash is a folder all the same.
    void compralibroOpensTheShopPage_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("shopPage");
        const QString shopPage = QStringLiteral("http://127.0.0.1:8642/negozio/compralibri.html");
        QTest::newRow("plain base") << "http://127.0.0.1:8642/negozio/" << shopPage;
        QTest::newRow("user and password")
            << "http://lettore:segreto@127.0.0.1:8642/negozio/" << shopPage;
        QTest::newRow("user only") << "http://lettore@127.0.0.1:8642/negozio/" << shopPage;
        QTest::newRow("no trailing slash") << "http://127.0.0.1:8642/negozio" << shopPage;
    }
    void compralibroOpensTheShopPage() {
        QFETCH(QString, base);
        QFETCH(QString, shopPage);
        setSiteBase(base);
        UrlReceiver browser;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
        menu().show();
        QTest::mouseClick(menu().compralibro(), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(shopPage)});
        QVERIFY(browser.opened.value(0).userInfo().isEmpty());
        QVERIFY(menu().isLoaded());
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(!dati().isLoaded());
    }

    // With no way to open the address (the offscreen platform has none), Link
    // says so to its caller only.
    void linkWithoutABrowserPrintsNothing() {
        messagesSeen.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        const bool accepted = Link(QStringLiteral("http://127.0.0.1:9/compralibri.html"));
        qInstallMessageHandler(previous);
        QVERIFY(!accepted);
        QCOMPARE(messagesSeen, QStringList());
    }

    void esciUnloadsLibraryAndReader_data() {
        QTest::addColumn<bool>("titleScreenUp");
        QTest::addColumn<int>("programEnds");
        QTest::newRow("title screen loaded: the program goes on") << true << 0;
        QTest::newRow("nothing else loaded: the program ends") << false << 1;
    }
    void esciUnloadsLibraryAndReader() {
        QFETCH(bool, titleScreenUp);
        QFETCH(int, programEnds);
        if (titleScreenUp) {
            frmSplash().show();
        }
        menu().show();
        ShowReader();
        QSignalSpy last(&FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        QTest::mouseClick(menu().esci(), Qt::LeftButton);
        QVERIFY(!menu().isLoaded());
        QVERIFY(!dati().isLoaded());
        QCOMPARE(frmSplash().isLoaded(), titleScreenUp);
        QCOMPARE(last.count(), programEnds);
    }

    // The cover grid is one stop of the tab order, beside the two buttons; the
    // focus enters it at the place last marked.
    void tabVisitsTheGridOnceThenTheButtons() {
        showActive();
        QCOMPARE(focused(), menu().Image1(1));
        QTest::keyClick(focused(), Qt::Key_Right);
        QTest::keyClick(focused(), Qt::Key_Right);
        QCOMPARE(focused(), menu().Image1(3));
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), menu().compralibro());
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), menu().esci());
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), menu().Image1(3));
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(focused(), menu().esci());
    }

    // The arrows walk the grid in rows of ten, stopping at its ends; Home and
    // End go to the first and the last place.
    void arrowsWalkTheGrid_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("right") << 4 << int(Qt::Key_Right) << 5;
        QTest::newRow("right, to the next row") << 10 << int(Qt::Key_Right) << 11;
        QTest::newRow("left, to the row before") << 11 << int(Qt::Key_Left) << 10;
        QTest::newRow("left at the first") << 1 << int(Qt::Key_Left) << 1;
        QTest::newRow("right at the last") << 31 << int(Qt::Key_Right) << 31;
        QTest::newRow("down") << 5 << int(Qt::Key_Down) << 15;
        QTest::newRow("down to the short last row") << 25 << int(Qt::Key_Down) << 31;
        QTest::newRow("down on the last row") << 31 << int(Qt::Key_Down) << 31;
        QTest::newRow("up") << 15 << int(Qt::Key_Up) << 5;
        QTest::newRow("up on the first row") << 5 << int(Qt::Key_Up) << 5;
        QTest::newRow("home") << 17 << int(Qt::Key_Home) << 1;
        QTest::newRow("end") << 17 << int(Qt::Key_End) << 31;
    }
    void arrowsWalkTheGrid() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        showActive();
        for (int place = 1; place < from; ++place) {
            QTest::keyClick(focused(), Qt::Key_Right);
        }
        QCOMPARE(focused(), menu().Image1(from));
        QTest::keyClick(focused(), Qt::Key(key));
        QCOMPARE(focused(), menu().Image1(to));
    }

    // Enter, Return or Space on the marked cover opens its book as a click
    // does; other keys do not. The book's opening pages are in the page folder
    // already, so opening it shows the title screen for it at once.
    void enterOrSpaceOpensTheMarkedBook_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("a letter") << int(Qt::Key_A) << false;
    }
    void enterOrSpaceOpensTheMarkedBook() {
        QFETCH(int, key);
        QFETCH(bool, opens);
        constexpr int kPlace = 3;
        const BookEntry& book = cacheOpeningPages(kPlace);
        showActive();
        for (int place = 1; place < kPlace; ++place) {
            QTest::keyClick(focused(), Qt::Key_Right);
        }
        QTest::keyClick(focused(), Qt::Key(key));
        QCOMPARE(frmSplash().isLoaded(), opens);
        QCOMPARE(appState().BookTitle, opens ? book.Title : QString());
    }

    // The marked place shows a frame in the highlight colour; the mouse
    // gives no place the focus.
    void theMarkedPlaceIsFramed() {
        showActive();
        CoverPicture* cover = menu().Image1(1);
        const QColor mark = cover->palette().color(QPalette::Highlight);
        QCOMPARE(cover->grab().toImage().pixelColor(1, cover->height() / 2), mark);
        QTest::keyClick(cover, Qt::Key_Tab);
        QVERIFY(!cover->hasFocus());
        QVERIFY(cover->grab().toImage().pixelColor(1, cover->height() / 2) != mark);
        QCOMPARE(menu().Image1(2)->focusPolicy(), Qt::NoFocus);
    }

    // What a screen reader reads: every cover is a button named after its
    // book that presses as a click does; every button has a name.
    void screenReadersNameEveryControl() {
        menu().show();
        const auto rows = BookCatalogue::builtInRows();
        for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
            QAccessibleInterface* cover = QAccessible::queryAccessibleInterface(menu().Image1(i));
            QVERIFY(cover);
            QCOMPARE(cover->role(), QAccessible::Button);
            QCOMPARE(cover->text(QAccessible::Name), rows[static_cast<std::size_t>(i - 1)].Title);
        }
        const BookEntry& third = cacheOpeningPages(3);
        QAccessible::queryAccessibleInterface(menu().Image1(3))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(frmSplash().isLoaded());
        QCOMPARE(appState().BookTitle, third.Title);
        // The buttons of the library and the reader by their captions, the
        // reader's bars by what they move.
        QWidgetList controls;
        for (QWidget* window :
             {static_cast<QWidget*>(menu().widget()), static_cast<QWidget*>(dati().widget())}) {
            for (QPushButton* button : window->findChildren<QPushButton*>()) {
                controls << button;
            }
        }
        QCOMPARE(accessibleName(menu().esci()), QStringLiteral("ESCI"));
        QCOMPARE(accessibleName(dati().VScroll()), QStringLiteral("parte della pagina"));
        QCOMPARE(accessibleName(dati().VScroll2()), QStringLiteral("pagina"));
        for (QWidget* control : controls) {
            QVERIFY2(!accessibleName(control).isEmpty(), qPrintable(control->objectName()));
        }
    }

    void closeBoxUnloads() {
        menu().show();
        QSignalSpy last(&FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        menu().widget()->close();
        QVERIFY(!menu().isLoaded());
        QCOMPARE(last.count(), 1);
    }

private:
    // The opening pages of the book of `place` in the page folder, so that
    // opening the book shows its title screen at once; no book opened yet.
    static const BookEntry& cacheOpeningPages(int place) {
        const BookEntry& book = BookCatalogue::builtInRows()[static_cast<std::size_t>(place - 1)];
        for (int n = 0; n <= book.OpeningPages; ++n) {
            QFile page(Installation::pageFolderFile(
                QStringLiteral("%1 %2.jpg").arg(book.FileStem).arg(n)));
            // A whole picture as far as the cache looks: start and end marker.
            if (!page.open(QIODevice::WriteOnly) ||
                page.write(QByteArray::fromHex("ffd8ffe000104a464946ffd9")) <= 0) {
                qFatal("cannot write %s", qPrintable(page.fileName()));
            }
        }
        appState() = AppState{};
        return book;
    }

    static void showActive() {
        menu().show();
        QApplication::setActiveWindow(menu().widget());
        QVERIFY(QTest::qWaitForWindowActive(menu().widget()));
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    static QString accessibleName(QWidget* control) {
        return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
    }
};

PAGINORA_TEST_MAIN(TestMenu)
#include "tst_menu.moc"
