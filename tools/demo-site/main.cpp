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
// refused or fails, 2 with the usage on stderr for a command line it does not
// understand (see SiteArguments.h).
#include "PublisherSite.h"
#include "SiteArguments.h"
#include "SiteContents.h"
#include "SiteExport.h"

#include "platform/InterruptCatcher.h"
#include "platform/Terminal.h"

#include <QGuiApplication>
#include <cstdio>

namespace {

// "pages done / total" on one line of the terminal, updated in place.
void showProgress(int done, int total) {
    static const bool onTerminal = Terminal::showsStandardError();
    const int step = std::max(1, total / 500);
    if (onTerminal && (done % step == 0 || done == total)) {
        std::fprintf(stderr, "\rexporting: %d / %d pages%s", done, total,
                     done == total ? "\n" : "");
    }
}

int usageError(const QString& message) {
    std::fprintf(stderr, "paginora-site: %s\n%s", qPrintable(message),
                 qPrintable(SiteArguments::usage()));
    return 2;
}

int refused(const QString& message) {
    std::fprintf(stderr, "paginora-site: %s\n", qPrintable(message));
    return 1;
}

int exportSite(const SiteArguments& arguments) {
    QString error;
    SiteExport site(arguments.rows);
    for (const SiteArguments::PdfSource& pdf : arguments.pdfs) {
        if (!site.usePdf(pdf.row, pdf.path, &error)) {
            return refused(error);
        }
    }
    // An export stopped by Ctrl+C or a kill cleans up after itself.
    InterruptCatcher::install();
    if (!site.write(arguments.exportFolder, showProgress, InterruptCatcher::interrupted(),
                    &error)) {
        return refused(error);
    }
    std::printf("exported %d page files of %lld books into %s\n", site.pageFileCount(),
                static_cast<long long>(arguments.rows.size()), qPrintable(arguments.exportFolder));
    return 0;
}

bool addFaults(PublisherSite& site, const QStringList& faultTexts) {
    for (const QString& faultText : faultTexts) {
        const auto fault = SiteFault::parse(faultText);
        if (!fault) {
            usageError(QStringLiteral("bad --fault %1").arg(faultText));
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
    QString error;
    const std::optional<SiteArguments> arguments =
        SiteArguments::parse(app.arguments().mid(1), SiteContents::rowsWithPages(), &error);
    if (!arguments) {
        return usageError(error);
    }
    if (arguments->help) {
        std::printf("%s", qPrintable(SiteArguments::usage()));
        return 0;
    }
    if (arguments->exports()) {
        return exportSite(*arguments);
    }

    PublisherSite site;
    if (!addFaults(site, arguments->faults)) {
        return 2;
    }
    if (!arguments->logFile.isEmpty()) {
        site.setLogFile(arguments->logFile);
    }
    if (!site.start(arguments->host, arguments->port)) {
        std::fprintf(stderr, "paginora-site: cannot listen on %s:%d\n", qPrintable(arguments->host),
                     arguments->port);
        return 1;
    }
    std::printf("listening on %s:%d\n", qPrintable(arguments->host), site.port());
    std::fflush(stdout);
    return app.exec();
}
