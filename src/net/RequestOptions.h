#pragma once

#include <curl/curl.h>

class QUrl;

// Sets on `easy` all that a request for `url` asks of libcurl but its
// callbacks: http and https only, for the address and for every redirect,
// which is followed up to TransferFailure::kMaxRedirects hops; HTTP/2 where
// the site offers it; the certificate always verified, against the system's
// store plus the bundle that CURL_CA_BUNDLE or SSL_CERT_FILE names; the
// environment's proxy as libcurl takes it, but never for a loopback address;
// the connection timeout of `timeoutMs`, the body cap and the receive buffer.
void setRequestOptions(CURL* easy, const QUrl& url, int timeoutMs);
