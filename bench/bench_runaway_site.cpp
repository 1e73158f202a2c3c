// A site that sends without end, or far too slowly, against the page
// download with the installation's timeout set to 1 second; each fault is a
// fresh site of its own on 127.0.0.1.
//   runaway_site_fail_vs_timeout  the longest time, over the faults, from the
//                                 request until it failed, over the timeout
//   runaway_site_peak_growth_mb   the largest growth, over the faults, of the
//                                 process's peak resident memory during the
//                                 request
#include "PublisherSite.h"
#include "net/HttpClient.h"
#include "support/PeakMemory.h"
#include "support/SiteTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kTimeoutSeconds = 1;

const char* const kFaults[] = {
    "endless",
    "large=100000000",
    "trickle=100,every=200",
    "trickle=1,every=400",
};

struct Run {
    bool failed = false;
    double elapsedMs = 0;
    qint64 peakGrowth = 0;
};

Run requestFrom(const char* fault) {
    PublisherSite site;
    if (!site.start()) {
        return {};
    }
    site.addFault(SiteTest::fault(QString::fromLatin1(fault)));
    Run run;
    resetPeakResident();
    const qint64 peakBefore = peakResidentBytes();
    HttpClient client;
    QElapsedTimer clock;
    clock.start();
    try {
        SiteTest::fetch(client, site.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 5.jpg"));
    } catch (const TransferError&) {
        run.failed = true;
    }
    run.elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    run.peakGrowth = peakResidentBytes() - peakBefore;
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (!Installation::preparePageFolder() || !resetPeakResident() || peakResidentBytes() < 0) {
        std::fprintf(stderr, "bench_runaway_site: cannot set up\n");
        return 1;
    }
    SiteTest::setTimeoutSeconds(kTimeoutSeconds);
    double longestMs = 0;
    qint64 largestGrowth = 0;
    for (const char* fault : kFaults) {
        const Run run = requestFrom(fault);
        if (!run.failed) {
            std::fprintf(stderr, "bench_runaway_site: a request to a site with \"%s\" ended well\n",
                         fault);
            return 1;
        }
        longestMs = std::max(longestMs, run.elapsedMs);
        largestGrowth = std::max(largestGrowth, run.peakGrowth);
    }
    std::printf("runaway_site_fail_vs_timeout %.2f\n", longestMs / (kTimeoutSeconds * 1000));
    std::printf("runaway_site_peak_growth_mb %.1f\n",
                static_cast<double>(largestGrowth) / (1024.0 * 1024.0));
    return 0;
}
