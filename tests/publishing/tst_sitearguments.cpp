/*
 * Feeds command-line words to SiteArguments::parse() and row lists to parseRows(), then checks the
 * parsed values or the error text. Both calls are given the rows that have pages, so a list can be
 * refused for naming another row. The arguments choose between two modes, serving and exporting,
 * told apart by exports(), and options of one are refused in the other. The tests share nothing
 * but that constant list of rows, so they can run in any order.
 */
#include "SiteArguments.h"
#include "support/TestMain.h"

namespace {

// A catalogue whose rows 1 to 5 and 9 have pages.
const QList<int> kRowsWithPages{1, 2, 3, 4, 5, 9};

using Pdfs = QList<SiteArguments::PdfSource>;

}  // namespace

// Lets a test table hold a column of Pdfs, so it stands before the first addColumn<Pdfs>(). It is
// outside the anonymous namespace because the macro specialises a Qt template, which is not
// allowed in there.
Q_DECLARE_METATYPE(Pdfs)

// paginora-site's command line: what it understands and what it refuses.
class TestSiteArguments : public QObject {
    Q_OBJECT

private slots:
    void servesWithWhatItIsGiven_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("nothing: loopback, the usual port")
            << QStringList{} << "127.0.0.1" << 8642 << "" << QStringList{};
        // Port 0 is accepted, and --fault may be repeated, its texts kept in order. Their meaning
        // is not checked at this stage: "slow=5" passes as it stands, although SiteFault::parse()
        // knows no fault called "slow".
        QTest::newRow("every option")
            << QStringList{"--host",       "::1",     "--port", "0",       "--log",
                           "requests.log", "--fault", "slow=5", "--fault", "empty,pages=2"}
            << "::1" << 0 << "requests.log" << QStringList{"slow=5", "empty,pages=2"};
        // Only the first = splits, so --log=a=b has the value a=b.
        QTest::newRow("values after =") << QStringList{"--port=65535", "--log=a=b"} << "127.0.0.1"
                                        << 65535 << "a=b" << QStringList{};
    }
    void servesWithWhatItIsGiven() {
        QFETCH(QStringList, arguments);
        QString error;
        const auto parsed = SiteArguments::parse(arguments, kRowsWithPages, &error);
        QVERIFY2(parsed, qPrintable(error));
        QVERIFY(!parsed->exports());
        QVERIFY(!parsed->help);
        QTEST(parsed->host, "host");
        QTEST(parsed->port, "port");
        QTEST(parsed->logFile, "log");
        QTEST(parsed->faults, "faults");
    }

    void exportsWithWhatItIsGiven_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<Pdfs>("pdfs");
        QTest::newRow("every row with pages")
            << QStringList{"--export", "site"} << "site" << kRowsWithPages << Pdfs{};
        // Rows keep the order they were written in: "3,1-2" gives 3, 1, 2. In --pdf=3=b=c.pdf the
        // first = ends the option and the second ends the row, which leaves b=c.pdf as the file.
        // As --rows comes before --export here, it cannot be refused as soon as it is read.
        QTest::newRow("rows and PDFs")
            << QStringList{"--rows",   "3,1-2", "--pdf",          "1=a.pdf",
                           "--export", "out",   "--pdf=3=b=c.pdf"}
            << "out" << QList<int>{3, 1, 2} << Pdfs{{1, "a.pdf"}, {3, "b=c.pdf"}};
    }
    void exportsWithWhatItIsGiven() {
        QFETCH(QStringList, arguments);
        QString error;
        const auto parsed = SiteArguments::parse(arguments, kRowsWithPages, &error);
        QVERIFY2(parsed, qPrintable(error));
        QVERIFY(parsed->exports());
        QTEST(parsed->exportFolder, "folder");
        QTEST(parsed->rows, "rows");
        QTEST(parsed->pdfs, "pdfs");
    }

    void asksForHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h beside an export") << QStringList{"--export", "site", "-h"};
    }
    void asksForHelp() {
        QFETCH(QStringList, arguments);
        QString error;
        const auto parsed = SiteArguments::parse(arguments, kRowsWithPages, &error);
        QVERIFY2(parsed, qPrintable(error));
        QVERIFY(parsed->help);
    }

    // Each refusal names what it did not understand.
    void refusesWhatItDoesNotUnderstand_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("a folder alone") << QStringList{"site"} << "\"site\"";
        QTest::newRow("a second row after --rows")
            << QStringList{"--export", "site", "--rows", "3", "4"} << "\"4\"";
        QTest::newRow("empty rows") << QStringList{"--export", "site", "--rows", ""} << "--rows";
        QTest::newRow("empty rows after =")
            << QStringList{"--export", "site", "--rows="} << "--rows";
        QTest::newRow("--rows twice")
            << QStringList{"--export", "site", "--rows", "3", "--rows", "4"} << "--rows";
        QTest::newRow("--pdf twice for a row")
            << QStringList{"--export", "site", "--pdf", "3=a.pdf", "--pdf", "3=b.pdf"} << "row 3";
        QTest::newRow("--pdf without a file")
            << QStringList{"--export", "site", "--pdf", "3="} << "3=";
        QTest::newRow("--pdf without a row")
            << QStringList{"--export", "site", "--pdf", "a.pdf"} << "a.pdf";
        QTest::newRow("--export twice")
            << QStringList{"--export", "a", "--export", "b"} << "--export";
        // The word after --export starts with dashes, so it does not pass for a folder named
        // --rows.
        QTest::newRow("an option as the folder")
            << QStringList{"--export", "--rows", "3"} << "--export";
        QTest::newRow("--export last, without a folder") << QStringList{"--export"} << "--export";
        QTest::newRow("--port beside --export")
            << QStringList{"--export", "site", "--port", "80"} << "--port";
        QTest::newRow("--host beside --export")
            << QStringList{"--host", "::1", "--export", "site"} << "--host";
        QTest::newRow("--log beside --export")
            << QStringList{"--export", "site", "--log", "l"} << "--log";
        QTest::newRow("--fault beside --export")
            << QStringList{"--export", "site", "--fault", "slow"} << "--fault";
        QTest::newRow("--rows without --export") << QStringList{"--rows", "3"} << "--rows";
        QTest::newRow("--pdf without --export") << QStringList{"--pdf", "3=a.pdf"} << "--pdf";
        QTest::newRow("--port twice") << QStringList{"--port", "1", "--port", "2"} << "--port";
        QTest::newRow("empty host") << QStringList{"--host", ""} << "--host";
        QTest::newRow("a port that is no number") << QStringList{"--port", "eighty"} << "eighty";
        QTest::newRow("a port past 65535") << QStringList{"--port", "65536"} << "65536";
        QTest::newRow("a negative port") << QStringList{"--port=-1"} << "-1";
        QTest::newRow("an unknown option") << QStringList{"--verbose"} << "--verbose";
        QTest::newRow("a single dash") << QStringList{"-port", "1"} << "-port";
        QTest::newRow("a row without pages")
            << QStringList{"--export", "s", "--rows", "6"} << "row 6";
    }
    void refusesWhatItDoesNotUnderstand() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QString error;
        QVERIFY(!SiteArguments::parse(arguments, kRowsWithPages, &error));
        // Only the offending part is looked for, so a message may be reworded as long as it still
        // contains that.
        QVERIFY2(error.contains(named), qPrintable(error));
    }

    void rowLists_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("one row") << QStringLiteral("3") << QList<int>{3};
        // 9 comes first, 2-3 adds 2 and 3, the second 3 is dropped as a repeat, and 1-1 is a range
        // of one row. Blanks around the numbers do not matter.
        QTest::newRow("ranges, blanks, repeats")
            << QStringLiteral("9, 2-3,3 ,1-1") << QList<int>{9, 2, 3, 1};
        // Rows 6 to 8 have no pages, so the whole list is refused rather than cut down to 4, 5 and
        // 9.
        QTest::newRow("a range over a row without pages") << QStringLiteral("4-9") << QList<int>{};
        QTest::newRow("a number past int") << QStringLiteral("99999999999") << QList<int>{};
        // Both ends fit an int, but row 6 already rules the range out. A loop running up to and
        // including 2147483647 would overflow an int counter, so the refusal has to come before
        // that.
        QTest::newRow("a range to the end of int")
            << QStringLiteral("1-2147483647") << QList<int>{};
        // QString::toInt() would read "+3" as 3, so refusing the sign takes more than a failed
        // conversion.
        QTest::newRow("a sign") << QStringLiteral("+3") << QList<int>{};
        QTest::newRow("empty") << QStringLiteral("") << QList<int>{};
    }
    void rowLists() {
        QFETCH(QString, text);
        QFETCH(QList<int>, rows);
        QString error;
        const auto parsed = SiteArguments::parseRows(text, kRowsWithPages, &error);
        // An empty list in the table stands for refusal: parseRows() must then give no value and
        // set an error. On success the error must stay empty.
        QCOMPARE(parsed.has_value(), !rows.isEmpty());
        QCOMPARE(parsed.value_or(QList<int>{}), rows);
        QCOMPARE(error.isEmpty(), !rows.isEmpty());
    }
};

PAGINORA_TEST_MAIN(TestSiteArguments)
#include "tst_sitearguments.moc"
