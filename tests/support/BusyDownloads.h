#pragma once

// Downloads awaited as a window's handler awaits them: the program busy
// meanwhile, Esc giving the download up.

#include "forms/BusyState.h"
#include "net/HttpClient.h"
#include "support/SiteTestSupport.h"

#include <QCoroTask>

namespace SiteTest {

template <typename T>
QCoro::Task<T> whileBusy(HttpClient& client, QCoro::Task<T> download) {
    const Busy busy(client.giveUpAction());
    co_return co_await std::move(download);
}

inline QByteArray fetchWhileBusy(HttpClient& client, const QString& address) {
    return awaitTask(whileBusy(client, client.OpenURL(address)));
}

}  // namespace SiteTest
