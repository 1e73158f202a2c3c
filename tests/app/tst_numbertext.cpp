/*
 * Checks that NumberText puts one sign position before the digits: a space for zero and above, a
 * minus sign below zero, so 7 gives " 7" and -3 gives "-3".
 */
#include "app/NumberText.h"
#include "support/TestMain.h"

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void formats_data() {
        QTest::addColumn<long long>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0LL << " 0";
        QTest::newRow("one digit") << 7LL << " 7";
        QTest::newRow("three digits") << 331LL << " 331";
        QTest::newRow("negative") << -3LL << "-3";
        // Both ends of the 16-bit range keep all five digits.
        QTest::newRow("16-bit max") << 32767LL << " 32767";
        QTest::newRow("16-bit min") << -32768LL << "-32768";
    }
    void formats() {
        QFETCH(long long, value);
        QFETCH(QString, text);
        QCOMPARE(NumberText(value), text);
    }
};

PAGINORA_TEST_MAIN(TestNumberText)
#include "tst_numbertext.moc"
