/*
 * Turns a finished libcurl transfer into a reason for failure, or into nothing when its status is
 * usable, and puts that reason into words. The reason is sought in a fixed order: the caller's
 * own, then libcurl's result, then the HTTP status. Details are read back from the easy handle, so
 * it must still hold the state of the transfer in question, neither reset nor reused. Two tables
 * settle the results that map straight to a reason; those that need a second look at the handle
 * are dealt with in code first.
 */
#include "net/TransferFailure.h"

#include "net/EnvironmentProxy.h"

#include <openssl/x509_vfy.h>
#include <QUrl>
#include <algorithm>
#include <array>
#include <utility>

namespace {

using Reason = TransferFailure::Reason;

// What libcurl's result says, where it says it alone.
constexpr std::array<std::pair<CURLcode, Reason>, 13> kByResult{{
    {CURLE_BAD_CONTENT_ENCODING, Reason::UnreadableEncoding},
    {CURLE_COULDNT_RESOLVE_HOST, Reason::UnknownName},
    {CURLE_COULDNT_RESOLVE_PROXY, Reason::ProxyRefused},
    {CURLE_OPERATION_TIMEDOUT, Reason::TooSlow},
    {CURLE_FILESIZE_EXCEEDED, Reason::TooMuch},
    {CURLE_TOO_MANY_REDIRECTS, Reason::TooManyRedirects},
    {CURLE_UNSUPPORTED_PROTOCOL, Reason::UnusableAddress},
    {CURLE_URL_MALFORMAT, Reason::UnusableAddress},
    {CURLE_WRITE_ERROR, Reason::NotKept},
    {CURLE_SSL_CONNECT_ERROR, Reason::CertificateInvalid},
    {CURLE_SSL_CERTPROBLEM, Reason::CertificateInvalid},
    {CURLE_SSL_CACERT_BADFILE, Reason::CertificateInvalid},
    {CURLE_SSL_ISSUER_ERROR, Reason::CertificateInvalid},
}};

// What the certificate check found wrong, by OpenSSL's verification result.
constexpr std::array<std::pair<long, Reason>, 9> kByVerifyResult{{
    {X509_V_ERR_CERT_HAS_EXPIRED, Reason::CertificateExpired},
    {X509_V_ERR_CERT_NOT_YET_VALID, Reason::CertificateExpired},
    {X509_V_ERR_HOSTNAME_MISMATCH, Reason::CertificateForOtherName},
    {X509_V_ERR_IP_ADDRESS_MISMATCH, Reason::CertificateForOtherName},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, Reason::CertificateUnknownAuthority},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, Reason::CertificateUnknownAuthority},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, Reason::CertificateUnknownAuthority},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, Reason::CertificateUnknownAuthority},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, Reason::CertificateUnknownAuthority},
}};

// A linear search that gives nothing for a key not listed, so each caller names its own fallback
// through value_or. `Key` is deduced from both arguments, which must therefore agree exactly in
// type.
template <typename Key, std::size_t N>
std::optional<Reason> lookUp(const std::array<std::pair<Key, Reason>, N>& table, Key key) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [key](const auto& entry) { return entry.first == key; });
    return found == table.end() ? std::nullopt : std::optional(found->second);
}

// Only for infos that libcurl documents as long, since it writes through the pointer as such. If
// the query fails, the result stays 0, which callers read as "no status".
long infoLong(CURL* easy, CURLINFO info) {
    long value = 0;
    curl_easy_getinfo(easy, info, &value);
    return value;
}

// A certificate that failed the check: the chain's fault if OpenSSL found
// one, else libcurl's own check of the name, which fails before libcurl
// records the chain's result (then still "unspecified").
Reason certificateFault(CURL* easy) {
    const long verified = infoLong(easy, CURLINFO_SSL_VERIFYRESULT);
    if (verified == X509_V_OK || verified == X509_V_ERR_UNSPECIFIED) {
        return Reason::CertificateForOtherName;
    }
    // A chain fault outside the table, such as a revoked certificate, still counts as a
    // certificate failure.
    return lookUp(kByVerifyResult, verified).value_or(Reason::CertificateInvalid);
}

// Whether the address the transfer stopped at goes through a proxy.
bool throughProxy(CURL* easy) {
    // The string belongs to the handle and is not freed here. It names the last hop, so after a
    // redirect the proxy is looked up for the host that failed, not for the one first asked.
    const char* last = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &last);
    return last && !environmentProxy(QUrl(QString::fromUtf8(last))).isEmpty();
}

Reason fromResult(CURL* easy, CURLcode result) {
    // A proxy that would not open the tunnel answers CONNECT with its status.
    const long connectStatus = infoLong(easy, CURLINFO_HTTP_CONNECTCODE);
    // Looked at before `result`, whose code for a refused tunnel is too general to name the proxy.
    // 407 must come before the range below, which includes it; 0 (no CONNECT answered) and 200
    // (tunnel open) pass both tests.
    if (connectStatus == 407) {
        return Reason::ProxyWantsCredentials;
    }
    if (connectStatus >= 300) {
        return Reason::ProxyRefused;
    }
    if (result == CURLE_PEER_FAILED_VERIFICATION) {
        return certificateFault(easy);
    }
    if (result == CURLE_COULDNT_CONNECT) {
        return throughProxy(easy) ? Reason::ProxyRefused : Reason::NoConnection;
    }
    // The rest (nothing came back, the connection reset or cut short, the
    // request sent a second time) is a connection lost on the way.
    return lookUp(kByResult, result).value_or(Reason::ConnectionLost);
}

}  // namespace

std::optional<TransferFailure> TransferFailure::of(CURL* easy, CURLcode result,
                                                   std::optional<Reason> early,
                                                   const QString& address, const char* curlError) {
    // A stop by the program wins over libcurl's result, which only echoes it: with `early` TooMuch
    // and CURLE_WRITE_ERROR from the callback, the table alone would say NotKept.
    std::optional<Reason> reason = early;
    if (!reason && result != CURLE_OK) {
        reason = fromResult(easy, result);
    }
    // The status decides only when the transfer itself went well: a whole 404 gives NotOnSite,
    // while a 404 cut off midway with `early` empty is ConnectionLost.
    if (!reason) {
        reason = refusedStatus(easy);
    }
    if (!reason) {
        return std::nullopt;
    }
    TransferFailure failure{*reason, address, 0, {}, 0};
    // The status where it is the reason.
    const long status = infoLong(easy, CURLINFO_RESPONSE_CODE);
    // `reason` is set by now, so the empty result for a usable status never equals it: NotAPage on
    // a 200 leaves the status 0.
    if (refusedStatus(status) == reason) {
        failure.status = status;
    }
    // libcurl keeps the proxy's answer to CONNECT apart from the site's status, so a 407 from
    // there is fetched separately.
    if (*reason == Reason::ProxyWantsCredentials && failure.status == 0) {
        failure.status = infoLong(easy, CURLINFO_HTTP_CONNECTCODE);
    }
    curl_off_t wait = 0;
    // libcurl gives 0 when the answer had no Retry-After. The value must be a curl_off_t, the type
    // this info is written as.
    if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
        failure.retryAfterSeconds = static_cast<qint64>(wait);
    }
    // libcurl's words for a transfer the program stopped would be its own.
    if (result != CURLE_OK && !early) {
        // The error buffer may be null or empty; the generic text for the code then stands in.
        failure.detail =
            QString::fromUtf8(curlError && *curlError ? curlError : curl_easy_strerror(result));
    }
    return failure;
}

std::optional<TransferFailure::Reason> TransferFailure::refusedStatus(CURL* easy) {
    return refusedStatus(infoLong(easy, CURLINFO_RESPONSE_CODE));
}

// 206 is kept out of the accepted range so that it reaches the switch.
std::optional<TransferFailure::Reason> TransferFailure::refusedStatus(long status) {
    // No answer at all is the transfer's own failure.
    if (status == 0 || (status >= 200 && status <= 299 && status != 206)) {
        return std::nullopt;
    }
    switch (status) {
        case 206:
            return Reason::PartOnly;
        case 401:
        case 403:
        case 451:
            return Reason::Refused;
        case 404:
        case 410:
            return Reason::NotOnSite;
        case 407:
            return Reason::ProxyWantsCredentials;
        case 429:
            return Reason::AskedToWait;
        default:
            // 503 gives SiteInTrouble; 304, 400 and 600 give UnexpectedStatus.
            return status >= 500 && status <= 599 ? Reason::SiteInTrouble
                                                  : Reason::UnexpectedStatus;
    }
}

namespace {

// Without a default case, a compiler can warn when a new Reason has no words here; the last return
// serves only values outside the enum. The words must stay Latin-1, as describe() reads them so.
const char* wordsFor(Reason reason) {
    switch (reason) {
        case Reason::NoConnection:
            return "no connection";
        case Reason::ConnectionLost:
            return "connection lost";
        case Reason::UnknownName:
            return "unknown name";
        case Reason::ProxyRefused:
            return "the proxy refused";
        case Reason::ProxyWantsCredentials:
            return "the proxy wants credentials";
        case Reason::CertificateExpired:
            return "certificate expired";
        case Reason::CertificateForOtherName:
            return "certificate for another name";
        case Reason::CertificateUnknownAuthority:
            return "certificate from an unknown authority";
        case Reason::CertificateInvalid:
            return "certificate not valid";
        case Reason::SiteInTrouble:
            return "server error";
        case Reason::NotOnSite:
            return "not on the site";
        case Reason::Refused:
            return "refused by the site";
        case Reason::AskedToWait:
            return "the site asks to wait";
        case Reason::PartOnly:
            return "only part of the page";
        case Reason::UnexpectedStatus:
            return "unexpected status";
        case Reason::NotAPage:
            return "not a page";
        case Reason::UnreadableEncoding:
            return "unreadable encoding";
        case Reason::TooSlow:
            return "too slow";
        case Reason::TooMuch:
            return "too much";
        case Reason::TooManyRedirects:
            return "too many redirects";
        case Reason::UnusableAddress:
            return "not an http or https address";
        case Reason::NotKept:
            return "body not kept";
        case Reason::GivenUp:
            return "given up";
    }
    return "unknown";
}

}  // namespace

QString TransferFailure::describe() const {
    // Both values go in with one arg() call: in a chain, an escape such as "%1F" in the address
    // could be taken for a placeholder. A 429 reads "ADDRESS: the site asks to wait (429) (retry
    // after 120 s)".
    QString text = QStringLiteral("%1: %2").arg(address, QLatin1String(wordsFor(reason)));
    if (status != 0) {
        text += QStringLiteral(" (%1)").arg(status);
    }
    if (retryAfterSeconds > 0) {
        text += QStringLiteral(" (retry after %1 s)").arg(retryAfterSeconds);
    }
    if (!detail.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(detail);
    }
    return text;
}
