#pragma once

#include "display/ScaledPage.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <optional>

// Decodes and scales whole pages on a thread of its own, one at a time, in the
// order they are wanted. Only the latest list of wanted pages waits: a page no
// longer wanted is not started. A page being decoded ends and is reported.
class PageWorker : public QObject {
    Q_OBJECT

public:
    explicit PageWorker(QObject* parent = nullptr);
    // Waits for the page being decoded, if any.
    ~PageWorker() override;

    // Replaces the waiting pages with `requests`, first first; one that is
    // being decoded already is not started again.
    void want(const QList<ScaleRequest>& requests);
    bool isIdle() const { return !running_; }

signals:
    void decoded(const ScaledPage& page);

private:
    void startNext();
    void finished();

    QThreadPool pool_;
    QFutureWatcher<ScaledPage> watcher_;
    QList<ScaleRequest> waiting_;
    std::optional<ScaleRequest> running_;
};
