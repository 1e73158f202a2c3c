/*
 * Sets the environment variables before the application object exists, prepares the page folder,
 * then runs the tests and returns their result.
 */
#include "support/TestMain.h"

#include "app/Installation.h"

#include <QTemporaryDir>

#ifdef PAGINORA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int runPaginoraTest(int argc, char* argv[], QObject* testObject, const char* platform) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    // Declared before the application, so the folder is removed only after the application is
    // destroyed.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("PAGINORA_HOME", home.path().toUtf8());
    TestApplication app(argc, argv);
    // Otherwise a test closing its last window could end the event loop it still waits in.
    TestApplication::setQuitOnLastWindowClosed(false);
    if (!Installation::preparePageFolder()) {
        return 2;
    }
    return QTest::qExec(testObject, argc, argv);
}
