#include "net/EnvironmentProxy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace {

// An environment variable as libcurl reads it: set but empty is not unset.
std::optional<QString> variable(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

std::optional<QString> firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (std::optional<QString> value = variable(name)) {
            return value;
        }
    }
    return std::nullopt;
}

// A name entry matches the host itself and the hosts of its domain; leading
// and trailing dots do not count.
bool nameMatches(QString host, QString entry) {
    if (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    if (entry.endsWith(QLatin1Char('.'))) {
        entry.chop(1);
    }
    if (entry.startsWith(QLatin1Char('.'))) {
        entry.remove(0, 1);
    }
    return !entry.isEmpty() && (host.compare(entry, Qt::CaseInsensitive) == 0 ||
                                host.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive));
}

// An address entry matches the address, or with "/bits" its network.
bool addressMatches(const QHostAddress& host, const QString& entry) {
    const bool network = entry.contains(QLatin1Char('/'));
    const auto subnet = QHostAddress::parseSubnet(
        network ? entry
                : entry + QStringLiteral("/%1").arg(
                              host.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32));
    return subnet.second >= 0 && host.isInSubnet(subnet);
}

bool excluded(const QString& host) {
    const QString noProxy = firstSet({"no_proxy", "NO_PROXY"}).value_or(QString());
    if (noProxy.trimmed() == QLatin1String("*")) {
        return true;
    }
    const QHostAddress address(host);
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString& entry : noProxy.split(separators, Qt::SkipEmptyParts)) {
        if (address.isNull() ? nameMatches(host, entry) : addressMatches(address, entry)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isLoopbackHost(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

QString environmentProxy(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        isLoopbackHost(url.host()) || excluded(url.host())) {
        return {};
    }
    // Not HTTP_PROXY: a CGI program's environment sets that from a request header.
    const std::optional<QString> proxy =
        scheme == QLatin1String("http")
            ? firstSet({"http_proxy", "all_proxy", "ALL_PROXY"})
            : firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    return proxy.value_or(QString());
}
