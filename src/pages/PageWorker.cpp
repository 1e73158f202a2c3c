/*
 * Decodes pages one at a time on a background thread. want() replaces the waiting requests,
 * startNext() starts the first when nothing runs, and finished() announces the result and starts
 * the next.
 */
#include "pages/PageWorker.h"

#include <QtConcurrent/QtConcurrentRun>

PageWorker::PageWorker(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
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
    QtConcurrent::run(&pool_, &ScaledPage::decode, *running_)
        .then(this, [this](const ScaledPage& page) { finished(page); });
}

void PageWorker::finished(const ScaledPage& page) {
    // Cleared before the signal, so that a want() called from a slot can start work at once.
    running_.reset();
    emit decoded(page);
    startNext();
}
