#pragma once

#include <curl/curl.h>
#include <QString>
#include <QtGlobal>
#include <optional>

// Why a request brought no answer the program can use, and for which address.
struct TransferFailure {
    enum class Reason {
        // Nothing answers at the address: the network or the site is down.
        NoConnection,
        // The connection broke before the whole answer arrived.
        ConnectionLost,
        // The site's name does not resolve.
        UnknownName,
        // The proxy could not be reached or would not pass the request on.
        ProxyRefused,
        // The proxy asks for credentials (407).
        ProxyWantsCredentials,
        // The site's certificate is no longer (or not yet) valid.
        CertificateExpired,
        // The site's certificate was made out for another name.
        CertificateForOtherName,
        // The site's certificate comes from an authority this machine does not trust.
        CertificateUnknownAuthority,
        // The site's certificate or its secure connection is not valid otherwise.
        CertificateInvalid,
        // The site or a gateway before it answered with a server error (5xx).
        SiteInTrouble,
        // The site has nothing at the address (404, 410).
        NotOnSite,
        // The site refuses to give what is at the address (401, 403, 451).
        Refused,
        // The site asks to wait before asking again (429), for retryAfterSeconds.
        AskedToWait,
        // The site sent only a part of the page (206).
        PartOnly,
        // Any other status that is no page: a redirect not followed, a 304 to a
        // request that asked for no comparison, another client error.
        UnexpectedStatus,
        // A whole answer whose body is no picture: a web page, a login page.
        NotAPage,
        // A body in an encoding that cannot be decoded.
        UnreadableEncoding,
        // Less than the least rate arrived for as long as the timeout.
        TooSlow,
        // The body grew past what a page can be.
        TooMuch,
        // The site redirects in a loop or through more than kMaxRedirects hops.
        TooManyRedirects,
        // The address, or one a redirect leads to, is not a well-formed http or https one.
        UnusableAddress,
        // The body could not be kept where it was going.
        NotKept,
        // The user pressed Esc, or the request's window or the program went away.
        GivenUp,
    };

    Reason reason;
    // The address as the program asked for it.
    QString address;
    // The HTTP status of the answer that was refused, else 0.
    long status = 0;
    // libcurl's own words, for the log and for whoever debugs.
    QString detail;
    // What the answer said to wait (Retry-After), in seconds; 0 when it said nothing.
    qint64 retryAfterSeconds = 0;

    static constexpr long kMaxRedirects = 10;

    // The failure of a finished transfer on `easy`: `early` when the program
    // itself stopped it, else what libcurl's `result` and the answer's status
    // say. Nothing when the answer is one the program uses: a final status of
    // 2xx but 206 (its body is then looked at as it comes, see HttpClient).
    static std::optional<TransferFailure> of(CURL* easy, CURLcode result,
                                             std::optional<Reason> early, const QString& address,
                                             const char* curlError);

    // The reason to refuse the answer now arriving on `easy` for its status
    // alone (anything but 2xx, and 206), before any of its body is handed on.
    static std::optional<Reason> refusedStatus(CURL* easy);
    // The same for a status.
    static std::optional<Reason> refusedStatus(long status);

    // A short English description, for TransferError::what().
    QString describe() const;
};
