// pdf_export_vs_pdftoppm: exporting one book from a 358-page PDF of A4 text
// pages (`paginora-site --export DIR --rows 7 --pdf 7=FILE`: 358 pages drawn,
// 383 page files written), over poppler-utils' `pdftoppm -r 150 -jpeg` drawing
// the same PDF into JPEG files. Both run side by side in this one run, as
// processes of their own; the figure is the ratio of the medians of a few
// rounds.
#include "PdfFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 3;
constexpr int kRow = 7;  // "Il giardino dei limoni": pages 0 to 357
constexpr int kPdfPages = 358;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nanoseconds, or a negative value when the command failed.
double timeCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    return ok ? static_cast<double>(clock.nsecsElapsed()) : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir work;
    const QString pdf = work.filePath(QStringLiteral("book.pdf"));
    if (!work.isValid() || !PdfFixtures::writeTextPdf(pdf, kPdfPages)) {
        std::fprintf(stderr, "bench_pdf_export: cannot make the PDF\n");
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
        const QString site = work.filePath(QStringLiteral("site%1").arg(round));
        const QString pictures = work.filePath(QStringLiteral("pdftoppm%1").arg(round));
        QDir().mkpath(pictures);
        ours.push_back(timeCommand(
            QStringLiteral(PAGINORA_SITE_BINARY),
            {QStringLiteral("--export"), site, QStringLiteral("--rows"), QString::number(kRow),
             QStringLiteral("--pdf"), QStringLiteral("%1=%2").arg(kRow).arg(pdf)}));
        theirs.push_back(
            timeCommand(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-jpeg"), pdf,
                         pictures + QStringLiteral("/page")}));
        if (ours.back() < 0 || theirs.back() < 0) {
            std::fprintf(stderr, "bench_pdf_export: %s failed\n",
                         ours.back() < 0 ? "the export" : "pdftoppm");
            return 1;
        }
        // A round writes some 170 MB: keep no more than one at a time.
        QDir(site).removeRecursively();
        QDir(pictures).removeRecursively();
    }
    std::printf("pdf_export_vs_pdftoppm %.2f\n", median(ours) / median(theirs));
    return 0;
}
