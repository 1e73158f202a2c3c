// paginora-site: the demo publisher site on 127.0.0.1.
//
//   paginora-site [--host ADDRESS] [--port N] [--log FILE] [--fault FAULT]...
//
// With --port 0 it takes any free port. Its first line on stdout is always
// "listening on HOST:PORT". --log appends one line per request, "METHOD TARGET",
// with the target as it came over the wire (percent-encoded). --fault takes the
// forms described in SiteFault.h and may be given more than once.
#include "PublisherSite.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

namespace {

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
    parser.addOptions({host, port, log, fault});
    parser.process(app);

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
