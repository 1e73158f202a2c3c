#pragma once

#include "PublisherSite.h"
#include "app/AppState.h"
#include "display/PageBox.h"
#include "forms/BusyState.h"
#include "library/BookCatalogue.h"
#include "support/CataloguePages.h"
#include "support/PageImages.h"
#include "support/SiteTestSupport.h"
#include "windows/Dati.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>

// What the reader's key and window tests share: the catalogue's first book,
// current, with its opening pages in the page folder and the demo site as the
// installation's site; and where the reader's two bars stand.
namespace ReaderBook {

inline const BookEntry& book() {
    return BookCatalogue::builtInRows()[0];
}

inline QString pageFile(int page) {
    return CataloguePages::pageFile(book(), page);
}

// The reader's title on `page` of the book (opening pages 0 to 18, pages 0 to
// 359).
inline QString readerName(int page) {
    return QStringLiteral("%1 - romanzo di Morvani (pag. %2 di  %3)")
        .arg(book().Title)
        .arg(page)
        .arg(book().PageCount);
}

// Starts `site` as the installation's site and makes the book current, its
// opening pages written; false when any of it fails.
inline bool open(PublisherSite& site) {
    if (!site.start()) {
        return false;
    }
    SiteTest::useSite(site);
    SiteTest::setTimeoutSeconds(10);
    SetCurrentBook(book());
    InitAppTexts();
    for (int page = 0; page <= book().OpeningPages; ++page) {
        if (!PageImages::write(pageFile(page))) {
            return false;
        }
    }
    return true;
}

// Stops the site and removes the page files.
inline void close(PublisherSite& site) {
    site.stop();
    for (const QString& name : QDir().entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        QFile::remove(name);
    }
}

}  // namespace ReaderBook

// Where both bars stand: page and band offset.
struct Bars {
    int page;
    int band;
    bool operator==(const Bars&) const = default;
};

inline Bars bars() {
    return {dati().VScroll2()->value(), dati().VScroll()->value()};
}

inline char* toString(const Bars& b) {
    return QTest::toString(QStringLiteral("page %1, band %2").arg(b.page).arg(b.band));
}

namespace ReaderBook {

// The lowest band's offset: a page 1754 rows high, a band of 700.
inline constexpr int kLastBand = 1754 - 700;
// A page change that has not ended after this long has hung.
inline constexpr int kPageChangeEndsMs = 20000;

// Until no download is awaited and the box has nothing left to decode.
inline bool settled() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QTest::qWaitFor(
        [] { return !BusyState::instance().isBusy() && dati().Image1()->isIdle(); },
        kPageChangeEndsMs);
}

// The reader shown at `at`, everything it asked for done.
inline void showAt(Bars at) {
    dati().show();
    QWidget* window = dati().widget();
    QVERIFY(QTest::qWaitForWindowActive(window));
    dati().VScroll2()->setValue(at.page);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), readerName(at.page), kPageChangeEndsMs);
    dati().VScroll()->setValue(at.band);
    QVERIFY(settled());
    QCOMPARE(bars(), at);
}

}  // namespace ReaderBook
