#pragma once

#include <QTest>

// Runs a Qt Test class inside a QApplication whose page folder is a fresh
// temporary folder (PAGINORA_HOME), made the working directory. The folder is
// removed when the tests end.
int runPaginoraTest(int argc, char* argv[], QObject* testObject);

#define PAGINORA_TEST_MAIN(TestClass)              \
    int main(int argc, char* argv[]) {             \
        TestClass test;                            \
        return runPaginoraTest(argc, argv, &test); \
    }
