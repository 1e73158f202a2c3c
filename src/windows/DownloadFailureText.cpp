/*
 * Turns a failed download of a book's pages into an Italian message for the user. For a transfer
 * error, textFor() chooses a template by reason, siteOf() cuts the address down to the site, and
 * the overload fills the markers, with waitText() wording any delay the site asked for. The other
 * two overloads word a page that could not be saved and opening pages the site lacks, taking the
 * folder or the book title from the application's current state.
 */
#include "windows/DownloadFailureText.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "app/NumberText.h"
#include "net/TransferError.h"
#include "pages/PageCache.h"

#include <QDir>
#include <QUrl>

namespace {

using Reason = TransferFailure::Reason;

// The sentence for a reason: %1 is the site, %2 the status.
const char* textFor(Reason reason) {
    // The markers in a text are tied to the switch in downloadFailureText(): a text with %2 needs
    // its reason listed there, or the user would see the bare marker.
    switch (reason) {
        case Reason::NoConnection:
            return "Impossibile collegarsi a %1: la rete o il sito non sono raggiungibili. "
                   "Controllare la connessione e riprovare più tardi.";
        case Reason::ConnectionLost:
            return "La connessione con %1 si è interrotta prima che le pagine arrivassero per "
                   "intero: riprovare più tardi.";
        case Reason::UnknownName:
            return "Il nome del sito %1 è sconosciuto: controllare la connessione alla rete e "
                   "l'indirizzo del sito.";
        case Reason::ProxyRefused:
            return "Il proxy non ha inoltrato la richiesta per %1: controllare le impostazioni "
                   "del proxy.";
        case Reason::ProxyWantsCredentials:
            return "Il proxy chiede un nome utente e una password per raggiungere %1: "
                   "controllare le impostazioni del proxy.";
        case Reason::CertificateExpired:
            return "Il certificato di sicurezza di %1 è scaduto o non è ancora valido: "
                   "controllare la data del computer o avvisare l'editore.";
        case Reason::CertificateForOtherName:
            return "Il certificato di sicurezza di %1 è intestato a un altro nome, quindi il "
                   "collegamento non è sicuro: avvisare l'editore.";
        case Reason::CertificateUnknownAuthority:
            return "Il certificato di sicurezza di %1 è firmato da un'autorità sconosciuta, "
                   "quindi il collegamento non è sicuro: avvisare l'editore.";
        case Reason::CertificateInvalid:
            return "Il collegamento sicuro con %1 non è riuscito perché il suo certificato non è "
                   "valido: avvisare l'editore.";
        case Reason::SiteInTrouble:
            return "Il sito %1 è in difficoltà (errore %2): riprovare più tardi.";
        case Reason::NotOnSite:
            return "Il sito %1 non ha le pagine richieste (errore %2): riprovare più tardi o "
                   "avvisare l'editore.";
        case Reason::Refused:
            return "Il sito %1 rifiuta di inviare le pagine (errore %2): avvisare l'editore.";
        // The one text with a third marker; waitText() returns a phrase that reads on after "tra",
        // such as "5 minuti".
        case Reason::AskedToWait:
            return "Il sito %1 chiede di aspettare prima di inviare altre pagine (errore %2): "
                   "riprovare tra %3.";
        case Reason::PartOnly:
            return "Il sito %1 ha inviato solo una parte di una pagina (errore %2): riprovare "
                   "più tardi.";
        case Reason::UnexpectedStatus:
            return "Il sito %1 ha dato una risposta inattesa (codice %2) invece di una pagina: "
                   "riprovare più tardi o avvisare l'editore.";
        case Reason::NotAPage:
            return "Da %1 è arrivata una pagina web invece di una pagina del libro: se la rete "
                   "chiede un accesso (come il Wi-Fi di un albergo), accedere con il browser e "
                   "riprovare; altrimenti avvisare l'editore.";
        case Reason::UnreadableEncoding:
            return "Il sito %1 ha inviato le pagine in una codifica che non si può leggere: "
                   "avvisare l'editore.";
        case Reason::TooSlow:
            return "Il sito %1 risponde troppo lentamente: riprovare più tardi.";
        case Reason::TooMuch:
            return "Il sito %1 ha inviato più dati di quanti ne possa contenere una pagina: "
                   "avvisare l'editore.";
        case Reason::TooManyRedirects:
            return "Il sito %1 rimanda da un indirizzo all'altro senza mai arrivare alle pagine: "
                   "avvisare l'editore.";
        // An address that cannot be parsed comes back whole from siteOf(), so the user sees
        // exactly what has to be corrected.
        case Reason::UnusableAddress:
            return "L'indirizzo %1 non è un indirizzo http o https valido: controllare "
                   "l'indirizzo del sito.";
        case Reason::NotKept:
            return "Impossibile conservare le pagine scaricate da %1: controllare la cartella "
                   "delle pagine.";
        case Reason::GivenUp:
            return "Lo scaricamento delle pagine da %1 è stato interrotto.";
    }
    // A reason without a case above yields the site alone, filled in by the default branch of
    // downloadFailureText().
    return "%1";
}

// The site an address belongs to, as the user wrote it in paginora.ini; the
// whole address when it has no site part or none that can be read (a port
// that runs on into the path): never nothing.
QString siteOf(const QString& address) {
    const QUrl url(address);
    // An address typed without a scheme can parse as a valid URL that is all path, so the empty
    // host is tested as well.
    if (!url.isValid() || url.host().isEmpty()) {
        return address;
    }
    // The scheme, host and any port stay. User information is dropped with the path, so a name or
    // password in the address does not appear in the message.
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toDisplayString();
}

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;

// How long the site asked to wait, in words: rounded up to whole minutes
// from two minutes on, to whole hours from two hours on.
QString waitText(qint64 seconds) {
    // Zero or less gives no length to state, so the phrase stays vague.
    if (seconds <= 0) {
        return QStringLiteral("qualche minuto");
    }
    const auto count = [](qint64 n, const char* one, const char* many) {
        return n == 1 ? QString::fromUtf8(one) : QStringLiteral("%1 %2").arg(n).arg(many);
    };
    // Up to 119 the wait is given in seconds, which keeps short waits exact: 90 gives "90
    // secondi", not two minutes.
    if (seconds < 2 * kMinute) {
        return count(seconds, "un secondo", "secondi");
    }
    if (seconds < 2 * kHour) {
        // Adding one less than the unit before dividing rounds up, so the user is not told to
        // return too early: 120 gives 2 minutes, 121 gives 3, and 7199 gives 120.
        return count((seconds + kMinute - 1) / kMinute, "un minuto", "minuti");
    }
    // The same rounding in hours: 7200 gives 2 and 7201 gives 3.
    return count((seconds + kHour - 1) / kHour, "un'ora", "ore");
}

}  // namespace

QString downloadFailureText(const TransferError& error) {
    const TransferFailure& failure = error.failure();
    // The templates are plain char strings with accented letters, so they must be decoded as
    // UTF-8.
    const QString text = QString::fromUtf8(textFor(failure.reason));
    const QString site = siteOf(failure.address);
    switch (failure.reason) {
        case Reason::AskedToWait:
            // One arg() call with all the values fills the markers in a single pass. Chained calls
            // would search the inserted site again, and a percent sequence in an address returned
            // whole, such as %20, could be taken for a marker.
            return text.arg(site, QString::number(failure.status),
                            waitText(failure.retryAfterSeconds));
        case Reason::SiteInTrouble:
        case Reason::NotOnSite:
        case Reason::Refused:
        case Reason::PartOnly:
        case Reason::UnexpectedStatus:
            return text.arg(site, QString::number(failure.status));
        // These texts have %1 only; passing a status as well would make Qt warn about a missing
        // marker.
        default:
            return text.arg(site);
    }
}

// The error's own content is not used: the message names the page folder as configured now, tidied
// and with the platform's separators.
QString downloadFailureText(const PageFileError&) {
    return QStringLiteral(
               "Impossibile salvare le pagine nella cartella delle pagine %1: controllare che "
               "sia scrivibile e che il disco non sia pieno.")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(Installation::pageFolderPath())));
}

QString downloadFailureText(const OpeningPagesMissing& missing) {
    const QString site = siteOf(missing.failure().address);
    // The title comes from the application state, not from the error, so the text has to be built
    // while the book that failed is still the current one.
    const QString book = appState().BookTitle;
    // Equal ends mean one page and need the singular: 3 and 3 give "La pagina n.3", while 3 and 5
    // give "Le pagine dalla n.3 alla n.5".
    if (missing.firstPage() == missing.lastPage()) {
        return QStringLiteral(
                   "La pagina n.%1 del primo capitolo dell'ebook %2 non è ancora sul sito %3: "
                   "riprovare più tardi o scegliere un titolo diverso.")
            .arg(NumberText(missing.firstPage()), book, site);
    }
    // The extra page number moves the book to %3 and the site to %4, so the arguments must keep
    // this order. They go in together because a title may itself contain a percent sign followed
    // by a digit.
    return QStringLiteral(
               "Le pagine dalla n.%1 alla n.%2 del primo capitolo dell'ebook %3 non sono ancora "
               "sul sito %4: riprovare più tardi o scegliere un titolo diverso.")
        .arg(NumberText(missing.firstPage()), NumberText(missing.lastPage()), book, site);
}
