/*
 * Starts the display before the site; a failed check returns at once, and QtTest then runs none of
 * the test functions.
 */
#include "E2eTestCase.h"

#include <QTest>

void E2eTestCase::initTestCase() {
    QString error;
    QVERIFY2(display_.start(&error), qPrintable(error));
    QVERIFY2(site_.start({}, &error), qPrintable(error));
}
