#include "display/PageWorker.h"

#include <QCoreApplication>
#include <QEvent>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace {

// How much nicer the worker's threads are than the interface thread.
constexpr int kBackgroundNice = 5;
constexpr int kNicest = 19;

const QEvent::Type kDone = static_cast<QEvent::Type>(QEvent::registerEventType());

using Result = std::variant<DecodedBand, ScaledPage>;

class DoneEvent : public QEvent {
public:
    explicit DoneEvent(Result done) : QEvent(kDone), result(std::move(done)) {}
    Result result;
};

struct Run {
    Result operator()(const BandRequest& band) const {
        return DecodedBand{band.region, band.box, PagePicture::decode(band.region, band.box)};
    }
    Result operator()(const ScaleRequest& page) const { return ScaledPage::decode(page); }
};

// Has the calling thread run below the interface thread's priority. Qt's
// thread priorities leave ordinary threads as they are on Linux, where each
// thread has a nice value of its own, at first its creator's.
void yieldToTheInterface() {
#ifdef Q_OS_LINUX
    static thread_local const bool lowered = [] {
        const auto thread = static_cast<id_t>(gettid());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, thread);
        return errno == 0 &&
               setpriority(PRIO_PROCESS, thread, std::min(nice + kBackgroundNice, kNicest)) == 0;
    }();
    Q_UNUSED(lowered);
#endif
}

}  // namespace

PageWorker::PageWorker(QObject* parent) : QObject(parent) {
    // A thread started anew for every page turn after a pause costs more than
    // an idle one kept.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    pool_.setThreadPriority(QThread::LowPriority);
}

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
    waiting_.removeIf([this](const Job& job) { return running_ == job; });
    startNext();
}

bool PageWorker::event(QEvent* event) {
    if (event->type() != kDone) {
        return QObject::event(event);
    }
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
    pool_.start([this, job = *running_] {
        yieldToTheInterface();
        QCoreApplication::postEvent(this, new DoneEvent(std::visit(Run{}, job)));
    });
}
