#pragma once

#include "forms/BusyState.h"

#include <QTest>

// A click or a page change that downloads returns while its download is
// awaited; the handler goes on to its end once the download has ended.
namespace Downloads {

// Waits until no download is awaited: the handler that started one has gone
// on to its end (a message box it shows is answered by AnsweredMessageBoxes).
// False when one is still awaited after `timeoutMs`.
[[nodiscard]] inline bool settle(int timeoutMs = 60'000) {
    return QTest::qWaitFor([] { return !BusyState::instance().isBusy(); }, timeoutMs);
}

}  // namespace Downloads
