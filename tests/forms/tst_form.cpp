/*
 * Checks the life cycle and geometry of a Form through a small subclass that counts its load and
 * unload handlers. A form object outlives its window: loading builds a FormWidget, unloading
 * discards it, and the object can then be loaded again. The tests share the FormRegistry
 * singleton, so each one leaves its forms unloaded; lastUnloadEndsTheProgram relies on that. Sizes
 * are given in twips, at 15 to the pixel.
 */
#include "forms/Form.h"
#include "forms/FormWidget.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QSignalSpy>

namespace {

// A form that counts its handlers and keeps one data member across unloads.
class CountingForm : public Form {
public:
    CountingForm() : Form(QStringLiteral("counting"), QSizeF(3000, 1500)) {}

    int loads = 0;
    int unloads = 0;
    int keptValue = 0;
    // Owned by the window and set anew at each load, so a test that looks at it after an unload
    // holds it in a QPointer.
    QPushButton* button = nullptr;

protected:
    void createControls(FormWidget* window) override {
        button = addControl(new QPushButton(window), QStringLiteral("esci"));
        place(button, 150, 150, 1500, 375);
        // A window that unloads itself inside its own click handler.
        QObject::connect(button, &QPushButton::clicked, window, [this] { unload(); });
    }
    void Form_Load() override { ++loads; }
    void Form_Unload() override { ++unloads; }
};

}  // namespace

class TestForm : public QObject {
    Q_OBJECT

private slots:
    void loadRunsFormLoadOnce() {
        CountingForm form;
        QVERIFY(!form.isLoaded());
        form.load();
        form.load();
        QVERIFY(form.isLoaded());
        QCOMPARE(form.loads, 1);
        QCOMPARE(form.widget()->size(), QSize(200, 100));
        form.unload();
    }

    void showOfAShownWindowRunsNothing() {
        CountingForm form;
        form.show();
        form.show();
        QCOMPARE(form.loads, 1);
        QVERIFY(form.widget()->isVisible());
        form.unload();
    }

    void touchingTheWindowLoadsIt() {
        CountingForm form;
        // Nothing has called load() here: widget() itself loads the form, so asking for it is no
        // neutral query. Use isLoaded() to test the state.
        QVERIFY(form.widget() != nullptr);
        QCOMPARE(form.loads, 1);
        form.unload();
    }

    void dataSurvivesUnloadAndReloadBuildsAFreshWindow() {
        CountingForm form;
        form.show();
        form.keptValue = 42;
        QPointer<FormWidget> first = form.widget();
        form.unload();
        QVERIFY(!form.isLoaded());
        QCOMPARE(form.unloads, 1);
        QCOMPARE(form.keptValue, 42);
        // Deferred deletions wait for an event loop, and none runs between the statements of a
        // test, so they are delivered by hand before the old window is checked to be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        form.show();
        QCOMPARE(form.loads, 2);
        QCOMPARE(form.keptValue, 42);
        QVERIFY(form.widget() != nullptr);
        form.unload();
    }

    void unloadOfANotLoadedWindowDoesNothing() {
        CountingForm form;
        // Compared with the count before, not with zero, so this test does not depend on what
        // others left loaded.
        const int before = FormRegistry::instance().loadedCount();
        form.unload();
        QCOMPARE(form.unloads, 0);
        QCOMPARE(FormRegistry::instance().loadedCount(), before);
    }

    void selfUnloadInsideAHandler() {
        CountingForm form;
        form.show();
        QPointer<QPushButton> button = form.button;
        // click() emits clicked, whose handler unloads the form while the button is still on the
        // call stack. The button must therefore outlive the call; it is checked to be gone only
        // after the deferred deletions have run.
        button->click();
        QVERIFY(!form.isLoaded());
        QCOMPARE(form.unloads, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(button.isNull());
    }

    void closeBoxUnloads() {
        CountingForm form;
        form.show();
        form.widget()->close();
        QVERIFY(!form.isLoaded());
        QCOMPARE(form.unloads, 1);
    }

    void lastUnloadEndsTheProgram() {
        // A form left loaded by an earlier test would keep the count above zero, and the signal
        // would not come at b's unload.
        QCOMPARE(FormRegistry::instance().loadedCount(), 0);
        QSignalSpy last(&FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        CountingForm a, b;
        a.show();
        b.show();
        QCOMPARE(FormRegistry::instance().loadedCount(), 2);
        a.unload();
        QCOMPARE(last.count(), 0);
        b.unload();
        QCOMPARE(last.count(), 1);
        QCOMPARE(FormRegistry::instance().loadedCount(), 0);
    }

    void geometryIsInTwips() {
        CountingForm form;
        form.load();
        QCOMPARE(form.ScaleWidth(), 3000.0);
        QCOMPARE(form.ScaleHeight(), 1500.0);
        // Height and Width are outer measures, unlike ScaleWidth and ScaleHeight: 6825 / 15 = 455
        // pixels and 9600 / 15 = 640.
        form.setHeight(6825);
        form.setWidth(9600);
        // No window manager frame on the offscreen platform: outer = client.
        QCOMPARE(form.Width(), 9600.0);
        QCOMPARE(form.Height(), 6825.0);
        form.setLeft(1500);
        form.setTop(1125);
        QCOMPARE(form.Left(), 1500.0);
        QCOMPARE(form.Top(), 1125.0);
        form.unload();
    }

    // Set while the window is hidden, the outer place and size still hold once
    // it is shown with a frame (the offscreen platform draws 2 pixels a side):
    // the client area gives way.
    void theOuterGeometryHoldsWhenTheFrameTurnsUp() {
        CountingForm form;
        form.load();
        form.setTop(1125);
        form.setLeft(1500);
        form.setHeight(6825);
        form.setWidth(9600);
        form.show();
        const QRect client = form.widget()->geometry();
        QCOMPARE(form.widget()->frameGeometry(), client.marginsAdded(QMargins(2, 2, 2, 2)));
        QCOMPARE(form.Left(), 1500.0);
        QCOMPARE(form.Top(), 1125.0);
        QCOMPARE(form.Width(), 9600.0);
        QCOMPARE(form.Height(), 6825.0);
        // The outer 640 x 455 less 2 pixels on each side: 640 - 4 = 636 and 455 - 4 = 451.
        QCOMPARE(client.size(), QSize(636, 451));
        form.unload();
    }

    // Resized by someone else (the user dragging the frame), the window keeps
    // that size when it is moved afterwards.
    void aSizeGivenByTheUserStays() {
        CountingForm form;
        form.load();
        form.setHeight(6825);
        form.setWidth(9600);
        form.show();
        // Goes to the widget directly, past setWidth and setHeight. The move that follows must not
        // bring back the 640 x 455 asked for earlier.
        form.widget()->resize(300, 200);
        form.widget()->move(form.widget()->pos() + QPoint(10, 10));
        QCOMPARE(form.widget()->size(), QSize(300, 200));
        form.unload();
    }
};

PAGINORA_TEST_MAIN(TestForm)
#include "tst_form.moc"
