/*
 * Runs one test object in a throwaway home folder; a failed setup returns 2 before any test runs.
 */
#include "support/TestMain.h"

#include "app/Installation.h"

#include <QApplication>
#include <QTemporaryDir>

int runPaginoraTest(int argc, char* argv[], QObject* testObject, const char* platform) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    // Made before the application, so it is removed only after the application is gone.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("PAGINORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!Installation::preparePageFolder()) {
        return 2;
    }
    return QTest::qExec(testObject, argc, argv);
}
