/*
 * Checks the Italian sentences that downloadFailureText makes out of a TransferError, an
 * OpeningPagesMissing or a PageFileError. Most tests come in pairs: the slot ending in _data fills
 * a table, and Qt Test runs the slot of the same name once for each row. The checks look for
 * telling fragments, not whole sentences, so the wording around them can change freely. The book
 * title is the one input that travels through shared state, appState(), instead of through the
 * failure.
 */
#include "app/AppState.h"
#include "app/Installation.h"
#include "net/TransferError.h"
#include "pages/PageCache.h"
#include "support/TestMain.h"
#include "windows/DownloadFailureText.h"

#include <QDir>
#include <QSet>

namespace {

using Reason = TransferFailure::Reason;

// Upper bound of the loop in everyCauseHasItsOwnSentence, which casts integers from 0 upwards to
// Reason. A reason declared after GivenUp is left out of that loop until this constant moves with
// it.
constexpr auto kLastReason = static_cast<int>(Reason::GivenUp);
// The port, the path and the escaped space each serve a check: the port has to appear in the
// sentence, the path and the percent sign must not.
const QString kPage =
    QStringLiteral("https://libri.velmora.example:8443/scr/primi/Il%20faro%200.jpg");
// Scheme, host and port of kPage; the two must change together.
const QString kSite = QStringLiteral("https://libri.velmora.example:8443");

// Leaves out the wait in seconds, the last value of a TransferFailure; namesTheWaitTheSiteAsksFor
// builds its own failure to set it.
QString textFor(Reason reason, const QString& address = kPage, long status = 0) {
    return downloadFailureText(TransferError(TransferFailure{reason, address, status, {}}));
}

}  // namespace

// Lets a QVariant hold a Reason, which the test table needs for its "reason" column.
Q_DECLARE_METATYPE(Reason)

// The sentence the library shows for a failed opening batch.
class TestDownloadFailureText : public QObject {
    Q_OBJECT

private slots:
    // Each cause in its own words, naming the site and not the page.
    void namesTheCauseAndTheSite_data() {
        QTest::addColumn<Reason>("reason");
        // The type of a cell must match its column exactly, hence the L on each status below.
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("words");
        QTest::newRow("no connection") << Reason::NoConnection << 0L << "non sono raggiungibili";
        QTest::newRow("connection lost") << Reason::ConnectionLost << 0L << "si è interrotta";
        QTest::newRow("unknown name") << Reason::UnknownName << 0L << "è sconosciuto";
        QTest::newRow("proxy refused") << Reason::ProxyRefused << 0L << "Il proxy non ha inoltrato";
        QTest::newRow("proxy wants credentials")
            << Reason::ProxyWantsCredentials << 407L << "un nome utente e una password";
        QTest::newRow("certificate expired") << Reason::CertificateExpired << 0L << "è scaduto";
        QTest::newRow("certificate for another name")
            << Reason::CertificateForOtherName << 0L << "intestato a un altro nome";
        QTest::newRow("certificate from an unknown authority")
            << Reason::CertificateUnknownAuthority << 0L << "un'autorità sconosciuta";
        QTest::newRow("certificate not valid")
            << Reason::CertificateInvalid << 0L << "certificato non è valido";
        // Two rows with the same reason and different statuses show that the number in the
        // sentence follows the status.
        QTest::newRow("site in trouble, 503") << Reason::SiteInTrouble << 503L << "(errore 503)";
        QTest::newRow("site in trouble, 500") << Reason::SiteInTrouble << 500L << "(errore 500)";
        QTest::newRow("too slow") << Reason::TooSlow << 0L << "troppo lentamente";
        QTest::newRow("too much") << Reason::TooMuch << 0L << "più dati";
        QTest::newRow("too many redirects") << Reason::TooManyRedirects << 0L << "rimanda";
        QTest::newRow("not kept") << Reason::NotKept << 0L << "Impossibile conservare";
        QTest::newRow("given up") << Reason::GivenUp << 0L << "è stato interrotto";
    }
    void namesTheCauseAndTheSite() {
        QFETCH(Reason, reason);
        QFETCH(long, status);
        QFETCH(QString, words);
        const QString text = textFor(reason, kPage, status);
        QVERIFY2(text.contains(words), qPrintable(text));
        // The character after the site proves that the address was cut behind the port: had the
        // path been kept, a slash would follow.
        QVERIFY2(text.contains(kSite + QLatin1Char(' ')) || text.contains(kSite + QLatin1Char(':')),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("scr/primi")), qPrintable(text));
        // Catches an escaped piece of the path as well as a place marker such as %1 that was never
        // filled in.
        QVERIFY2(!text.contains(QLatin1Char('%')), qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('.')));
        QVERIFY(!text.contains(QLatin1Char('\n')));
    }

    // An address that is not an http or https one is named whole.
    void namesAnUnusableAddressWhole_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("named");
        QTest::newRow("file") << "file:///etc/passwd"
                              << "file:///etc/passwd";
        // Here the path is expected to be dropped: the sentence must go on directly after the
        // host.
        QTest::newRow("ftp") << "ftp://127.0.0.1/libri/"
                             << "ftp://127.0.0.1";
        // The port is not a number, so no site can be split off, and the address is expected back
        // unchanged, its %20 included.
        QTest::newRow("a port that runs on into the path")
            << "http://127.0.0.1:8642scr/primi/Lacasasullago%200.jpg"
            << "http://127.0.0.1:8642scr/primi/Lacasasullago%200.jpg";
        QTest::newRow("no host") << "http:///scr/primi/Lacasasullago%200.jpg"
                                 << "http:///scr/primi/Lacasasullago%200.jpg";
    }
    void namesAnUnusableAddressWhole() {
        QFETCH(QString, address);
        QFETCH(QString, named);
        const QString text = textFor(Reason::UnusableAddress, address);
        // One arg() call only: a second one would take the %20 inside the inserted address for a
        // place marker.
        QVERIFY2(text.contains(
                     QStringLiteral("L'indirizzo %1 non è un indirizzo http o https").arg(named)),
                 qPrintable(text));
    }

    // No two causes read alike.
    void everyCauseHasItsOwnSentence() {
        QSet<QString> texts;
        for (int reason = 0; reason <= kLastReason; ++reason) {
            // Address and status stay the same on each pass, so only the reason can make two texts
            // differ. The set drops duplicates: one shared sentence leaves it one short of the
            // count.
            texts << textFor(static_cast<Reason>(reason), kPage, 503);
        }
        QCOMPARE(texts.size(), kLastReason + 1);
    }

    // The site's wait, in the words of a clock: seconds, minutes rounded up,
    // hours rounded up; a site that names no wait is given a few minutes.
    void namesTheWaitTheSiteAsksFor_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("words");
        QTest::newRow("no wait named") << qint64(0) << "riprovare tra qualche minuto.";
        QTest::newRow("one second") << qint64(1) << "riprovare tra un secondo.";
        QTest::newRow("30 seconds") << qint64(30) << "riprovare tra 30 secondi.";
        // The last value before the change of unit: 119 is still told in seconds, 120 becomes 2
        // minutes, and 121 is rounded up to 3.
        QTest::newRow("119 seconds") << qint64(119) << "riprovare tra 119 secondi.";
        QTest::newRow("two minutes") << qint64(120) << "riprovare tra 2 minuti.";
        QTest::newRow("a little over two minutes") << qint64(121) << "riprovare tra 3 minuti.";
        QTest::newRow("two hours") << qint64(7200) << "riprovare tra 2 ore.";
        // Hours are the largest unit: 86400 / 3600 gives 24 hours, not one day.
        QTest::newRow("a day") << qint64(86400) << "riprovare tra 24 ore.";
    }
    void namesTheWaitTheSiteAsksFor() {
        QFETCH(qint64, seconds);
        QFETCH(QString, words);
        TransferFailure failure{Reason::AskedToWait, kPage, 429, {}, seconds};
        const QString text = downloadFailureText(TransferError(failure));
        // The expected words include the full stop, so the wait has to close the sentence.
        QVERIFY2(text.endsWith(words), qPrintable(text));
        QVERIFY2(text.contains(kSite + QLatin1Char(' ')), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("(errore 429)")), qPrintable(text));
    }

    // Opening pages not on the site yet are named by their numbers and the
    // book, and the site.
    void namesTheOpeningPagesNotOnTheSite_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("words");
        QTest::newRow("pages 11 to 20")
            << 11 << 20
            << "Le pagine dalla n. 11 alla n. 20 del primo capitolo dell'ebook Il faro non "
               "sono ancora sul sito https://libri.velmora.example:8443:";
        // With first equal to last the sentence turns singular, and 0 counts as a real page
        // number.
        QTest::newRow("page 0 alone")
            << 0 << 0
            << "La pagina n. 0 del primo capitolo dell'ebook Il faro non è ancora sul sito "
               "https://libri.velmora.example:8443:";
    }
    void namesTheOpeningPagesNotOnTheSite() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, words);
        // The exception carries page numbers and the failure but no title, so the title must be
        // set before the text is made. It stays set for the tests that run later.
        appState().BookTitle = QStringLiteral("Il faro");
        const OpeningPagesMissing missing(first, last,
                                          TransferFailure{Reason::NotOnSite, kPage, 404, {}, 0});
        const QString text = downloadFailureText(missing);
        QVERIFY2(text.startsWith(words), qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('.')));
    }

    // A page that arrived but could not be written names the page folder.
    void aPageThatCouldNotBeWritten() {
        const QString text = downloadFailureText(PageFileError("cannot write"));
        // The folder is asked for at run time and brought into native form, since the separators
        // differ between platforms.
        QVERIFY2(text.contains(
                     QDir::toNativeSeparators(QDir::cleanPath(Installation::pageFolderPath()))),
                 qPrintable(text));
        QVERIFY(text.contains(QLatin1String("cartella delle pagine")));
    }
};

// The .moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
PAGINORA_TEST_MAIN(TestDownloadFailureText)
#include "tst_downloadfailuretext.moc"
