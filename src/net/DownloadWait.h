#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

// The wait of a synchronous download. For the time it lives the windows keep
// repainting under a busy cursor, and nothing else of the program runs:
//
// - mouse, wheel, key and touch input is dropped, not queued, and so is a close
//   (the close box); releases pass, so that a press made before still ends
//   without starting anything;
// - a held scroll-bar arrow or button stops repeating when the wait begins (the
//   user presses again to go on), and a button held down is let go without a
//   click;
// - drags are refused, the source told that nothing was taken;
// - the program's timers and queued calls are dropped, but for those of the
//   download itself (the objects under `download`); Qt's own objects (the
//   platform's display and windows, their update and frame timers) run on.
//   A timer that was dropped fires again at its next interval after the wait.
//
// Esc is the one key that is not dropped: it calls `giveUp`.
class DownloadWait : public QObject {
    Q_OBJECT

public:
    DownloadWait(QObject* download, std::function<void()> giveUp);
    ~DownloadWait() override;
    DownloadWait(const DownloadWait&) = delete;
    DownloadWait& operator=(const DownloadWait&) = delete;

    // The object that announces each wait, from inside it (the gate closed).
    static DownloadWait* announcer();

signals:
    void began();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DownloadWait() = default;
    bool belongsToTheDownload(const QObject* object) const;
    static void letGoOfHeldControls();

    QPointer<QObject> download_;
    std::function<void()> giveUp_;
};
