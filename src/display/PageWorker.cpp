/*
 * Runs the wanted decodes one after another on a pool thread and brings each result back through
 * the event loop of the object's own thread. want() refills the waiting list, startNext() moves
 * its head into running_ and hands a copy to the pool, and the pool thread posts a DoneEvent that
 * event() turns into a signal before the next job starts. The list and running_ have no lock, so
 * want() must be called on the object's thread.
 */
#include "display/PageWorker.h"

#include "display/NightPicture.h"
#include "display/SmoothScaling.h"

#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// How much nicer the worker's threads are than the interface thread.
constexpr int kBackgroundNice = 5;

const QEvent::Type kDone = static_cast<QEvent::Type>(QEvent::registerEventType());

using Result = std::variant<DecodedBand, ScaledPage>;

class DoneEvent : public QEvent {
public:
    explicit DoneEvent(Result done) : QEvent(kDone), result(std::move(done)) {}
    Result result;
};

struct Run {
    Result operator()(const BandRequest& band) const { return PageWorker::decode(band); }
    Result operator()(const ScaleRequest& page) const { return ScaledPage::decode(page); }
};

}  // namespace

DecodedBand PageWorker::decode(const BandRequest& band) {
    QImage picture = PagePicture::decode(band.region);
    QImage image = band.night ? NightPicture::scaled(std::move(picture), band.box)
                              : smoothlyScaled(picture, band.box);
    return DecodedBand{band.region, band.box, std::move(image), band.night};
}

PageWorker::PageWorker(QObject* parent) : QObject(parent) {
    // A thread started anew for every page turn after a pause costs more than
    // an idle one kept.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    pool_.setThreadPriority(QThread::LowPriority);
}

// A job posts its result to this object, so it must end before the object goes.
PageWorker::~PageWorker() {
    pool_.waitForDone();
}

void PageWorker::want(const std::optional<BandRequest>& band, const QList<ScaleRequest>& pages) {
    waiting_.clear();
    if (band) {
        waiting_.append(*band);
    }
    for (const ScaleRequest& page : pages) {
        waiting_.append(page);
    }
    // A job equal to the running one would only repeat its result. With nothing running, the empty
    // optional equals no job and the list stays whole.
    waiting_.removeIf([this](const Job& job) { return running_ == job; });
    startNext();
}

bool PageWorker::event(QEvent* event) {
    if (event->type() != kDone) {
        return QObject::event(event);
    }
    // Cleared before the signals: a slot that calls want() can then start a job at once, and the
    // startNext() below finds running_ set and does nothing.
    running_.reset();
    Result result = std::move(static_cast<DoneEvent*>(event)->result);
    if (const auto* band = std::get_if<DecodedBand>(&result)) {
        emit bandDecoded(*band);
    } else {
        emit pageDecoded(std::get<ScaledPage>(result));
    }
    startNext();
    return true;
}

void PageWorker::startNext() {
    if (running_ || waiting_.isEmpty()) {
        return;
    }
    running_ = waiting_.takeFirst();
    if (const auto* page = std::get_if<ScaleRequest>(&*running_)) {
        emit pageStarting(*page);
    }
    pool_.start([this, job = *running_] {
        ThreadPriority::lowerCallingThread(kBackgroundNice);
        QCoreApplication::postEvent(this, new DoneEvent(std::visit(Run{}, job)));
    });
}
