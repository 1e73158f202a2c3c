// opening_batch_vs_curl: the opening batch of a book with 21 opening pages,
// fetched from the demo site on 127.0.0.1 and stored in the page folder, over
// the sum of curl's own time_total for the same 21 addresses fetched into files
// by one curl process on one connection (so curl's start-up is not counted).
// Both run side by side in this one run against a site whose page cache is
// already warm; the figure is the ratio of the medians of several rounds.
#include "PublisherSite.h"
#include "SiteTestSupport.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 21;
constexpr int kBookRow = 4;  // 21 opening pages, 0 to 20

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The batch runs for a book whose pages are not in the page folder: each round
// starts from an empty folder, as curl's does.
double timeOurBatch() {
    DeleteOpeningPages(BookPages::ofCurrentBook());
    QElapsedTimer clock;
    clock.start();
    HttpClient client;
    SiteTest::fetchOpeningPages(client);
    return static_cast<double>(clock.nsecsElapsed());
}

QStringList curlArguments() {
    QStringList arguments{QStringLiteral("--silent"), QStringLiteral("--fail"),
                          QStringLiteral("--write-out"), QStringLiteral("%{time_total}\n")};
    for (int n = 0; n <= appState().OpeningPages; ++n) {
        arguments << QStringLiteral("--output") << QStringLiteral("page%1.jpg").arg(n)
                  << QString::fromLatin1(
                         QUrl(BookPages::ofCurrentBook().openingPageUrl(n)).toEncoded());
    }
    return arguments;
}

// The sum of curl's own time_total over its transfers, in nanoseconds, or a
// negative value when curl failed.
double timeCurl(const QStringList& arguments, const QString& parent) {
    const QTemporaryDir folder(parent + QStringLiteral("/round-XXXXXX"));
    QProcess curl;
    curl.setWorkingDirectory(folder.path());
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(60000) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0) {
        return -1;
    }
    const QList<QByteArray> times = curl.readAllStandardOutput().trimmed().split('\n');
    if (times.size() != arguments.count(QStringLiteral("--output"))) {
        return -1;
    }
    double seconds = 0;
    for (const QByteArray& time : times) {
        bool ok = false;
        seconds += time.toDouble(&ok);
        if (!ok) {
            return -1;
        }
    }
    return seconds * 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    PublisherSite site;
    QTemporaryDir curlFolder;
    if (!Installation::preparePageFolder() || !site.start() || !curlFolder.isValid()) {
        std::fprintf(stderr, "bench_opening_batch: cannot set up\n");
        return 1;
    }
    SiteTest::useSite(site);
    SiteTest::openBook(kBookRow);
    const QStringList arguments = curlArguments();

    // Warm the site's cache of rendered pages, and both clients' start-up.
    timeOurBatch();
    if (timeCurl(arguments, curlFolder.path()) < 0) {
        std::fprintf(stderr, "bench_opening_batch: curl failed\n");
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(timeOurBatch());
        theirs.push_back(timeCurl(arguments, curlFolder.path()));
        if (theirs.back() < 0) {
            std::fprintf(stderr, "bench_opening_batch: curl failed\n");
            return 1;
        }
    }
    std::printf("opening_batch_vs_curl %.2f\n", median(ours) / median(theirs));
    return 0;
}
