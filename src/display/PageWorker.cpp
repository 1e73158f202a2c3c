#include "display/PageWorker.h"

#include <QtConcurrent/QtConcurrentRun>

PageWorker::PageWorker(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
    // A thread started anew for every page turn after a pause costs more than
    // an idle one kept.
    pool_.setExpiryTimeout(-1);
    connect(&watcher_, &QFutureWatcher<ScaledPage>::finished, this, &PageWorker::finished);
}

PageWorker::~PageWorker() {
    pool_.waitForDone();
}

void PageWorker::want(const QList<ScaleRequest>& requests) {
    waiting_.clear();
    for (const ScaleRequest& request : requests) {
        if (!running_ || !running_->sameTarget(request)) {
            waiting_.append(request);
        }
    }
    startNext();
}

void PageWorker::startNext() {
    if (running_ || waiting_.isEmpty()) {
        return;
    }
    running_ = waiting_.takeFirst();
    watcher_.setFuture(QtConcurrent::run(&pool_, &ScaledPage::decode, *running_));
}

void PageWorker::finished() {
    const ScaledPage page = watcher_.result();
    running_.reset();
    emit decoded(page);
    startNext();
}
