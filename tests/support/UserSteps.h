#pragma once

#include "support/Downloads.h"
#include "windows/CoverPicture.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"

#include <QTest>

// What the user does with the windows, step by step, as clicks.
namespace UserSteps {

// A click on the cover at `place` in the library, and the book's opening to
// its end.
inline void clickCover(int place) {
    QTest::mouseClick(menu().Image1(place), Qt::LeftButton);
    QVERIFY2(Downloads::settle(), "the opening batch did not end");
}

// A click on the title screen, on its title.
inline void clickTitleScreen() {
    QTest::mouseClick(frmSplash().label(3), Qt::LeftButton);
}

// Opens the book at `place` from the library shown, as the user does: its
// cover, then the title screen. The reader shows the book's page 0; a failed
// step fails the test function, which then returns.
inline void openInReader(int place) {
    clickCover(place);
    QVERIFY2(frmSplash().isLoaded(), "the title screen did not open for the book");
    clickTitleScreen();
    QVERIFY2(dati().isLoaded(), "the reader did not open");
    QCOMPARE(dati().pageState().CurrentPage, qint16(0));
}

}  // namespace UserSteps
