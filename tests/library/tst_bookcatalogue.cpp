/*
 * Checks the built-in book table row by row and as a whole: the shape of each field, the variety
 * and uniqueness of the titles, the bounds of row() and the effect of repeated filling. Books are
 * numbered from 1 and slot 0 stays blank. Tests that go through a catalogue call Fill() before
 * reading rows, while the check across all titles takes builtInRows() directly.
 */
#include "library/BookCatalogue.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace {

// The title with blanks and punctuation removed, accented letters kept.
QString stemOf(const QString& title) {
    QString stem;
    for (const QChar c : title) {
        // "L'isola, 2" becomes "Lisola2". Accents survive only as part of a single character; a
        // separate combining mark would be dropped.
        if (c.isLetterOrNumber()) {
            stem += c;
        }
    }
    return stem;
}

}  // namespace

class TestBookCatalogue : public QObject {
    Q_OBJECT

private slots:
    void everyRowHasItsShape_data() {
        QTest::addColumn<int>("index");
        for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
            QTest::addRow("row %d", i) << i;
        }
    }
    void everyRowHasItsShape() {
        QFETCH(int, index);
        BookCatalogue catalogue;
        catalogue.Fill();
        const BookEntry& book = catalogue.row(index);

        QVERIFY2(book.Title.size() >= 6 && book.Title.size() <= 39, qPrintable(book.Title));
        QCOMPARE(book.FileStem, stemOf(book.Title));
        QVERIFY(book.FileStem.size() >= 6 && book.FileStem.size() <= 33);
        QCOMPARE(book.BookCode.size(), 10);
        // The code opens with the row number padded to three digits, so row 7 starts with "007";
        // seven capitals or digits follow.
        QCOMPARE(book.BookCode.left(3), QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0')));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{3}[A-Z0-9]{7}$"))
                    .match(book.BookCode)
                    .hasMatch());
        QVERIFY(!book.DefaultRemoteFolder.isEmpty());
        // Rows up to 29 carry page figures; in later rows both must be zero.
        if (index <= 29) {
            QVERIFY(QList<int>({18, 20, 22, 24}).contains(book.OpeningPages));
            QVERIFY(book.PageCount >= 295 && book.PageCount <= 361);
        } else {
            QCOMPARE(book.OpeningPages, qint16(0));
            QCOMPARE(book.PageCount, qint16(0));
        }
    }

    void titlesCoverTheTrickyShapes() {
        const auto rows = BookCatalogue::builtInRows();
        QSet<QString> titles, stems, codes;
        bool sixteen = false, apostrophe = false, comma = false, accent = false;
        int longer = 0;
        for (const BookEntry& book : rows) {
            // A set drops duplicates, so a size of kBooks below means that many different values.
            // Stems need their own check, as titles differing only in punctuation would share one.
            titles.insert(book.Title);
            stems.insert(book.FileStem);
            codes.insert(book.BookCode);
            sixteen |= book.Title.size() == 16;
            // Adds 1 for each title over 16 characters; one of exactly 16 sets the flag above
            // instead.
            longer += book.Title.size() > 16;
            apostrophe |= book.Title.contains(QLatin1Char('\''));
            comma |= book.Title.contains(QLatin1Char(','));
            // Only these lower-case letters count as an accent here.
            accent |= book.Title.contains(QRegularExpression(QStringLiteral("[àèéìòù]")));
        }
        QCOMPARE(titles.size(), BookCatalogue::kBooks);
        QCOMPARE(stems.size(), BookCatalogue::kBooks);
        QCOMPARE(codes.size(), BookCatalogue::kBooks);
        QVERIFY(sixteen);
        QVERIFY(longer >= 3);
        QVERIFY(apostrophe && comma && accent);
    }

    void slotZeroIsEmptyAndOutOfRangeThrows() {
        BookCatalogue catalogue;
        catalogue.Fill();
        // Fill() must leave slot 0 equal to a default entry, and reading it is allowed, unlike -1
        // or 32.
        QCOMPARE(catalogue.row(0), BookEntry{});
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, catalogue.row(32));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, catalogue.row(-1));
    }

    void fillingTwiceGivesTheSameTable() {
        BookCatalogue once, twice;
        once.Fill();
        twice.Fill();
        twice.Fill();
        // Starts at 0, so a second Fill() that appended or shifted rows would show up in the blank
        // slot as well.
        for (int i = 0; i < BookCatalogue::kSlots; ++i) {
            QCOMPARE(twice.row(i), once.row(i));
        }
    }
};

PAGINORA_TEST_MAIN(TestBookCatalogue)
#include "tst_bookcatalogue.moc"
