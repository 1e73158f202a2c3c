// opening_batch_vs_curl: the opening batch of a book with 21 opening pages,
// fetched from the demo site on 127.0.0.1 and stored in the page folder, over
// the sum of curl's own time_total for the same 21 addresses fetched into files
// in the same page folder by one curl process on one connection (so curl's
// start-up is not counted). Both run side by side in this one run against a
// site whose page cache is already warm; the figure is the ratio of the
// medians of several rounds; each round of either starts with none of its
// files in the folder.
// cached_book_check_ms: the library's look at a cached book when it is
// clicked (OpeningPagesCached: 21 page files opened, their first bytes and
// last 4 KiB read), the median over many looks, in milliseconds.
//
// opening_batch_tls_vs_curl: the same against nginx serving those pages over
// HTTPS with HTTP/2, with a certificate from a test authority that both
// trust; each round of either opens one new connection, handshake included.
//
// Everything runs on one processor: this program with the demo site's threads,
// nginx and curl. On a shared machine of few processors, where the scheduler
// puts the site's thread beside the client's or not changes a round's time by
// a third, either way; on one processor both clients meet the same conditions
// in every round.
#include "NginxSite.h"
#include "PublisherSite.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"
#include "support/SiteTestSupport.h"

#include <sched.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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

QString curlFile(int n) {
    return Installation::pageFolderFile(QStringLiteral("curl %1.jpg").arg(n));
}

QStringList curlArguments(const QStringList& more = {}) {
    QStringList arguments{QStringLiteral("--silent"), QStringLiteral("--fail"),
                          QStringLiteral("--write-out"), QStringLiteral("%{time_total}\n")};
    arguments << more;
    for (int n = 0; n <= appState().OpeningPages; ++n) {
        arguments << QStringLiteral("--output") << curlFile(n)
                  << QString::fromLatin1(
                         QUrl(BookPages::ofCurrentBook().openingPageUrl(n)).toEncoded());
    }
    return arguments;
}

// The sum of curl's own time_total over its transfers, in nanoseconds, or a
// negative value when curl failed. Its files go into the page folder beside
// ours, none of them there at the start, as ours are not.
double timeCurl(const QStringList& arguments) {
    for (int n = 0; n <= appState().OpeningPages; ++n) {
        QFile::remove(curlFile(n));
    }
    QProcess curl;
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

// The look at a cached book, in nanoseconds: the median of many.
double timeCachedCheck() {
    constexpr int kLooks = 201;
    std::vector<double> looks;
    const BookPages pages = BookPages::ofCurrentBook();
    for (int look = 0; look < kLooks; ++look) {
        QElapsedTimer clock;
        clock.start();
        if (!OpeningPagesCached(pages)) {
            return -1;
        }
        looks.push_back(static_cast<double>(clock.nsecsElapsed()));
    }
    return median(looks);
}

// Our batch's median over curl's, side by side; negative when curl failed.
double ratioToCurl(const QStringList& arguments) {
    // Warm the site's cache of rendered pages, and both clients' start-up.
    timeOurBatch();
    if (timeCurl(arguments) < 0) {
        return -1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(timeOurBatch());
        theirs.push_back(timeCurl(arguments));
        if (theirs.back() < 0) {
            return -1;
        }
    }
    return median(ours) / median(theirs);
}

// The opening pages as the page folder holds them, under their site paths in `root`.
bool copyOpeningPages(const QString& root) {
    for (int n = 0; n <= appState().OpeningPages; ++n) {
        const BookPages pages = BookPages::ofCurrentBook();
        const QString target = root + QUrl(pages.openingPageUrl(n)).path();
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(pages.filePath(n), target)) {
            return false;
        }
    }
    return true;
}

// nginx over HTTPS with HTTP/2 on `root`, with certificates made in its folder.
bool serveSecurely(NginxSite& nginx, const QString& root) {
    QProcess maker;
    maker.start(QStringLiteral(MAKE_TEST_CERTIFICATES), {nginx.folder()});
    QString error;
    const bool served = maker.waitForFinished(120000) && maker.exitCode() == 0 &&
                        nginx.start(root, &error,
                                    {QStringLiteral("listen 127.0.0.1:@PORT0@ ssl http2;\n"
                                                    "ssl_certificate @DIR@/site.pem;\n"
                                                    "ssl_certificate_key @DIR@/site.key;\n"
                                                    "ssl_protocols TLSv1.2 TLSv1.3;\n"
                                                    "root @ROOT@;")});
    if (!served) {
        std::fprintf(stderr, "bench_opening_batch: nginx did not start: %s\n", qPrintable(error));
    }
    return served;
}

// The figure over HTTPS, from the pages the plain batch stored.
int measureOverHttps() {
    QTemporaryDir root;
    NginxSite nginx;
    if (!root.isValid() || !copyOpeningPages(root.path()) || !serveSecurely(nginx, root.path())) {
        return 1;
    }
    const QString authority = nginx.folder() + QStringLiteral("/authority.pem");
    qputenv("CURL_CA_BUNDLE", authority.toUtf8());
    SiteTest::setInstallationValue(QStringLiteral("site/base"),
                                   QStringLiteral("https://127.0.0.1:%1/").arg(nginx.port(0)));
    const double ratio = ratioToCurl(
        curlArguments({QStringLiteral("--cacert"), authority, QStringLiteral("--http2")}));
    if (ratio < 0) {
        std::fprintf(stderr, "bench_opening_batch: curl failed over HTTPS\n");
        return 1;
    }
    std::printf("opening_batch_tls_vs_curl %.2f\n", ratio);
    return 0;
}

// Keeps this thread, and every thread and process it starts, on the first
// processor it may use.
void runOnOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    runOnOneProcessor();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    PublisherSite site;
    if (!Installation::preparePageFolder() || !site.start()) {
        std::fprintf(stderr, "bench_opening_batch: cannot set up\n");
        return 1;
    }
    SiteTest::useSite(site);
    SiteTest::openBook(kBookRow);
    const double ratio = ratioToCurl(curlArguments());
    if (ratio < 0) {
        std::fprintf(stderr, "bench_opening_batch: curl failed\n");
        return 1;
    }
    const double check = timeCachedCheck();
    if (check < 0) {
        std::fprintf(stderr, "bench_opening_batch: the batch does not count as cached\n");
        return 1;
    }
    std::printf("opening_batch_vs_curl %.2f\n", ratio);
    std::printf("cached_book_check_ms %.3f\n", check / 1e6);
    std::fflush(stdout);
    return measureOverHttps();
}
