/*
 * Drives FormView and FormControlView against a small live form, checking that they speak in twips
 * while the widgets underneath stay in pixels, at 15 twips to the pixel. Tests that use the form
 * load or show it before wrapping it in a view, since its control pointers are null until
 * createControls has run. They then compare what the view reports with the Qt objects themselves.
 * Slots ending in _data supply the rows for the test of the same name.
 */
#include "forms/Form.h"
#include "forms/FormControlView.h"
#include "forms/FormView.h"
#include "forms/FormWidget.h"
#include "forms/Twips.h"
#include "layout/PropertyFailure.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

namespace {

class ViewedWindow : public Form {
public:
    ViewedWindow() : Form(QStringLiteral("viewed"), QSizeF(3000, 1500)) {}

    QPushButton* esci = nullptr;
    QTimer* timer = nullptr;

protected:
    // The order of the addControl calls fixes the numbers the tests pass to Control(): the button
    // is 0 and the timer is 1.
    void createControls(FormWidget* window) override {
        esci = addControl(new QPushButton(window), QStringLiteral("esci"));
        // In twips: at 15 to the pixel the button lands at (10, 20), 100 wide and 30 high.
        place(esci, 150, 300, 1500, 450);
        timer = addControl(new QTimer(window), QStringLiteral("Timer1"));
    }
};

// The number of the PropertyFailure that `call` throws, or 0.
int failureOf(const std::function<void()>& call) {
    // Other exception types pass through and fail the test. Since 0 means nothing was thrown,
    // comparing with 438 also catches a call that wrongly succeeds.
    try {
        call();
    } catch (const PropertyFailure& failure) {
        return failure.number();
    }
    return 0;
}

}  // namespace

class TestFormView : public QObject {
    Q_OBJECT

private slots:
    void controlsAreInTwipsByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("twips");
        QTest::addColumn<QRectF>("geometry");
        QTest::addColumn<QRect>("pixels");
        // Half pixels round up: 1012.5 / 15 = 67.5 gives 68, and in the next row 7.5 / 15 = 0.5
        // gives 1. The other three sides must stay as createControls placed them.
        QTest::newRow("Left") << "Left" << 1012.5 << QRectF(1012.5, 300, 1500, 450)
                              << QRect(68, 20, 100, 30);
        QTest::newRow("Top") << "Top" << 7.5 << QRectF(150, 7.5, 1500, 450)
                             << QRect(10, 1, 100, 30);
        // 3000.25 / 15 is just over 200, so the widget gets 200 pixels while the twips keep their
        // fraction.
        QTest::newRow("Width") << "Width" << 3000.25 << QRectF(150, 300, 3000.25, 450)
                               << QRect(10, 20, 200, 30);
        QTest::newRow("Height") << "Height" << 0.0 << QRectF(150, 300, 1500, 0)
                                << QRect(10, 20, 100, 0);
    }
    void controlsAreInTwipsByName() {
        QFETCH(QString, name);
        QFETCH(double, twips);
        QFETCH(QRectF, geometry);
        QFETCH(QRect, pixels);
        ViewedWindow window;
        window.load();
        FormView view(window);
        const std::string property = name.toStdString();
        const auto esci = view.Control(0);
        esci->setValue(property, twips);
        // The value must come back as it was set, not recomputed from the rounded pixels: 68
        // pixels would give 1020 instead of 1012.5.
        QCOMPARE(esci->value(property), twips);
        QCOMPARE(twipsGeometry(window.esci), geometry);
        QCOMPARE(window.esci->geometry(), pixels);
        window.unload();
    }

    void whatAControlDoesNotHaveFails_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("widget: a line's end") << 0 << "X1" << 438;
        QTest::newRow("widget: unknown name") << 0 << "Caption" << 438;
        // The timer has no geometry, so even the names a widget accepts fail on it.
        QTest::newRow("non-visual: Left") << 1 << "Left" << 438;
        QTest::newRow("non-visual: Height") << 1 << "Height" << 438;
    }
    void whatAControlDoesNotHaveFails() {
        QFETCH(int, control);
        QFETCH(QString, name);
        QFETCH(int, number);
        ViewedWindow window;
        window.load();
        FormView view(window);
        const std::string property = name.toStdString();
        const auto viewed = view.Control(control);
        QVERIFY(!viewed->isLine());
        QCOMPARE(failureOf([&] { viewed->value(property); }), number);
        QCOMPARE(failureOf([&] { viewed->setValue(property, 15); }), number);
        // A refused set must leave the button where it was, also when the timer was the target.
        QCOMPARE(twipsGeometry(window.esci), QRectF(150, 300, 1500, 450));
        window.unload();
    }

    void aDestroyedControlIsNotSet() {
        auto* button = new QPushButton;
        // The view is built while the button is alive, so it has to notice the deletion by itself.
        FormControlView gone(button);
        delete button;
        QCOMPARE(failureOf([&] { gone.value("Left"); }), int(PropertyFailure::ObjectNotSet));
        QCOMPARE(failureOf([&] { gone.setValue("Left", 0); }), int(PropertyFailure::ObjectNotSet));
        // Unlike value() and setValue(), Tag() does not throw for a destroyed control; it gives an
        // empty string.
        QCOMPARE(gone.Tag(), QString());
    }

    void theTagIsTheTagProperty() {
        ViewedWindow window;
        window.load();
        FormView view(window);
        QCOMPARE(view.Control(0)->Tag(), QString());
        // Tag is a dynamic Qt property, which is why the timer, not being a widget, can carry one
        // too.
        window.esci->setProperty("Tag", QStringLiteral("@lt"));
        window.timer->setProperty("Tag", QStringLiteral("x,y"));
        QCOMPARE(view.Control(0)->Tag(), QStringLiteral("@lt"));
        QCOMPARE(view.Control(1)->Tag(), QStringLiteral("x,y"));
        window.unload();
    }

    void theFormInTwips() {
        ViewedWindow window;
        window.load();
        FormView view(window);
        // The count includes the timer, although it is not visible.
        QCOMPARE(view.ControlCount(), 2);
        QCOMPARE(view.ScaleWidth(), 3000.0);
        QCOMPARE(view.ScaleHeight(), 1500.0);
        // Whole pixels result: 1126.5 / 15 = 75.1 gives 75 and 6757 / 15 = 450.47 gives 450. The
        // sizes are those of the outer frame, hence frameGeometry() below.
        view.setTop(1126.5);
        view.setLeft(1500);
        view.setHeight(6757);
        view.setWidth(9000);
        QCOMPARE(window.widget()->frameGeometry(), QRect(100, 75, 600, 450));
        QCOMPARE(view.WindowState(), int(LayoutForm::Normal));
        window.widget()->setWindowState(Qt::WindowMinimized);
        QCOMPARE(view.WindowState(), int(LayoutForm::Minimized));
        window.unload();
    }

    void theScreenIsThePrimaryScreenInTwips() {
        ViewedWindow window;
        window.load();
        FormView view(window);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(view.ScreenWidth(), screen.width() * 15.0);
        QCOMPARE(view.ScreenHeight(), screen.height() * 15.0);
    }

    void theRedrawLockFreezesTheWindow() {
        ViewedWindow window;
        window.show();
        FormView view(window);
        view.lockRedraw();
        QVERIFY(!window.widget()->updatesEnabled());
        // Qt disables updates for the children along with their parent, so the button shows that
        // the lock reaches the contents.
        QVERIFY(!window.esci->updatesEnabled());
        view.unlockRedraw();
        QVERIFY(window.widget()->updatesEnabled());
        QVERIFY(window.esci->updatesEnabled());
        window.unload();
    }
};

// Q_OBJECT is used in a .cpp file, so the generated .moc has to be included after the class.
PAGINORA_TEST_MAIN(TestFormView)
#include "tst_formview.moc"
