#include "net/RequestOptions.h"

#include "net/EnvironmentProxy.h"
#include "net/HttpClient.h"
#include "net/TransferFailure.h"

#include <QUrl>

namespace {

// What libcurl reads from the socket at once: a page arrives in a few reads.
constexpr long kReceiveBufferBytes = 100 * 1024;
constexpr const char* kSchemes = "http,https";

// The bundle the environment adds to the system's authorities, as the curl
// command reads it.
QByteArray extraAuthorities() {
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const QByteArray path = qgetenv(name);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

void setCertificates(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    const QByteArray bundle = extraAuthorities();
    if (bundle.isEmpty()) {
        return;
    }
    // The bundle takes the place of libcurl's own; the system's store stays
    // through its folder of authorities.
    const char* systemFolder = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAPATH, &systemFolder);
    if (systemFolder) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, systemFolder);
    }
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.constData());
    curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, bundle.constData());
}

// The hosts reached without a proxy: all for a loopback address, else the
// environment's no_proxy plus the loopback networks, where a redirect may lead.
QByteArray neverProxied(const QUrl& url) {
    if (isLoopbackHost(url.host())) {
        return "*";
    }
    const QByteArray list =
        qEnvironmentVariableIsSet("no_proxy") ? qgetenv("no_proxy") : qgetenv("NO_PROXY");
    if (list.trimmed() == "*") {
        return list;
    }
    return list + ",127.0.0.0/8,::1";
}

}  // namespace

void setRequestOptions(CURL* easy, const QUrl& url, int timeoutMs) {
    // libcurl keeps its own copies of the strings it is given.
    curl_easy_setopt(easy, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kSchemes);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kSchemes);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, TransferFailure::kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    setCertificates(easy);
    // libcurl picks the environment's proxy for each hop itself, as the curl
    // command does; the machine is never reached through one.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, neverProxied(url).constData());
    // Giving up or unloading during a name lookup must not wait for
    // libcurl's resolver thread to come back.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(HttpClient::kMaxBodyBytes));
}
