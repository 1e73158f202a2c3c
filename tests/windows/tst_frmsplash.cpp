/*
 * Drives the title screen, its tune and its links to the library and the reader through the real
 * windows, with ManualAudio in place of the sound output. The tests hand the window its book
 * through appState().BookTitle before showing it, then read back labels, geometry and fonts, or
 * click and press keys. Tune time passes as a test pulls milliseconds of audio, so positions can
 * be compared with exact figures, while starts() and stops() tell a resumed tune from a restarted
 * one. Application state and audio are built anew before each test and data row, and the windows
 * are unloaded after it.
 */
#include "app/AppState.h"
#include "app/Installation.h"
#include "forms/FormWidget.h"
#include "forms/PictureBox.h"
#include "forms/RectangleShape.h"
#include "forms/Twips.h"
#include "library/BookCatalogue.h"
#include "media/ManualAudio.h"
#include "media/TunePlayer.h"
#include "support/BroughtForward.h"
#include "support/ImageDifference.h"
#include "support/InstalledFont.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <optional>

namespace {

const QString kEditionLine = QStringLiteral("EDIZIONE PROFESSIONALE - VERSIONE 2.01.11");
// The face every label is drawn in.
const QString kFace = QStringLiteral("Liberation Sans");

// A point of the window given in twips.
QPoint pixelAt(double left, double top) {
    // The result is relative to the window's top left corner, which is what the clicks sent to the
    // QWindow below expect.
    return {twipsToPixels(left), twipsToPixels(top)};
}

QRectF twips(QWidget* control) {
    return twipsGeometry(control);
}

// The title has to be set before show(): the window takes its texts as it loads, and a window
// already loaded keeps the old ones.
void showSplashFor(const QString& bookTitle) {
    appState().BookTitle = bookTitle;
    frmSplash().show();
}

// Within a few ticks of the MIDI clock and one rendered block.
bool near(qint64 actual, qint64 expected) {
    // The 25 ms count both ways: for an expected 1000, positions from 975 to 1025 pass.
    return qAbs(actual - expected) <= 25;
}

}  // namespace

class TestFrmSplash : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Without this the book title set by one data row would still be there when the next row
        // loads the window.
        appState() = AppState{};
        // A new ManualAudio for each row lets the tests compare starts() and stops() with absolute
        // counts such as 1 and 2.
        audio_.emplace();
    }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        // No event loop is running between tests, so deletions posted with deleteLater() are
        // carried out here. This comes before audio_ is destroyed, so that nothing waiting for
        // deletion outlives the audio it may still be using.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        audio_.reset();
    }

    void texts_data() {
        // The limit is 16 characters. "Nebbia a Trieste" has exactly 16 and stays whole; "La
        // notte, il mare" has 17, so its first 16 are kept and three dots follow, which makes the
        // label longer than the title it shortens.
        QTest::addColumn<QString>("bookTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // With no book chosen the program's own name and a different subtitle appear.
        QTest::newRow("at start") << ""
                                  << "Paginora"
                                  << "per la lettura dei libri di Morvani";
        QTest::newRow("16 characters, whole") << "Nebbia a Trieste"
                                              << "Nebbia a Trieste"
                                              << "romanzo di Morvani";
        QTest::newRow("17 characters, cut") << "La notte, il mare"
                                            << "La notte, il mar..."
                                            << "romanzo di Morvani";
        QTest::newRow("33 characters, cut") << "Gli ultimi giorni di Villa Serena"
                                            << "Gli ultimi giorn..."
                                            << "romanzo di Morvani";
    }

    void texts() {
        QFETCH(QString, bookTitle);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        showSplashFor(bookTitle);
        QCOMPARE(frmSplash().label(3)->text(), title);
        QCOMPARE(frmSplash().label(4)->text(), subtitle);
        QCOMPARE(frmSplash().label(5)->text(), kEditionLine);
        QCOMPARE(frmSplash().label(1)->text(), QStringLiteral("software VELMORA"));
        // The label is aligned left, so the leading spaces are what moves the word to the right;
        // they are part of the expected text.
        QCOMPARE(frmSplash().label(2)->text(), QStringLiteral("                        presenta"));
        QCOMPARE(
            frmSplash().label(8)->text(),
            QStringLiteral("(cliccare sulla finestra per iniziare; premere un tasto per uscire)"));
        // The message title takes the whole book title, not the cut one: "La notte, il mare: aiuto
        // in linea" for the third row, and just ": aiuto in linea" when there is no book.
        QCOMPARE(appState().MessageTitle, bookTitle + QStringLiteral(": aiuto in linea"));
        QVERIFY(frmSplash().MMControl1()->isPlaying());
    }

    void window() {
        // Nothing is shown here: asking for the widget must be enough to get a window with its
        // size, colours and controls in place.
        FormWidget* window = frmSplash().widget();
        QCOMPARE(frmSplash().ScaleWidth(), 8790.0);
        QCOMPARE(frmSplash().ScaleHeight(), 5415.0);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        // A normal window: window managers keep a tool window above the others.
        QCOMPARE(window->windowType(), Qt::Window);
        // A window not shown yet may have no native handle, which passes; once there is one, a
        // transient parent would keep the title screen above that parent.
        QVERIFY(!window->windowHandle() || !window->windowHandle()->transientParent());
        QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // QRect::center() rounds to whole pixels, so an even and an odd size can differ by one
        // although the window is centred.
        QVERIFY(qAbs(window->geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(window->geometry().center().y() - screen.center().y()) <= 1);
        QCOMPARE(twips(frmSplash().Image1()), QRectF(480, 600, 2295, 3225));
        QCOMPARE(twips(frmSplash().Shape1()), QRectF(3720, 3000, 4050, 350));
        QCOMPARE(frmSplash().Shape1()->borderColor(), QColor(255, 255, 0));
    }

    // The logo is stretched to fill its box, whole.
    void logoStretchedToFill() {
        frmSplash().show();
        // The picture is grabbed only after the window has been exposed, when its layout has its
        // final size.
        QVERIFY(QTest::qWaitForWindowExposed(frmSplash().widget()));
        const QImage logo(Installation::assetPath(QStringLiteral("logo.bmp")));
        QVERIFY(!logo.isNull());
        const QImage shown = frmSplash().Image1()->grab().toImage();
        // grab() gives device pixels, so the box size is multiplied by the pixel ratio; on a
        // screen at ratio 2 the image is twice as wide and high as the widget. The reference is
        // then stretched to that same size, so the two can be compared pixel by pixel.
        QCOMPARE(shown.size(),
                 frmSplash().Image1()->size() * frmSplash().Image1()->devicePixelRatio());
        const double difference = meanDifference(shown, stretchedReference(logo, shown.size()));
        QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
    }

    void labelsAsDesigned_data() {
        // Places are in twips. The four edge bars frame the window: the bottom one starts at 5160
        // and is 255 high, ending at 5415, the window's ScaleHeight. Labels 1 and 3 are not listed
        // because they size themselves to their text; autoSizedLabelsKeepTheirCentre checks them
        // by their centre.
        QTest::addColumn<int>("index");
        QTest::addColumn<QRectF>("place");
        QTest::addColumn<bool>("edgeBar");
        QTest::addColumn<int>("alignment");
        QTest::newRow("label(0)") << 0 << QRectF(0, 0, 8775, 255) << true << int(Qt::AlignLeft);
        QTest::newRow("label(11)") << 11 << QRectF(0, 255, 255, 5175) << true << int(Qt::AlignLeft);
        QTest::newRow("label(10)")
            << 10 << QRectF(8520, 255, 255, 5175) << true << int(Qt::AlignLeft);
        QTest::newRow("label(9)") << 9 << QRectF(240, 5160, 8295, 255) << true
                                  << int(Qt::AlignLeft);
        QTest::newRow("label(2)") << 2 << QRectF(3840, 1200, 3855, 375) << false
                                  << int(Qt::AlignLeft);
        QTest::newRow("label(4)") << 4 << QRectF(3000, 2640, 5415, 375) << false
                                  << int(Qt::AlignHCenter);
        QTest::newRow("label(5)") << 5 << QRectF(3840, 3070, 3855, 375) << false
                                  << int(Qt::AlignLeft);
        QTest::newRow("label(7)") << 7 << QRectF(480, 4080, 7935, 195) << false
                                  << int(Qt::AlignLeft);
        QTest::newRow("label(8)") << 8 << QRectF(3960, 4800, 4455, 255) << false
                                  << int(Qt::AlignLeft);
    }

    void labelsAsDesigned() {
        QFETCH(int, index);
        QFETCH(QRectF, place);
        QFETCH(bool, edgeBar);
        QFETCH(int, alignment);
        ClickableLabel* label = frmSplash().label(index);
        QCOMPARE(twips(label), place);
        QCOMPARE(label->palette().color(QPalette::Window),
                 edgeBar ? QColor(255, 255, 0) : QColor(0, 0, 0));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        // The mask drops the vertical bits, so only the horizontal alignment is compared.
        QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), alignment);
        // Placed after the geometry and colour checks, which do not depend on the font; only the
        // measuring of text below does.
        PAGINORA_REQUIRE_FONT(kFace);
        // Every text fits its box.
        const QSize text = label->fontMetrics().size(0, label->text());
        QVERIFY2(text.width() <= label->width() && text.height() <= label->height(),
                 qPrintable(label->text()));
    }

    // "software VELMORA" and the title fit their text and stay centred where
    // they were designed, over the part of the window right of the logo.
    void autoSizedLabelsKeepTheirCentre_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("centre");
        QTest::addColumn<double>("top");
        // The centre is the designed left edge plus half the designed width: 2880 + 2760 = 5640
        // here and 5535 + 112.5 = 5647.5 for the title. The width itself changes with the text, so
        // only the centre and the top can be fixed values.
        QTest::newRow("label(1)") << 1 << 2880 + 5520 / 2.0 << 480.0;
        QTest::newRow("label(3)") << 3 << 5535 + 225 / 2.0 << 1560.0;
    }

    void autoSizedLabelsKeepTheirCentre() {
        QFETCH(int, index);
        QFETCH(double, centre);
        QFETCH(double, top);
        PAGINORA_REQUIRE_FONT(kFace);
        showSplashFor(QString());
        ClickableLabel* label = frmSplash().label(index);
        QVERIFY(label->autoSize());
        QCOMPARE(twips(label).center().x(), centre);
        QCOMPARE(twips(label).top(), top);
        const QSize text = label->fontMetrics().size(0, label->text());
        QVERIFY(label->width() >= text.width());
        // Together the two bounds show that the label followed its text: not narrower, which would
        // clip it, and at most 4 pixels wider.
        QVERIFY(label->width() <= text.width() + 4);
        QVERIFY(label->height() >= text.height());
    }

    // The fonts the labels are drawn with, not only the ones they ask for.
    void fonts() {
        PAGINORA_REQUIRE_FONT(kFace);
        // QFontInfo describes the font actually matched, whereas QFont only repeats the request; a
        // substituted face would show up here.
        const QFontInfo publisher(frmSplash().label(1)->font());
        QCOMPARE(publisher.family(), kFace);
        QVERIFY(publisher.bold() && publisher.italic());
        // The heaviest weight asked for; the face's heaviest one drawn.
        QCOMPARE(frmSplash().label(3)->font().weight(), QFont::Black);
        const QFontInfo title(frmSplash().label(3)->font());
        QCOMPARE(title.family(), kFace);
        QVERIFY(title.bold());
        QVERIFY(!title.italic());
        QVERIFY(title.pixelSize() > publisher.pixelSize());
    }

    // Whatever the book, its title (cut or whole) lies between the logo and the
    // right edge of the frame.
    void everyTitleFitsRightOfTheLogo_data() {
        QTest::addColumn<QString>("bookTitle");
        // Rows come from the catalogue itself, so a book added there is tested without a change
        // here.
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            QTest::newRow(qPrintable(book.Title)) << book.Title;
        }
    }

    void everyTitleFitsRightOfTheLogo() {
        QFETCH(QString, bookTitle);
        PAGINORA_REQUIRE_FONT(kFace);
        showSplashFor(bookTitle);
        const QRect title = frmSplash().label(3)->geometry();
        // QRect::right() is the last column inside the rectangle, so a strict comparison means no
        // shared pixel, though the two may touch.
        QVERIFY(title.left() > frmSplash().Image1()->geometry().right());
        QVERIFY(title.right() < frmSplash().label(10)->geometry().left());
    }

    // Background, labels (the frame's bars too), the logo, and the outline of
    // Shape1, which counts as the background.
    void clickPausesAndOpensTheReader_data() {
        QTest::addColumn<QPoint>("point");
        // Chosen to miss every control: below the logo and label(7), which ends at 4275, and left
        // of label(8), which begins at 3960.
        QTest::newRow("background") << pixelAt(1500, 4500);
        QTest::newRow("label(1)") << pixelAt(5640, 600);
        QTest::newRow("label(3)") << pixelAt(5647, 1800);
        QTest::newRow("label(5)") << pixelAt(4000, 3150);
        QTest::newRow("label(8)") << pixelAt(4000, 4900);
        QTest::newRow("label(9), bottom bar") << pixelAt(4000, 5300);
        QTest::newRow("Image1") << pixelAt(1500, 2000);
        // Just on the outline: label(5) lies over the shape but begins only at 3840.
        QTest::newRow("Shape1's left edge") << pixelAt(3720, 3175);
    }

    void clickPausesAndOpensTheReader() {
        QFETCH(QPoint, point);
        frmSplash().show();
        QWindow* window = frmSplash().widget()->windowHandle();
        QVERIFY(frmSplash().MMControl1()->isPlaying());

        // The click goes to the native window, not to a chosen widget, so Qt itself finds what
        // lies under the point, as with a real mouse.
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
        QVERIFY(!frmSplash().MMControl1()->isPlaying());
        QVERIFY(dati().isLoaded());
        QVERIFY(dati().widget()->isVisible());
        QVERIFY(frmSplash().widget()->isVisible());

        // A second click, on the title screen put in front, finds the reader
        // loaded: it is only brought forward.
        QPointer<FormWidget> reader = dati().widget();
        QVERIFY(putInFront(frmSplash().widget()));
        // Created after the title screen is in front and before the click, so that only the click
        // can account for the reader coming forward.
        BroughtForward forward(reader);
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
        // Had the reader been unloaded and loaded again, its old widget would be gone or replaced
        // and the comparison would fail.
        QCOMPARE(dati().widget(), reader.data());
        const QString lacking = forward.lacking();
        QVERIFY2(lacking.isEmpty(), qPrintable(lacking));
        QVERIFY(!frmSplash().MMControl1()->isPlaying());
    }

    // The reader's "&menu" unloads the title screen behind it, and with it
    // its tune: the paused tune is not kept, the player sends nothing more.
    void theReadersMenuEndsTheTune() {
        frmSplash().show();
        QTRY_COMPARE(audio_->starts(), 1);
        // Some audio must really have flowed first; otherwise the silence checked at the end would
        // prove nothing.
        QVERIFY(audio_->pull(500).value_or(0) > 0);
        QTest::mouseClick(frmSplash().widget()->windowHandle(), Qt::LeftButton, {},
                          pixelAt(1500, 4500));
        QVERIFY(dati().isLoaded());

        dati().indietro()->click();
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(menu().isLoaded());
        QTRY_COMPARE(audio_->stops(), 1);
        // An empty optional, as distinct from a count of 0: there is no longer an open output to
        // pull from.
        QCOMPARE(audio_->pull(500), std::nullopt);
        QCOMPARE(audio_->starts(), 1);
    }

    void keyUnloads_data() {
        QTest::addColumn<QString>("alsoLoaded");
        // The expected number of lastFormUnloaded signals: 1 when the title screen was the only
        // window loaded, 0 when another one remains.
        QTest::addColumn<int>("programEnds");
        QTest::newRow("nothing else") << "" << 1;
        QTest::newRow("the library") << "menu" << 0;
        QTest::newRow("the reader") << "dati" << 0;
    }

    void keyUnloads() {
        QFETCH(QString, alsoLoaded);
        QFETCH(int, programEnds);
        if (alsoLoaded == QLatin1String("menu")) {
            menu().show();
        } else if (alsoLoaded == QLatin1String("dati")) {
            dati().show();
        }
        frmSplash().show();
        // Unloading the window may destroy its player, so a QPointer is held; the check after the
        // key accepts a player that is gone or one that is closed.
        QPointer<TunePlayer> player = frmSplash().MMControl1();
        QTRY_COMPARE(audio_->starts(), 1);
        // Set up just before the keys, so it counts only what they cause.
        QSignalSpy ended(&FormRegistry::instance(), &FormRegistry::lastFormUnloaded);

        // A key that produces no character is not a key press for the window.
        QTest::keyClick(frmSplash().widget(), Qt::Key_Shift);
        QVERIFY(frmSplash().isLoaded());

        // Key preview: the key reaches the window whichever control has it.
        QTest::keyClick(frmSplash().label(3), Qt::Key_Q);
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(!player || !player->isOpen());
        QTRY_COMPARE(audio_->stops(), 1);
        QCOMPARE(ended.count(), programEnds);
        QCOMPARE(menu().isLoaded(), alsoLoaded == QLatin1String("menu"));
        QCOMPARE(dati().isLoaded(), alsoLoaded == QLatin1String("dati"));
    }

    // Shown for a second book while it is still loaded: only brought forward.
    void shownAgainWhileLoadedKeepsTextsAndTune() {
        showSplashFor(QStringLiteral("Caffè amaro"));
        QTRY_COMPARE(audio_->starts(), 1);
        // This tests that the optional holds a value, that is, that the output is open, not how
        // much was delivered.
        QVERIFY(audio_->pull(1000));
        const qint64 position = frmSplash().MMControl1()->positionMs();
        QVERIFY(near(position, 1000));

        // The second book's cover was clicked in the library, now in front.
        menu().show();
        QVERIFY(putInFront(menu().widget()));
        BroughtForward forward(frmSplash().widget());
        // The application state now names the second book, while the label must still show the
        // first.
        showSplashFor(QStringLiteral("Il ritorno"));
        const QString lacking = forward.lacking();
        QVERIFY2(lacking.isEmpty(), qPrintable(lacking));
        QCOMPARE(frmSplash().label(3)->text(), QStringLiteral("Caffè amaro"));
        QCOMPARE(audio_->starts(), 1);
        QVERIFY(frmSplash().MMControl1()->isPlaying());
        QVERIFY(audio_->pull(500));
        QVERIFY(near(frmSplash().MMControl1()->positionMs(), position + 500));
    }

    // Loaded afresh after a key unloaded it: the texts name the current book
    // and the tune starts from the beginning.
    void loadedAfreshStartsTheTuneAgain() {
        showSplashFor(QString());
        QTRY_COMPARE(audio_->starts(), 1);
        // Pulling 2000 ms first makes the final check telling: a tune that carried on would stand
        // near 2300, far outside the 25 ms allowed around 300.
        QVERIFY(audio_->pull(2000));
        QTest::keyClick(frmSplash().widget(), Qt::Key_Escape);
        QVERIFY(!frmSplash().isLoaded());
        // The first stop is awaited before the window is shown again, so the second start cannot
        // be confused with the first.
        QTRY_COMPARE(audio_->stops(), 1);

        showSplashFor(QStringLiteral("Il ritorno"));
        QCOMPARE(frmSplash().label(3)->text(), QStringLiteral("Il ritorno"));
        QTRY_COMPARE(audio_->starts(), 2);
        QVERIFY(audio_->pull(300));
        QVERIFY(near(frmSplash().MMControl1()->positionMs(), 300));
    }

    // Back from the reader: the paused tune goes on from where it stopped.
    void returnToTitleResumesTheTune() {
        frmSplash().show();
        QTRY_COMPARE(audio_->starts(), 1);
        QVERIFY(audio_->pull(1000));
        QTest::mouseClick(frmSplash().widget()->windowHandle(), Qt::LeftButton, {},
                          pixelAt(1500, 4500));
        const qint64 paused = frmSplash().MMControl1()->positionMs();
        // The output stays open during the pause and can still be pulled, but this second must not
        // move the tune's position.
        QVERIFY(audio_->pull(1000));
        QCOMPARE(frmSplash().MMControl1()->positionMs(), paused);

        ReturnToTitle();
        QVERIFY(frmSplash().MMControl1()->isPlaying());
        QVERIFY(audio_->pull(500));
        // Counted from the paused position: with the pause at about 1000 the tune stands near
        // 1500, not 2500. The single start checked below confirms that the output was never
        // reopened.
        QVERIFY(near(frmSplash().MMControl1()->positionMs(), paused + 500));
        QCOMPARE(frmSplash().label(2)->text(), QStringLiteral("       elaborazione eseguita per"));
        QCOMPARE(audio_->starts(), 1);
    }

private:
    // Optional so that init() and cleanup() decide when it is built and destroyed; the tests use
    // it without checking, relying on init() having run.
    std::optional<ManualAudio> audio_;
};

PAGINORA_TEST_MAIN(TestFrmSplash)
#include "tst_frmsplash.moc"
