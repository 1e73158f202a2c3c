#pragma once

#include "display/PagePicture.h"
#include "display/ScaledPage.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <optional>
#include <variant>

// A band of a page to decode, smoothly scaled to a box of `box` device pixels.
struct BandRequest {
    PageRegion region;
    QSize box;
    bool night = false;  // the band's lightness inverted (NightPicture)

    friend bool operator==(const BandRequest&, const BandRequest&) = default;
};

struct DecodedBand {
    PageRegion region;
    QSize box;
    QImage image;  // null when the region cannot be decoded
    bool night = false;
};

// The page display's one pipeline: decodes bands and whole pages on a thread
// pool of its own, one at a time, in the order they are wanted, so that Qt's
// global pool stays free for Qt's own painting and scaling. Only the latest
// list of wanted work waits: work no longer wanted is not started; work under
// way ends and is reported. Results come as queued signals, and nothing of
// them is kept here once reported. The
// thread runs below the interface thread's priority: woken for a decode on a
// machine of two processors, a thread of equal priority could take the
// interface thread's processor until the next scheduler tick, just as it has
// a picture to paint.
class PageWorker : public QObject {
    Q_OBJECT

public:
    explicit PageWorker(QObject* parent = nullptr);
    // Waits for the work under way, if any.
    ~PageWorker() override;

    // Replaces the waiting work with `band`, then `pages`, first first; work
    // under way already is not started again.
    void want(const std::optional<BandRequest>& band, const QList<ScaleRequest>& pages);
    // True when nothing is decoded in the background, nor waits to be.
    bool isIdle() const { return !running_; }
    // A band decoded, on the calling thread.
    static DecodedBand decode(const BandRequest& band);

signals:
    void bandDecoded(const DecodedBand& band);
    void pageDecoded(const ScaledPage& page);
    // A page is about to be decoded and scaled, emitted before its memory is
    // taken.
    void pageStarting(const ScaleRequest& page);

protected:
    bool event(QEvent* event) override;

private:
    using Job = std::variant<BandRequest, ScaleRequest>;

    void startNext();

    // Decodes on one thread of its own: threads that decode in turn would
    // each keep an arena of freed memory.
    QThreadPool pool_;
    QList<Job> waiting_;
    std::optional<Job> running_;
};
