/*
 * Drives the window flow functions on the real forms: ShowReader opens the reader,
 * UnloadAllWindows closes the menu and the reader but spares the title screen, and ReturnToTitle
 * closes them and leaves the title screen showing. The forms and appState() are shared by the
 * whole program, so each test starts from a fresh state and unloads what it opened.
 */
#include "app/AppState.h"
#include "windows/WindowFlow.h"
#include "forms/FormWidget.h"
#include "support/BroughtForward.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"

#include <QLabel>
#include <QSignalSpy>

namespace {
const QString kClosingLine = QStringLiteral("       elaborazione eseguita per");
}

class TestWindowFlow : public QObject {
    Q_OBJECT

private slots:
    void init() { appState() = AppState{}; }
    void cleanup() {
        UnloadAllWindows();
        // UnloadAllWindows leaves the title screen loaded, so it needs its own unload, or the next
        // test would start with it.
        frmSplash().unload();
    }

    // The second call finds the reader loaded behind the title screen: the
    // same window comes to the front.
    void showReaderLoadsOnceThenBringsForward() {
        ShowReader();
        QVERIFY(dati().isLoaded());
        FormWidget* window = dati().widget();
        QVERIFY(QTest::qWaitForWindowActive(window));
        frmSplash().show();
        // The reader must be behind another window first, or the second ShowReader would have
        // nothing to bring forward.
        QVERIFY(putInFront(frmSplash().widget()));

        BroughtForward forward(window);
        ShowReader();
        QCOMPARE(dati().widget(), window);
        const QString lacking = forward.lacking();
        QVERIFY2(lacking.isEmpty(), qPrintable(lacking));
    }

    void unloadAllLeavesTheTitleScreen() {
        frmSplash().show();
        menu().show();
        ShowReader();
        QSignalSpy last(&FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        UnloadAllWindows();
        QVERIFY(!menu().isLoaded());
        QVERIFY(!dati().isLoaded());
        QVERIFY(frmSplash().isLoaded());
        // The title screen is still loaded, so the last form has not gone.
        QCOMPARE(last.count(), 0);
    }

    void unloadAllWithoutTitleScreenEndsTheProgram() {
        menu().show();
        ShowReader();
        QSignalSpy last(&FormRegistry::instance(), &FormRegistry::lastFormUnloaded);
        UnloadAllWindows();
        // Two windows close, but the signal comes once.
        QCOMPARE(last.count(), 1);
    }

    // The usual case: the title screen stayed loaded behind the reader. Its
    // texts stay, only the closing line changes.
    void returnToTitleWithTitleScreenLoaded() {
        frmSplash().show();
        // Set after the title screen has loaded: label 3 still reading "Paginora" below shows that
        // ReturnToTitle did not load it again.
        appState().BookTitle = QStringLiteral("Caffè amaro");
        ShowReader();
        ReturnToTitle();
        QVERIFY(!dati().isLoaded());
        QVERIFY(frmSplash().widget()->isVisible());
        QCOMPARE(frmSplash().label(3)->text(), QStringLiteral("Paginora"));
        QCOMPARE(frmSplash().label(2)->text(), kClosingLine);
    }

    // The title screen was unloaded: it is loaded afresh for the current book.
    void returnToTitleWithTitleScreenNotLoaded() {
        appState().BookTitle = QStringLiteral("Caffè amaro");
        menu().show();
        ShowReader();
        ReturnToTitle();
        QVERIFY(!menu().isLoaded());
        QVERIFY(!dati().isLoaded());
        QVERIFY(frmSplash().isLoaded());
        QCOMPARE(frmSplash().label(3)->text(), QStringLiteral("Caffè amaro"));
        QCOMPARE(frmSplash().label(2)->text(), kClosingLine);
    }
};

PAGINORA_TEST_MAIN(TestWindowFlow)
#include "tst_windowflow.moc"
