#include "forms/FormWidget.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QGuiApplication>
#include <QScreen>

// Two screens side by side, the primary one (800 × 600) on the right of the
// desktop's origin (offscreen-two-screens.json): every window stands on the
// primary screen, placed from its corner. (Qt takes the screens in the order
// of their names, the first as the primary one.)
class TestScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(primary()->geometry(), QRect(1024, 0, 800, 600));
    }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void theTitleScreenIsCentredOnThePrimaryScreen() {
        frmSplash().show();
        const QRect window = frmSplash().widget()->geometry();
        QVERIFY2((window.center() - primary()->geometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("at %1,%2").arg(window.x()).arg(window.y())));
        QCOMPARE(frmSplash().widget()->screen(), primary());
    }

    // Centred at three quarters of the primary screen: 640 × 455 at 100, 75
    // from its corner, frame included.
    void theLibraryAndTheReaderStandOnThePrimaryScreen_data() {
        QTest::addColumn<bool>("reader");
        QTest::newRow("library") << false;
        QTest::newRow("reader") << true;
    }
    void theLibraryAndTheReaderStandOnThePrimaryScreen() {
        QFETCH(bool, reader);
        Form& form = reader ? static_cast<Form&>(dati()) : static_cast<Form&>(menu());
        form.show();
        QCOMPARE(form.widget()->frameGeometry(), QRect(1024 + 100, 75, 640, 455));
        QCOMPARE(form.widget()->screen(), primary());
        QCOMPARE(form.Left(), 1500.0);
        QCOMPARE(form.Top(), 1125.0);
    }

private:
    static QScreen* primary() { return QGuiApplication::primaryScreen(); }
};

PAGINORA_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
