// paginora-site: the demo publisher site on 127.0.0.1, or its export.
//
//   paginora-site [--host ADDRESS] [--port N] [--log FILE] [--fault FAULT]...
//   paginora-site --export DIR [--rows LIST] [--pdf ROW=FILE.pdf]...
//
// With --port 0 it takes any free port. Its first line on stdout is always
// "listening on HOST:PORT". --log appends one line per request, "METHOD TARGET",
// with the target as it came over the wire (percent-encoded). --fault takes the
// forms described in SiteFault.h and may be given more than once.
//
// --export writes the site as static files into DIR (see SiteExport.h), for
// the rows of LIST ("3", "1,4-7"; every book with pages when absent), the pages
// of a row taken from a PDF with --pdf. Exit status 1 when the export is
// refused or fails, 2 for a malformed command line.
#include "InterruptCatcher.h"
#include "PublisherSite.h"
#include "SiteContents.h"
#include "SiteExport.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

namespace {

// "pages done / total" on one line of the terminal, updated in place.
void showProgress(int done, int total) {
    static const bool onTerminal = isatty(STDERR_FILENO) != 0;
    const int step = std::max(1, total / 500);
    if (onTerminal && (done % step == 0 || done == total)) {
        std::fprintf(stderr, "\rexporting: %d / %d pages%s", done, total,
                     done == total ? "\n" : "");
    }
}

int usageError(const QString& message) {
    std::fprintf(stderr, "paginora-site: %s\n", qPrintable(message));
    return 2;
}

int refused(const QString& message) {
    std::fprintf(stderr, "paginora-site: %s\n", qPrintable(message));
    return 1;
}

int exportSite(const QString& folder, const QString& rowsText, const QStringList& pdfs) {
    QString error;
    const auto rows = rowsText.isEmpty() ? std::optional(SiteContents::rowsWithPages())
                                         : SiteExport::parseRows(rowsText, &error);
    if (!rows) {
        return usageError(error);
    }
    SiteExport site(*rows);
    for (const QString& pdf : pdfs) {
        const qsizetype equals = pdf.indexOf(QLatin1Char('='));
        bool rowOk = false;
        const int row = pdf.left(equals).toInt(&rowOk);
        if (equals < 0 || !rowOk) {
            return usageError(QStringLiteral("bad --pdf %1: use ROW=FILE.pdf").arg(pdf));
        }
        if (!site.usePdf(row, pdf.mid(equals + 1), &error)) {
            return refused(error);
        }
    }
    // An export stopped by Ctrl+C or a kill cleans up after itself.
    InterruptCatcher::install();
    if (!site.write(folder, showProgress, InterruptCatcher::interrupted(), &error)) {
        return refused(error);
    }
    std::printf("exported %d page files of %lld books into %s\n", site.pageFileCount(),
                static_cast<long long>(rows->size()), qPrintable(folder));
    return 0;
}

bool addFaults(PublisherSite& site, const QStringList& faultTexts) {
    for (const QString& faultText : faultTexts) {
        const auto fault = SiteFault::parse(faultText);
        if (!fault) {
            std::fprintf(stderr, "paginora-site: bad --fault %s\n", qPrintable(faultText));
            return false;
        }
        site.addFault(*fault);
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Pages are drawn with fonts, which need a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The demo publisher site for Paginora."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 for any."),
                                  QStringLiteral("n"), QStringLiteral("8642"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Request log file."),
                                 QStringLiteral("file"));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("A fault to show."),
                                   QStringLiteral("kind[=n][,every=ms][,prefix=path][,pages=a-b]"));
    const QCommandLineOption exportTo(QStringLiteral("export"),
                                      QStringLiteral("Write the site as files into a new folder."),
                                      QStringLiteral("dir"));
    const QCommandLineOption rows(QStringLiteral("rows"),
                                  QStringLiteral("Rows to export (e.g. 3,5-7); all by default."),
                                  QStringLiteral("list"));
    const QCommandLineOption pdf(QStringLiteral("pdf"),
                                 QStringLiteral("Take a row's pages from a PDF (page n+1 is "
                                                "book page n)."),
                                 QStringLiteral("row=file.pdf"));
    parser.addOptions({host, port, log, fault, exportTo, rows, pdf});
    parser.process(app);

    if (parser.isSet(exportTo)) {
        return exportSite(parser.value(exportTo), parser.value(rows), parser.values(pdf));
    }
    if (parser.isSet(rows) || parser.isSet(pdf)) {
        return usageError(QStringLiteral("--rows and --pdf go with --export"));
    }

    PublisherSite site;
    if (!addFaults(site, parser.values(fault))) {
        return 2;
    }
    if (parser.isSet(log)) {
        site.setLogFile(parser.value(log));
    }
    bool portOk = false;
    const int portNumber = parser.value(port).toInt(&portOk);
    if (!portOk || !site.start(parser.value(host), portNumber)) {
        std::fprintf(stderr, "paginora-site: cannot listen on %s:%s\n",
                     qPrintable(parser.value(host)), qPrintable(parser.value(port)));
        return 1;
    }
    std::printf("listening on %s:%d\n", qPrintable(parser.value(host)), site.port());
    std::fflush(stdout);
    return app.exec();
}
