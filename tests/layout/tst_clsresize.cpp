/*
 * Runs the resizer on real widgets and checks where it puts them. A sample window records each
 * visual control with its design geometry in twips, and its resize handler hands every client size
 * change to the resizer once one is attached. The first pass in the normal window state stores a
 * baseline of client size and control geometry; later passes multiply that baseline by current
 * size over baseline size. The tests vary the size, window state, tags and baseline, then compare
 * the controls with design geometry times the expected factors. Comparisons are exact, not within
 * a tolerance.
 */
#include "forms/Form.h"
#include "forms/FormView.h"
#include "forms/FormWidget.h"
#include "forms/Twips.h"
#include "layout/clsResize.h"
#include "support/TestMain.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <memory>

namespace {

constexpr QSizeF kDesignClient(3000, 1500);  // 200 × 100 pixels
// The offscreen screen these tests run on (offscreen-800x600.json): 12000 × 9000 twips.
constexpr QSize kScreenPixels(800, 600);
// In pixels this is 80 × 30 at 100, 60. It is both the starting geometry of esci and the expected
// result where a tag holds the control still.
const QRectF kEsciDesign(1500, 900, 1200, 450);

// A window with the kinds of control our windows have, a control inside a
// container, and a non-visual component in the middle of the collection. Its
// resize handler calls the resizer the way the windows do.
class SampleWindow : public Form {
public:
    SampleWindow() : Form(QStringLiteral("sample"), kDesignClient) {}

    // Null until attachResizer or a derived Form_Load creates it. Size changes before that reach
    // Form_Resize but move nothing.
    std::unique_ptr<clsResize> Resizer;
    // Runs parallel to design: entry i of one belongs to entry i of the other. A test that removes
    // a control must remove both entries, or verifyScaled compares the wrong pairs.
    QList<QWidget*> visualControls;
    QList<QRectF> design;
    QPushButton* esci = nullptr;

    // Creates the resizer on this window without capturing anything.
    void attachResizer() {
        Resizer = std::make_unique<clsResize>();
        Resizer->setSourceForm(std::make_shared<FormView>(*this));
    }

protected:
    // seg(1) has the frame as parent, so its position counts from the frame's corner. Inet1 goes
    // through addControl alone: the form knows it, but it has no geometry to verify. It stands
    // before esci and VScroll2, so a pass that stopped at it would leave those two unscaled.
    void createControls(FormWidget* window) override {
        add(new QLabel(QStringLiteral("Label1"), window), "Label1", {150, 150, 1200, 300});
        auto* frame = add(new QFrame(window), "Frame1", {150, 600, 1200, 750});
        add(new QPushButton(frame), "seg(1)", {90, 180, 600, 300});
        addControl(new QObject(window), QStringLiteral("Inet1"));
        esci = add(new QPushButton(QStringLiteral("&E&SCI"), window), "esci", kEsciDesign);
        add(new QScrollBar(Qt::Vertical, window), "VScroll2", {2700, 0, 255, 1500});
    }
    void Form_Resize() override {
        if (Resizer) {
            Resizer->ResizeControls();
        }
    }
    // Lets go of the resizer, and with it the view made from this window, before the window itself
    // is destroyed. The tests therefore end with unload.
    void Form_Unload() override { Resizer.reset(); }

private:
    template <typename T>
    T* add(T* control, const char* controlName, const QRectF& twips) {
        addControl(control, QString::fromLatin1(controlName));
        place(control, twips.x(), twips.y(), twips.width(), twips.height());
        visualControls.append(control);
        design.append(twips);
        return control;
    }
};

// The window as Menu and Dati use it: sized to the screen from Form_Load.
class ScreenSizedWindow : public SampleWindow {
public:
    // Form_Load reads this, so a test has to set it before calling load.
    quint8 percent = 75;

protected:
    void Form_Load() override {
        Resizer = std::make_unique<clsResize>();
        Resizer->setSourceForm(std::make_shared<FormView>(*this));
        // No ResizeControls call is needed first: SizeFormToScreen captures the design layout
        // itself before it changes the window's size.
        Resizer->SizeFormToScreen(percent);
    }
};

// The horizontal factor applies to x and width, the vertical one to y and height.
QRectF scaled(const QRectF& r, double horizontal, double vertical) {
    return {r.x() * horizontal, r.y() * vertical, r.width() * horizontal, r.height() * vertical};
}

// Compares the doubles exactly. QRectF's own == allows a small tolerance and would let rounding
// drift through.
bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QByteArray describe(const QWidget* control, const QRectF& actual, const QRectF& expected) {
    // Seventeen significant digits tell any two different doubles apart, so a mismatch in the last
    // bit is still visible in the message.
    return QStringLiteral("%1: got %2,%3 %4x%5, expected %6,%7 %8x%9")
        .arg(control->objectName())
        .arg(actual.x(), 0, 'g', 17)
        .arg(actual.y(), 0, 'g', 17)
        .arg(actual.width(), 0, 'g', 17)
        .arg(actual.height(), 0, 'g', 17)
        .arg(expected.x(), 0, 'g', 17)
        .arg(expected.y(), 0, 'g', 17)
        .arg(expected.width(), 0, 'g', 17)
        .arg(expected.height(), 0, 'g', 17)
        .toUtf8();
}

// A macro and not a function, so that QVERIFY2 reports the caller's line and returns from the
// caller. The control's geometry is read once, so the message shows the very values that were
// compared.
#define VERIFY_TWIPS(control, expected)                                                 \
    do {                                                                                \
        const QRectF actual_ = twipsGeometry(control);                                  \
        QVERIFY2(same(actual_, expected), describe(control, actual_, expected).data()); \
    } while (false)

// Every visual control is at its design geometry times the two factors.
void verifyScaled(const SampleWindow& window, double horizontal, double vertical) {
    // The first mismatch ends this helper, so the message names the first wrong control in order
    // of creation.
    for (qsizetype i = 0; i < window.visualControls.size(); ++i) {
        VERIFY_TWIPS(window.visualControls[i], scaled(window.design[i], horizontal, vertical));
    }
}

void verifyAtDesign(const SampleWindow& window) {
    verifyScaled(window, 1.0, 1.0);
}

// Resizes the client area in pixels; the window's resize handler runs the pass.
void resizeClient(SampleWindow& window, int width, int height) {
    window.widget()->resizeClient(width, height);
}

}  // namespace

// The usual course of a test is to load the window, attach a resizer, run one pass to capture the
// baseline, change the client size and compare. Attaching after load matters: with no resizer yet,
// sizing during load cannot take the baseline early.
class TestClsResize : public QObject {
    Q_OBJECT

private slots:
    void firstPassCapturesAndMovesNothing() {
        SampleWindow window;
        window.load();
        window.attachResizer();
        resizeClient(window, 300, 200);
        // A baseline taken from the design size of 200 × 100 would have scaled the controls by 1.5
        // and 2 here.
        verifyAtDesign(window);
        // The baseline is the 300 × 200 of that first pass, not the design size.
        resizeClient(window, 600, 200);
        // 600 / 300 = 2 across and 200 / 200 = 1 down.
        verifyScaled(window, 2.0, 1.0);
        window.unload();
    }

    void controlsFollowTheClientSize_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRectF>("esci");
        // 400 pixels are 6000 twips, and 6000 / 3000 = 2, so x goes from 1500 to 3000 and width
        // from 1200 to 2400. The height factor is 1.
        QTest::newRow("width doubled") << QSize(400, 100) << QRectF(3000, 900, 2400, 450);
        QTest::newRow("height doubled") << QSize(200, 200) << QRectF(1500, 1800, 1200, 900);
        QTest::newRow("both halved") << QSize(100, 50) << QRectF(750, 450, 600, 225);
        QTest::newRow("2 wide, 3 high") << QSize(400, 300) << QRectF(3000, 2700, 2400, 1350);
        // 317 × 15 = 4755 and 89 × 15 = 1335. The expected values are left as products with the
        // factor worked out first, because another order of operations could round to a different
        // double and fail the exact comparison.
        QTest::newRow("odd size") << QSize(317, 89)
                                  << QRectF(1500 * (4755 / 3000.0), 900 * (1335 / 1500.0),
                                            1200 * (4755 / 3000.0), 450 * (1335 / 1500.0));
        // A client of zero size is a valid target: both factors are 0 and the controls collapse. A
        // zero baseline is another case, tested further down.
        QTest::newRow("no client area") << QSize(0, 0) << QRectF(0, 0, 0, 0);
    }
    void controlsFollowTheClientSize() {
        QFETCH(QSize, client);
        QFETCH(QRectF, esci);
        SampleWindow window;
        window.load();
        window.attachResizer();
        // Captures at the design size of 200 × 100, so the resize that follows is the first pass
        // to move anything.
        window.Resizer->ResizeControls();
        resizeClient(window, client.width(), client.height());
        VERIFY_TWIPS(window.esci, esci);
        // The control in the frame scales with the form's factors too, and the
        // non-visual component before esci does not stop the pass.
        verifyScaled(window, client.width() * 15 / 3000.0, client.height() * 15 / 1500.0);
        window.unload();
    }

    void backToTheBaselineRestoresExactly() {
        SampleWindow window;
        window.show();
        window.attachResizer();
        window.Resizer->ResizeControls();
        // Twips can match while pixels do not, so the pixel geometry is kept to be compared as
        // well.
        QList<QRect> designPixels;
        for (const QWidget* control : window.visualControls) {
            designPixels.append(control->geometry());
        }
        // The fixed seed gives the same sequence of sizes in each run, so a failure can be
        // repeated.
        QRandomGenerator random(20240611);
        // Widths run from 1 to 1999 and heights from 1 to 1499. If a pass scaled from the current
        // geometry instead of the baseline, rounding would build up over these 300 steps and the
        // return to 200 × 100 would miss.
        for (int i = 0; i < 300; ++i) {
            resizeClient(window, random.bounded(1, 2000), random.bounded(1, 1500));
        }
        resizeClient(window, 200, 100);
        verifyAtDesign(window);
        for (qsizetype i = 0; i < window.visualControls.size(); ++i) {
            QCOMPARE(window.visualControls[i]->geometry(), designPixels[i]);
        }
        window.unload();
    }

    void whileMinimisedNothingMoves() {
        SampleWindow window;
        window.load();
        window.attachResizer();
        window.Resizer->ResizeControls();
        window.widget()->setWindowState(Qt::WindowMinimized);
        // The handler runs a pass for this resize and the next line asks for another directly.
        // Neither may move a control while the window is minimised.
        resizeClient(window, 400, 300);
        window.Resizer->ResizeControls();
        verifyAtDesign(window);
        window.widget()->setWindowState(Qt::WindowNoState);
        // The skipped passes are not made up for by themselves. This one finds the client at 400 ×
        // 300 against a baseline of 200 × 100, hence 2 and 3.
        window.Resizer->ResizeControls();
        verifyScaled(window, 2.0, 3.0);
        window.unload();
    }

    void aFirstPassWhileMinimisedDoesNotCapture() {
        SampleWindow window;
        window.load();
        window.attachResizer();
        window.widget()->setWindowState(Qt::WindowMinimized);
        // If this pass captured, the baseline would be 200 × 100, and the later resize to 400 ×
        // 200 would double the controls instead of leaving them at design.
        window.Resizer->ResizeControls();
        window.widget()->setWindowState(Qt::WindowNoState);
        // The first pass in the normal state captures at 400 × 200 ...
        resizeClient(window, 400, 200);
        verifyAtDesign(window);
        // ... so going back to the design size halves everything.
        resizeClient(window, 200, 100);
        verifyScaled(window, 0.5, 0.5);
        window.unload();
    }

    void tagsSelectWhatIsScaled_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QRectF>("esci");
        // Client 2 times as wide and 3 times as high as the baseline.
        QTest::newRow("empty") << QString() << QRectF(3000, 2700, 2400, 1350);
        // An @ with no letter after it holds all four values, whatever the client size.
        QTest::newRow("@") << "@" << kEsciDesign;
        // L and T release the position: 1500 × 2 = 3000 and 900 × 3 = 2700. The size stays at 1200
        // × 450. Case makes no difference, as the next row shows.
        QTest::newRow("@lt") << "@lt" << QRectF(3000, 2700, 1200, 450);
        QTest::newRow("@LT") << "@LT" << QRectF(3000, 2700, 1200, 450);
        QTest::newRow("@h") << "@h" << QRectF(1500, 900, 1200, 1350);
        QTest::newRow("x,y") << "x,y" << QRectF(3000, 2700, 2400, 1350);
        // Without an @ the letters mean nothing, and the control scales in full as if it had no
        // tag.
        QTest::newRow("letters without @") << "L" << QRectF(3000, 2700, 2400, 1350);
        // Letters count wherever they stand: W, T and H, but no L.
        QTest::newRow("@Width") << "@Width" << QRectF(1500, 2700, 2400, 1350);
        // The word "fixed" contains none of L, T, W and H, so this acts like a bare @.
        QTest::newRow("@ with other text") << "@ fixed" << kEsciDesign;
    }
    void tagsSelectWhatIsScaled() {
        QFETCH(QString, tag);
        QFETCH(QRectF, esci);
        SampleWindow window;
        window.load();
        window.attachResizer();
        window.Resizer->ResizeControls();
        // The tag is set after the capture, so the pass has to read it afresh and not from the
        // baseline.
        window.esci->setProperty("Tag", tag);
        resizeClient(window, 400, 300);
        VERIFY_TWIPS(window.esci, esci);
        window.unload();
    }

    void aChangedTagTakesEffectAtTheNextPass() {
        SampleWindow window;
        window.load();
        window.attachResizer();
        window.Resizer->ResizeControls();
        window.esci->setProperty("Tag", QStringLiteral("@"));
        resizeClient(window, 400, 300);
        VERIFY_TWIPS(window.esci, kEsciDesign);
        window.esci->setProperty("Tag", QStringLiteral("something else"));
        // The client size has not changed, so no resize event would bring a pass; it is asked for
        // directly. The result is design times 2 and 3, which shows that the baseline kept esci's
        // values while the tag held it.
        window.Resizer->ResizeControls();
        VERIFY_TWIPS(window.esci, scaled(kEsciDesign, 2.0, 3.0));
        window.unload();
    }

    void sizeFormToScreenFromFormLoad_data() {
        QTest::addColumn<quint8>("percent");
        QTest::addColumn<QRectF>("outer");
        QTest::addColumn<QRectF>("esci");
        // 75 % of 12000 × 9000 is 9000 × 6750, and half of what remains gives 1500 and 1125.
        // Against the 3000 × 1500 design the factors are 3 and 4.5, so esci's x is 1500 × 3 = 4500
        // and its y is 900 × 4.5 = 4050.
        QTest::newRow("75") << quint8(75) << QRectF(1500, 1125, 9000, 6750)
                            << QRectF(4500, 4050, 3600, 2025);
        QTest::newRow("100") << quint8(100) << QRectF(0, 0, 12000, 9000)
                             << QRectF(6000, 5400, 4800, 2700);
    }
    void sizeFormToScreenFromFormLoad() {
        QFETCH(quint8, percent);
        QFETCH(QRectF, outer);
        QFETCH(QRectF, esci);
        // The expected numbers hold for an 800 × 600 screen alone, so another screen fails here
        // with a clear cause.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kScreenPixels);
        ScreenSizedWindow window;
        window.percent = percent;
        window.load();
        QCOMPARE(window.Left(), outer.x());
        QCOMPARE(window.Top(), outer.y());
        QCOMPARE(window.Width(), outer.width());
        QCOMPARE(window.Height(), outer.height());
        // Not shown yet, so no frame: the client area is the outer size. The
        // baseline is the design layout from before the window was sized.
        QCOMPARE(window.ScaleWidth(), outer.width());
        QCOMPARE(window.ScaleHeight(), outer.height());
        VERIFY_TWIPS(window.esci, esci);
        verifyScaled(window, outer.width() / 3000, outer.height() / 1500);
        window.unload();
    }

    void sizeFormToScreenSetsTheOuterSize() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kScreenPixels);
        SampleWindow window;
        window.show();
        const QSize frame = window.widget()->frameGeometry().size() - window.widget()->size();
        // With no frame, outer size and client size would be equal and the test could not tell
        // which of them was set.
        QVERIFY(!frame.isEmpty());
        window.attachResizer();
        window.Resizer->SizeFormToScreen(75);
        QCOMPARE(window.Left(), 1500.0);
        QCOMPARE(window.Top(), 1125.0);
        QCOMPARE(window.Width(), 9000.0);
        QCOMPARE(window.Height(), 6750.0);
        // The controls follow the client area inside the frame.
        const double clientWidth = 9000 - pixelsToTwips(frame.width());
        const double clientHeight = 6750 - pixelsToTwips(frame.height());
        QCOMPARE(window.ScaleWidth(), clientWidth);
        QCOMPARE(window.ScaleHeight(), clientHeight);
        verifyScaled(window, clientWidth / 3000, clientHeight / 1500);
        window.unload();
    }

    void redrawingIsFrozenForThePass() {
        SampleWindow window;
        // The window has to be shown, because Qt puts off move and resize events for hidden
        // widgets and the recorder would see none.
        window.show();
        window.attachResizer();
        window.Resizer->ResizeControls();
        QList<bool> updatesWhileMoving;
        // Created after the capture, so what it records comes from the scaling pass below.
        RecordUpdates recorder(window.widget(), &updatesWhileMoving);
        window.esci->installEventFilter(&recorder);
        resizeClient(window, 400, 300);
        // An empty list would satisfy the next check without proving anything.
        QVERIFY(!updatesWhileMoving.isEmpty());
        QVERIFY(!updatesWhileMoving.contains(true));
        // Redrawing must be on again afterwards, or the window would stop painting.
        QVERIFY(window.widget()->updatesEnabled());
        window.unload();
    }

    void aZeroBaselineLeavesThatAxisAlone_data() {
        QTest::addColumn<QSize>("baseline");
        QTest::addColumn<QRectF>("esci");
        // esci is moved by hand to 1000, 600, 1000 × 300 after the capture;
        // then the client becomes 400 × 200. The axis without a baseline keeps
        // what esci has; the other scales from the captured design values.
        QTest::newRow("no width") << QSize(0, 100) << QRectF(1000, 1800, 1000, 900);
        // The baseline of 200 × 0 gives 400 / 200 = 2 across, so x and width come from design:
        // 3000 and 2400. Down there is nothing to divide by, so y and height keep the 600 and 300
        // set by hand.
        QTest::newRow("no height") << QSize(200, 0) << QRectF(3000, 600, 2400, 300);
        QTest::newRow("no client area") << QSize(0, 0) << QRectF(1000, 600, 1000, 300);
    }
    void aZeroBaselineLeavesThatAxisAlone() {
        QFETCH(QSize, baseline);
        QFETCH(QRectF, esci);
        SampleWindow window;
        window.load();
        // No resizer is attached yet, so this changes the client size without moving a control or
        // taking a baseline.
        resizeClient(window, baseline.width(), baseline.height());
        // Makes sure the window really took the zero length. A minimum size would turn this into
        // an ordinary scaling test.
        QCOMPARE(window.ScaleWidth(), baseline.width() * 15.0);
        QCOMPARE(window.ScaleHeight(), baseline.height() * 15.0);
        window.attachResizer();
        window.Resizer->ReInitialise();
        // These values differ from the captured ones, which makes it visible whether an axis was
        // left alone or scaled from the baseline.
        setTwipsGeometry(window.esci, {1000, 600, 1000, 300});
        resizeClient(window, 400, 200);
        VERIFY_TWIPS(window.esci, esci);
        // Redrawing must come back on even when both axes are left alone.
        QVERIFY(window.widget()->updatesEnabled());
        window.unload();
    }

    void reInitialiseTakesTheCurrentLayout() {
        SampleWindow window;
        window.load();
        window.attachResizer();
        window.Resizer->ResizeControls();
        resizeClient(window, 400, 200);
        setTwipsGeometry(window.esci, {1000, 600, 1000, 300});
        // Replaces the baseline with a client of 400 × 200 and esci as just set by hand. Going to
        // 200 × 100 then halves those values: 1000 to 500, 600 to 300, 300 to 150.
        window.Resizer->ReInitialise();
        resizeClient(window, 200, 100);
        VERIFY_TWIPS(window.esci, QRectF(500, 300, 500, 150));
        window.unload();
    }

    void aControlDestroyedAfterTheCaptureIsPassedOver() {
        SampleWindow window;
        window.load();
        window.attachResizer();
        window.Resizer->ResizeControls();
        // The label was added first, so both lists lose their first entry and stay paired. The
        // remaining controls must still be scaled, though the destroyed one came before them in
        // the pass.
        QWidget* label = window.visualControls.takeFirst();
        window.design.removeFirst();
        delete label;
        resizeClient(window, 400, 300);
        verifyScaled(window, 2.0, 3.0);
        window.unload();
    }

private:
    // Notes whether the window redraws each time the watched control moves or
    // changes size.
    class RecordUpdates : public QObject {
    public:
        // Both pointers are borrowed: the window and the list have to outlive the recorder.
        RecordUpdates(const QWidget* window, QList<bool>* seen) : window_(window), seen_(seen) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
                seen_->append(window_->updatesEnabled());
            }
            // Returning false passes the event on, so watching the control does not change how it
            // behaves.
            return false;
        }

    private:
        const QWidget* window_;
        QList<bool>* seen_;
    };
};

PAGINORA_TEST_MAIN(TestClsResize)
#include "tst_clsresize.moc"
