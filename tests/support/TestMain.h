#pragma once

#include <QTest>

// The platform a test runs on unless the environment names one; a test that
// needs a screen of its own defines it (an offscreen configuration file), so
// that it runs the same when started by hand.
#ifndef PAGINORA_TEST_PLATFORM
#define PAGINORA_TEST_PLATFORM "offscreen"
#endif

// Runs a Qt Test class inside a QApplication (a QGuiApplication for a test of
// the lower library) whose page folder is a fresh
// temporary folder (PAGINORA_HOME), made the working directory. The folder is
// removed when the tests end.
int runPaginoraTest(int argc, char* argv[], QObject* testObject, const char* platform);

#define PAGINORA_TEST_MAIN(TestClass)                                      \
    int main(int argc, char* argv[]) {                                     \
        TestClass test;                                                    \
        return runPaginoraTest(argc, argv, &test, PAGINORA_TEST_PLATFORM); \
    }
