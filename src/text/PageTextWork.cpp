/*
 * Recognises page texts on one background thread with room for a single waiting job. want replaces
 * that job, starts the thread if needed and wakes it; run takes the job, recognises the page and
 * hands over the result. wanted_ holds the number of the request that counts, and the work
 * compares it between its stages and during recognition, so that outdated work stops early. mutex_
 * guards job_ and stopping_.
 */
#include "text/PageTextWork.h"

#include "display/PageFile.h"
#include "display/PagePicture.h"
#include "platform/ThreadPriority.h"
#include "text/TextRecogniser.h"

#include <QLoggingCategory>

namespace {

// Off unless QT_LOGGING_RULES switches it on: the reader is told nothing of it.
Q_LOGGING_CATEGORY(lcPageText, "paginora.text", QtCriticalMsg)

// As nice as a thread can be: recognition is background work.
constexpr int kLowestPriority = 19;

}  // namespace

PageTextWork::PageTextWork(Delivery deliver) : deliver_(std::move(deliver)) {}

PageTextWork::~PageTextWork() {
    {
        // Set under the lock, so the thread cannot find stopping_ false and then miss the wake-up
        // before it waits.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        job_.reset();
    }
    // Request numbers start at 1, so 0 makes the job in hand outdated and join need not wait for a
    // whole recognition.
    wanted_.store(0);
    woken_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PageTextWork::want(quint64 request, const QString& path) {
    {
        const std::lock_guard lock(mutex_);
        wanted_.store(request);
        job_ = Job{request, path};
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    woken_.notify_all();
}

void PageTextWork::wantNothing() {
    const std::lock_guard lock(mutex_);
    wanted_.store(0);
    job_.reset();
}

void PageTextWork::run() {
    ThreadPriority::lowerCallingThread(kLowestPriority);
    while (const std::optional<Job> job = nextJob()) {
        const std::optional<QString> text = recognised(*job);
        if (current(job->request)) {
            deliver_(job->request, job->path, text);
        }
    }
}

std::optional<PageTextWork::Job> PageTextWork::nextJob() {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [this] { return stopping_ || job_.has_value(); });
    if (stopping_) {
        return std::nullopt;
    }
    // The job is emptied as it is taken; left in place, it would be run again at once.
    return std::exchange(job_, std::nullopt);
}

std::optional<QString> PageTextWork::recognised(const Job& job) {
    const std::optional<PageFile> file = PageFile::read(job.path);
    if (!file || !current(job.request)) {
        return std::nullopt;
    }
    const QImage picture = PagePicture::decodeWhole(file->bytes);
    if (picture.isNull() || !current(job.request)) {
        return std::nullopt;
    }
    if (!recogniser_ && !recogniserFailed_) {
        recogniser_ = std::make_unique<TextRecogniser>();
        // Loading is tried once: a failure is remembered, and later pages give nothing without
        // another attempt.
        recogniserFailed_ = !recogniser_->load();
        recogniserLoaded_.store(!recogniserFailed_);
        if (recogniserFailed_) {
            qCWarning(lcPageText) << "No recogniser: pages without text of their own have none";
        }
    }
    if (recogniserFailed_) {
        return std::nullopt;
    }
    return recogniser_->recognise(picture, [this, &job] { return !current(job.request); });
}
