#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TextRecogniser;

// The thread that recognises one page's text at a time in its picture. It
// starts with the first page asked for and runs at the lowest priority; a
// page asked for replaces the one it works on, whose work stops and whose
// result is never delivered.
class PageTextWork {
public:
    // Called on the work's thread with each page's text, or nothing when there
    // is none (no such file, no picture), while that page is still the one
    // asked for.
    using Delivery = std::function<void(quint64 request, const QString& path,
                                        const std::optional<QString>& text)>;

    explicit PageTextWork(Delivery deliver);
    ~PageTextWork();
    PageTextWork(const PageTextWork&) = delete;
    PageTextWork& operator=(const PageTextWork&) = delete;

    // Asks for the text of the page at `path` under the number `request`,
    // larger than any before; the earlier request no longer counts.
    void want(quint64 request, const QString& path);
    // Drops whatever was asked for: no result is delivered until the next
    // request.
    void wantNothing();
    // True while `request` is the last one asked for.
    bool current(quint64 request) const { return wanted_.load() == request; }
    bool recogniserLoaded() const { return recogniserLoaded_.load(); }

private:
    struct Job {
        quint64 request = 0;
        QString path;
    };

    void run();
    std::optional<Job> nextJob();
    std::optional<QString> recognised(const Job& job);

    Delivery deliver_;
    std::atomic<quint64> wanted_{0};
    std::atomic<bool> recogniserLoaded_{false};
    std::mutex mutex_;
    std::condition_variable woken_;
    std::optional<Job> job_;
    bool stopping_ = false;
    // Used by the work's thread alone.
    std::unique_ptr<TextRecogniser> recogniser_;
    bool recogniserFailed_ = false;
    std::thread thread_;
};
