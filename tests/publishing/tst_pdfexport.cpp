/*
 * Exports books whose pages come from PDFs and compares the result with what Poppler makes of the
 * same files. A setup step writes PDFs once into a temporary folder that the tests share: a
 * full-length one, a ten-page one, and others that are encrypted, truncated or no PDF at all. The
 * tests of usable PDFs call the export or the PDF reader in process and measure pictures or
 * embedded text. The refusals instead run the site tool as a separate process and look at its exit
 * status, its messages and the folder it was given.
 */
#include "ExportedFiles.h"
#include "PageRenderer.h"
#include "PdfBook.h"
#include "PdfFixtures.h"
#include "SiteExport.h"
#include "support/TestMain.h"
#include "text/EmbeddedText.h"

#include <poppler-qt6.h>
#include <QProcess>
#include <QTemporaryDir>

using namespace ExportedFiles;

namespace {

// Row 16, "Il ritorno": pages 0 to 301, opening pages 0 to 22.
constexpr int kRow = 16;

// `index` counts from 0 as book pages do, so 5 gives the PDF's sixth page. The render hints belong
// to the document and must be set before the page is drawn.
QImage popplerRendering(const QString& pdf, int index) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document->page(index)->renderToImage(150, 150);
}

// The largest difference of grey between two pictures of one size, averaged
// over blocks of 8 × 8 pixels, which evens out the JPEG's small errors.
int blockDifference(const QImage& a, const QImage& b) {
    // The grid comes from `a` alone and both pictures are scaled to it: 1240 × 1754 gives 155 ×
    // 219 blocks. Pictures of different sizes would be squeezed onto one grid and compared all the
    // same, so the sizes have to be checked before this is called.
    const QSize blocks = a.size() / 8;
    const QImage small = a.convertToFormat(QImage::Format_Grayscale8)
                             .scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage other = b.convertToFormat(QImage::Format_Grayscale8)
                             .scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The worst block counts, not the mean: a page that differs only in its large number would
    // hardly move a mean. The result runs from 0 for equal blocks to 255 for black against white.
    int largest = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            largest = std::max(
                largest, std::abs(small.pixelColor(x, y).value() - other.pixelColor(x, y).value()));
        }
    }
    return largest;
}

// The smallest rectangle that holds every dark pixel.
QRect darkArea(const QImage& image) {
    // Uniting a null rectangle with a pixel gives that pixel, so no starting value is needed. A
    // picture without dark pixels returns the null rectangle.
    QRect area;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Grayscale8 has one byte per pixel, so x indexes the line directly. Blurred edge
            // pixels count only when darker than middle grey.
            if (line[x] < 128) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

}  // namespace

// A book's pages taken from the publisher's PDF: PDF page n + 1 is book page
// n, drawn as Poppler draws it at the site's page size; PDFs that cannot serve
// are refused before anything is written.
class TestPdfExport : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the test functions, and skips them if it fails.
    void initTestCase() {
        QVERIFY(fixtures_.isValid());
        // Book pages count from 0, so the PDF needs one page more than the last page number: 301 +
        // 1 = 302.
        QVERIFY(PdfFixtures::writeTextPdf(fixture("book.pdf"), bookOf(kRow).PageCount + 1));
        QVERIFY(PdfFixtures::writeTextPdf(fixture("ten.pdf"), 10));
        QVERIFY(TestFiles::write(fixture("password.pdf"),
                                 PdfFixtures::encryptedPdf("segreto", "capo")));
        QVERIFY(TestFiles::write(fixture("protected.pdf"), PdfFixtures::encryptedPdf("", "capo")));
        const QByteArray whole = read(fixture("book.pdf"));
        // The last tenth holds the end of the file, where a PDF keeps its trailer, while the
        // opening bytes stay. So this file still begins as a PDF, unlike notes.pdf, and must be
        // reported as damaged.
        QVERIFY(TestFiles::write(fixture("cut.pdf"), whole.left(whole.size() * 9 / 10)));
        QVERIFY(TestFiles::write(fixture("notes.pdf"), "Appunti per il libro, non un PDF.\n"));
    }

    void theBookComesFromThePdf() {
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("site"));
        SiteExport exporter({kRow});
        QString error;
        QVERIFY2(exporter.usePdf(kRow, fixture("book.pdf"), &error), qPrintable(error));
        QVERIFY2(exporter.write(target, {}, nullptr, &error), qPrintable(error));
        QCOMPARE(filesUnder(target), expectedFiles({kRow}));

        const BookEntry& book = bookOf(kRow);
        const QString pageFive =
            target +
            QStringLiteral("/scr/%1/%2 5.jpg").arg(book.DefaultRemoteFolder, book.BookCode);
        const QImage exported = QImage::fromData(read(pageFive), "JPEG");
        QCOMPARE(exported.size(), QSize(kPageWidth, kPageHeight));
        // The PDF's sixth page, as Poppler draws it at 150 dpi: A4 is 1240 × 1754.
        const QImage sixth = popplerRendering(fixture("book.pdf"), 5);
        QCOMPARE(sixth.size(), QSize(kPageWidth, kPageHeight));
        // The two limits lie far apart on the 0 to 255 scale: JPEG loss has to stay under 16,
        // while a page mapping wrong by one would match a neighbour and break both this check and
        // the next ones.
        QCOMPARE_LT(blockDifference(exported, sixth), 16);
        // ...and not its neighbours.
        QCOMPARE_GT(blockDifference(exported, popplerRendering(fixture("book.pdf"), 4)), 64);
        QCOMPARE_GT(blockDifference(exported, popplerRendering(fixture("book.pdf"), 6)), 64);
        // The opening pages are the same pages.
        QCOMPARE(read(target + QStringLiteral("/scr/primi/%1 5.jpg").arg(book.FileStem)),
                 read(pageFive));
    }

    // Each page file carries the PDF page's text layer, word for word: the
    // fixture's pages hold their number and 24 numbered lines.
    void eachPageCarriesThePdfsText_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("the first") << 0;
        QTest::newRow("one inside") << 4;
        QTest::newRow("the last") << 9;
    }
    void eachPageCarriesThePdfsText() {
        QFETCH(int, page);
        // Pages 0 to 9 need exactly the ten pages of ten.pdf, so row 16 is accepted here although
        // the full book would need 302.
        const QList<BookEntry> books = smallBooks(9);
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("site"));
        SiteExport exporter({kRow}, books);
        QString error;
        QVERIFY2(exporter.usePdf(kRow, fixture("ten.pdf"), &error), qPrintable(error));
        QVERIFY2(exporter.write(target, {}, nullptr, &error), qPrintable(error));
        const std::optional<QString> text =
            EmbeddedText::readFile(target + SiteContents::bookPagePath(books[kRow - 1], page));
        QVERIFY(text);
        // The fixture numbers its pages from 1: book page 4 must carry the number 5 and lines that
        // start "Pagina 5,".
        const int number = page + 1;
        QStringList expected{QString::number(number)};
        for (int line = 1; line <= 24; ++line) {
            expected << QStringLiteral("Pagina %1, riga %2: il vento sul mare di Trieste.")
                            .arg(number)
                            .arg(line)
                            .split(u' ');
        }
        // Splitting at any white space ignores where the text layer breaks its lines, but the
        // words and their order must match: the number, then 24 lines of 10 words, 241 in all.
        QCOMPARE(text->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts),
                 expected);
    }

    // Other page sizes are fitted inside the site's page, centred on white.
    void otherPageSizesAreFittedAndCentred_data() {
        QTest::addColumn<QPageSize>("size");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        QTest::newRow("A4 landscape") << QPageSize(QPageSize::A4) << QPageLayout::Landscape;
        QTest::newRow("Letter") << QPageSize(QPageSize::Letter) << QPageLayout::Portrait;
        QTest::newRow("Legal") << QPageSize(QPageSize::Legal) << QPageLayout::Portrait;
        QTest::newRow("A5, the shape of A4") << QPageSize(QPageSize::A5) << QPageLayout::Portrait;
    }
    void otherPageSizesAreFittedAndCentred() {
        QFETCH(QPageSize, size);
        QFETCH(QPageLayout::Orientation, orientation);
        const QString path = fixture("black.pdf");
        // Each data row overwrites the same file, so it is opened only after this write.
        QVERIFY(PdfFixtures::writeBlackPagePdf(path, size, orientation));
        QString error;
        const auto pdf = PdfBook::open(path, &error);
        QVERIFY2(pdf, qPrintable(error));
        const QImage image = pdf->pageImage(0);
        QCOMPARE(image.size(), QSize(kPageWidth, kPageHeight));

        // Only the proportions matter here, as the size is scaled to the page next. The named size
        // is upright, so landscape swaps its sides: A4 becomes 842 × 595 points.
        QSizeF points = size.size(QPageSize::Point);
        if (orientation == QPageLayout::Landscape) {
            points.transpose();
        }
        // The side that reaches the page first sets the scale. A4 landscape fills the width and is
        // about 876 high; Legal fills the height and is about 1065 wide.
        const QSizeF fitted = points.scaled(QSizeF(kPageWidth, kPageHeight), Qt::KeepAspectRatio);
        const QRect black = darkArea(image);
        // Two pixels of slack allow for rounding to whole pixels and for soft edges.
        QVERIFY2(std::abs(black.width() - fitted.width()) <= 2 &&
                     std::abs(black.height() - fitted.height()) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(black.width()).arg(black.height())));
        // One side fills the page; the margins of the other are alike.
        QVERIFY(black.width() == kPageWidth || black.height() == kPageHeight);
        // QRect::right() is the last column inside the rectangle, so the right margin is counted
        // from kPageWidth - 1. An odd number of spare pixels leaves the margins one apart.
        QVERIFY(std::abs(black.left() - (kPageWidth - 1 - black.right())) <= 1);
        QVERIFY(std::abs(black.top() - (kPageHeight - 1 - black.bottom())) <= 1);
        for (const QPoint corner : {QPoint(0, 0), QPoint(kPageWidth - 1, kPageHeight - 1)}) {
            // A shape close to the page's own may cover a corner, which then has no margin to
            // check.
            if (!black.contains(corner)) {
                QCOMPARE(image.pixelColor(corner), QColor(Qt::white));
            }
        }
    }

    // The encrypted fixtures are sound PDFs: one opens with its password, the
    // other without one, and both say they are encrypted.
    void theEncryptedFixturesAreRealPdfs() {
        // Poppler returns a document even without the password, but a locked one. This shows that
        // the refusal of this file is due to its encryption and not to a broken fixture.
        const auto locked = Poppler::Document::load(fixture("password.pdf"));
        QVERIFY(locked && locked->isLocked());
        // The empty second argument is the owner password; the third is the user password.
        const auto opened = Poppler::Document::load(fixture("password.pdf"), {}, "segreto");
        QVERIFY(opened && !opened->isLocked());
        QCOMPARE(opened->numPages(), 1);
        const auto isProtected = Poppler::Document::load(fixture("protected.pdf"));
        QVERIFY(isProtected && !isProtected->isLocked() && isProtected->isEncrypted());
        QCOMPARE(isProtected->numPages(), 1);
    }

    // Each refusal: exit status 1, a message that says what is wrong, and
    // nothing written, not even a temporary folder.
    void refusals_data() {
        QTest::addColumn<QStringList>("arguments");
        // Fragments that must each appear in the error output, in whatever order.
        QTest::addColumn<QStringList>("said");
        const QString row = QString::number(kRow) + QLatin1Char('=');
        const QString ten = fixture("ten.pdf");
        QTest::newRow("too few pages") << QStringList{"--pdf", row + ten}
                                       << QStringList{"row 16", ten, "needs 302 pages", "has 10"};
        // The first PDF is long enough and only the second falls short, so an export that began
        // writing before checking both would leave something behind.
        QTest::newRow("too few pages in the second PDF")
            << QStringList{"--rows", "16,17",    "--pdf", row + fixture("book.pdf"),
                           "--pdf",  "17=" + ten}
            << QStringList{"row 17", ten, "needs 344 pages", "has 10"};
        QTest::newRow("no such file") << QStringList{"--pdf", row + fixture("nowhere.pdf")}
                                      << QStringList{fixture("nowhere.pdf"), "no such file"};
        QTest::newRow("not a PDF") << QStringList{"--pdf", row + fixture("notes.pdf")}
                                   << QStringList{fixture("notes.pdf"), "not a PDF"};
        QTest::newRow("cut short") << QStringList{"--pdf", row + fixture("cut.pdf")}
                                   << QStringList{fixture("cut.pdf"), "damaged"};
        QTest::newRow("needs a password") << QStringList{"--pdf", row + fixture("password.pdf")}
                                          << QStringList{fixture("password.pdf"), "encrypted"};
        QTest::newRow("protected") << QStringList{"--pdf", row + fixture("protected.pdf")}
                                   << QStringList{fixture("protected.pdf"), "encrypted"};
        QTest::newRow("a row not exported")
            << QStringList{"--rows", "3", "--pdf", row + fixture("book.pdf")}
            << QStringList{"row 16", "not among"};
    }
    void refusals() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, said);
        QTemporaryDir parent;
        QStringList all{QStringLiteral("--export"), parent.filePath(QStringLiteral("site"))};
        // Cases that name their own rows keep them; the others export row 16 alone, the row their
        // PDF is meant for.
        if (!arguments.contains(QLatin1String("--rows"))) {
            all << QStringLiteral("--rows") << QString::number(kRow);
        }
        QProcess exporter;
        exporter.start(QStringLiteral(PAGINORA_SITE_BINARY), all + arguments);
        QVERIFY(exporter.waitForFinished(120000));
        const QString message = QString::fromUtf8(exporter.readAllStandardError());
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
        QCOMPARE(exporter.exitCode(), 1);
        for (const QString& part : said) {
            QVERIFY2(message.contains(part), qPrintable(message));
        }
        QCOMPARE(exporter.readAllStandardOutput(), QByteArray());
        // The listing includes hidden entries, so a temporary folder with a leading dot would show
        // up too.
        QCOMPARE(entriesOf(parent.path()), QStringList());
    }

private:
    // Only builds the path; the file need not exist, which the "no such file" case relies on.
    QString fixture(const char* name) const {
        return fixtures_.filePath(QString::fromLatin1(name));
    }

    // Lives as long as the test object, so the fixtures outlast each single test; the folder is
    // removed with it.
    QTemporaryDir fixtures_;
};

PAGINORA_TEST_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
