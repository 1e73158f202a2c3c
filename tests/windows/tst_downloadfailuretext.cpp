#include "app/Installation.h"
#include "net/TransferError.h"
#include "pages/PageCache.h"
#include "support/TestMain.h"
#include "windows/DownloadFailureText.h"

#include <QDir>
#include <QSet>

namespace {

using Reason = TransferFailure::Reason;

constexpr auto kLastReason = static_cast<int>(Reason::GivenUp);
const QString kPage =
    QStringLiteral("https://libri.velmora.example:8443/scr/primi/Il%20faro%200.jpg");
const QString kSite = QStringLiteral("https://libri.velmora.example:8443");

QString textFor(Reason reason, const QString& address = kPage, long status = 0) {
    return downloadFailureText(TransferError(TransferFailure{reason, address, status, {}}));
}

}  // namespace

Q_DECLARE_METATYPE(Reason)

// The sentence the library shows for a failed opening batch.
class TestDownloadFailureText : public QObject {
    Q_OBJECT

private slots:
    // Each cause in its own words, naming the site and not the page.
    void namesTheCauseAndTheSite_data() {
        QTest::addColumn<Reason>("reason");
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
        QVERIFY2(text.contains(kSite + QLatin1Char(' ')) || text.contains(kSite + QLatin1Char(':')),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("scr/primi")), qPrintable(text));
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
        QTest::newRow("ftp") << "ftp://127.0.0.1/libri/"
                             << "ftp://127.0.0.1";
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
        QVERIFY2(text.contains(
                     QStringLiteral("L'indirizzo %1 non è un indirizzo http o https").arg(named)),
                 qPrintable(text));
    }

    // No two causes read alike.
    void everyCauseHasItsOwnSentence() {
        QSet<QString> texts;
        for (int reason = 0; reason <= kLastReason; ++reason) {
            texts << textFor(static_cast<Reason>(reason), kPage, 503);
        }
        QCOMPARE(texts.size(), kLastReason + 1);
    }

    // A page that arrived but could not be written names the page folder.
    void aPageThatCouldNotBeWritten() {
        const QString text = downloadFailureText(PageFileError("cannot write"));
        QVERIFY2(text.contains(
                     QDir::toNativeSeparators(QDir::cleanPath(Installation::pageFolderPath()))),
                 qPrintable(text));
        QVERIFY(text.contains(QLatin1String("cartella delle pagine")));
    }
};

PAGINORA_TEST_MAIN(TestDownloadFailureText)
#include "tst_downloadfailuretext.moc"
