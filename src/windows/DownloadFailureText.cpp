#include "windows/DownloadFailureText.h"

#include "app/Installation.h"
#include "net/TransferError.h"
#include "pages/PageCache.h"

#include <QDir>
#include <QUrl>
#include <array>

namespace {

using Reason = TransferFailure::Reason;

// By reason, in the order of their declaration: %1 is the site, %2 the status.
constexpr std::array<const char*, static_cast<std::size_t>(Reason::GivenUp) + 1> kTexts{
    "Impossibile collegarsi a %1: la rete o il sito non sono raggiungibili. "
    "Controllare la connessione e riprovare più tardi.",
    "La connessione con %1 si è interrotta prima che le pagine arrivassero per intero: "
    "riprovare più tardi.",
    "Il nome del sito %1 è sconosciuto: controllare la connessione alla rete e "
    "l'indirizzo del sito.",
    "Il proxy non ha inoltrato la richiesta per %1: controllare le impostazioni del proxy.",
    "Il proxy chiede un nome utente e una password per raggiungere %1: controllare le "
    "impostazioni del proxy.",
    "Il certificato di sicurezza di %1 è scaduto o non è ancora valido: controllare la data "
    "del computer o avvisare l'editore.",
    "Il certificato di sicurezza di %1 è intestato a un altro nome, quindi il collegamento "
    "non è sicuro: avvisare l'editore.",
    "Il certificato di sicurezza di %1 è firmato da un'autorità sconosciuta, quindi il "
    "collegamento non è sicuro: avvisare l'editore.",
    "Il collegamento sicuro con %1 non è riuscito perché il suo certificato non è valido: "
    "avvisare l'editore.",
    "Il sito %1 è in difficoltà (errore %2): riprovare più tardi.",
    "Il sito %1 risponde troppo lentamente: riprovare più tardi.",
    "Il sito %1 ha inviato più dati di quanti ne possa contenere una pagina: avvisare "
    "l'editore.",
    "Il sito %1 rimanda da un indirizzo all'altro senza mai arrivare alle pagine: avvisare "
    "l'editore.",
    "L'indirizzo %1 non è un indirizzo http o https valido: controllare l'indirizzo del sito.",
    "Impossibile conservare le pagine scaricate da %1: controllare la cartella delle pagine.",
    "Lo scaricamento delle pagine da %1 è stato interrotto.",
};

// The site an address belongs to, as the user wrote it in paginora.ini; the
// whole address when it has no site part or none that can be read (a port
// that runs on into the path): never nothing.
QString siteOf(const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()) {
        return address;
    }
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toDisplayString();
}

}  // namespace

QString downloadFailureText(const TransferError& error) {
    const TransferFailure& failure = error.failure();
    const QString text = QString::fromUtf8(kTexts[static_cast<std::size_t>(failure.reason)]);
    if (failure.reason == Reason::SiteInTrouble) {
        return text.arg(siteOf(failure.address), QString::number(failure.status));
    }
    return text.arg(siteOf(failure.address));
}

QString downloadFailureText(const PageFileError&) {
    return QStringLiteral(
               "Impossibile salvare le pagine nella cartella delle pagine %1: controllare che "
               "sia scrivibile e che il disco non sia pieno.")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(Installation::pageFolderPath())));
}
