// first_fetched_turn_vs_warm: over a link of 50 ms round trip (a delaying
// relay of our own on loopback in front of the demo site), the reader's first
// page fetched after the library's opening batch, over a later page fetched on
// the same connection: the median of several rounds each. Each round starts
// with no connection open (both windows' clients made afresh). With the
// clients sharing their connections the first page costs what a later one
// does; apart, it pays a new connection's handshake.
#include "DelayingRelay.h"
#include "PublisherSite.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"
#include "support/SiteTestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 11;
constexpr int kBookRow = 1;
constexpr int kOpeningPages = 2;  // a short batch: the connection is what counts
constexpr std::chrono::milliseconds kOneWay{25};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One page after the opening ones fetched by `reader`, in nanoseconds; negative
// when it was not stored.
double timeFetch(HttpClient& reader, int page) {
    ReaderPageState state;
    state.PageText = QStringLiteral(" %1").arg(page);
    QElapsedTimer clock;
    clock.start();
    SiteTest::fetchPage(reader, state);
    const auto elapsed = static_cast<double>(clock.nsecsElapsed());
    return state.PageFetched == 1 ? elapsed : -1;
}

struct Round {
    double first = -1;
    double warm = -1;
};

// The two windows' clients made afresh, the batch, then the reader's first
// page and a later one.
Round oneRound() {
    DeleteOpeningPages(BookPages::ofCurrentBook());
    HttpClient library;
    HttpClient reader;
    SiteTest::fetchOpeningPages(library);
    Round round;
    round.first = timeFetch(reader, 57);
    round.warm = timeFetch(reader, 58);
    return round;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    PublisherSite site;
    if (!Installation::preparePageFolder() || !site.start()) {
        std::fprintf(stderr, "bench_shared_connection: cannot set up\n");
        return 1;
    }
    DelayingRelay relay(site.port(), kOneWay);
    if (!relay.start()) {
        std::fprintf(stderr, "bench_shared_connection: no relay\n");
        return 1;
    }
    SiteTest::setInstallationValue(QStringLiteral("site/base"), relay.baseUrl());
    SiteTest::openBook(kBookRow);
    appState().OpeningPages = kOpeningPages;
    // Warms the site's cache of rendered pages.
    oneRound();
    std::vector<double> first;
    std::vector<double> warm;
    for (int n = 0; n < kRounds; ++n) {
        const Round round = oneRound();
        if (round.first < 0 || round.warm < 0) {
            std::fprintf(stderr, "bench_shared_connection: a page was not fetched\n");
            return 1;
        }
        first.push_back(round.first);
        warm.push_back(round.warm);
    }
    std::printf("first_fetched_turn_vs_warm %.2f\n", median(first) / median(warm));
    return 0;
}
