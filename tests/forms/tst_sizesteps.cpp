#include "forms/SizeSteps.h"

#include <QTest>

// The client lengths asked for at fractional device-pixel ratios, where Qt
// asks the window manager to keep the window to steps of two device pixels.
class TestSizeSteps : public QObject {
    Q_OBJECT

private slots:
    void allowed_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("given");
        QTest::newRow("any size") << 0 << 1 << 657 << 657;
        QTest::newRow("on a step") << -2 << 2 << 656 << 656;
        QTest::newRow("between steps, rounded down") << -2 << 2 << 657 << 656;
        QTest::newRow("counted from the base") << 10 << 4 << 21 << 18;
        QTest::newRow("below the base, as asked") << 10 << 4 << 7 << 7;
    }
    void allowed() {
        QFETCH(int, base);
        QFETCH(int, step);
        QFETCH(int, asked);
        QFETCH(int, given);
        QCOMPARE((SizeSteps{base, step}.allowed(asked)), given);
    }

    void clientLengthFilling_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<int>("logical");
        QTest::newRow("ratio 1") << 0 << 1 << 1.0 << 438.0 << 438;
        QTest::newRow("ratio 2, whole") << -2 << 2 << 2.0 << 876.0 << 438;
        // 438 × 1.5 = 657 is kept to 656, a pixel and a half short; 439 gives
        // 658.5, kept to 658.
        QTest::newRow("1.5, steps of 2") << -2 << 2 << 1.5 << 657.5 << 439;
        QTest::newRow("1.5, no steps") << 0 << 1 << 1.5 << 657.5 << 438;
        // 437 × 1.75 = 764.75 → 765, kept to 764; 438 → 766.5 → 767 → 766.
        QTest::newRow("1.75, steps of 2") << -2 << 2 << 1.75 << 765.0 << 437;
        QTest::newRow("nothing to fill") << 0 << 1 << 1.5 << 0.0 << 0;
    }
    void clientLengthFilling() {
        QFETCH(int, base);
        QFETCH(int, step);
        QFETCH(double, ratio);
        QFETCH(double, wanted);
        QFETCH(int, logical);
        QCOMPARE((SizeSteps{base, step}.clientLengthFilling(wanted, ratio)), logical);
    }
};

QTEST_APPLESS_MAIN(TestSizeSteps)
#include "tst_sizesteps.moc"
