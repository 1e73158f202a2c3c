#pragma once

#include <QString>

class QUrl;

// The proxy that the environment names for `url`, chosen as libcurl itself
// chooses it: <scheme>_proxy (the upper-case form too, but HTTP_PROXY), else
// all_proxy or ALL_PROXY; none when no_proxy (or NO_PROXY) names the host, a
// domain it lies in or a network its address lies in, or is "*". Never one for
// a loopback address. Empty when there is none.
QString environmentProxy(const QUrl& url);

// True for localhost and the loopback addresses.
bool isLoopbackHost(const QString& host);
