/*
 * Answers a request from the kept texts first, then from the page file's own text, and last by
 * recognition on the work's thread. Whichever way a text comes, it passes through a queued call to
 * take, so textReady is emitted from the event loop and not inside request.
 */
#include "text/PageTexts.h"

#include "text/EmbeddedText.h"
#include "text/PageTextWork.h"

#include <QMetaObject>

PageTexts::PageTexts(QObject* parent) : QObject(parent) {
    // Results cross to this object's thread as queued calls, which are
    // dropped with this object.
    work_ = std::make_unique<PageTextWork>([this](quint64 request, const QString& path,
                                                  const std::optional<QString>& text) {
        QMetaObject::invokeMethod(
            this, [this, request, path, text] { take(request, path, text); }, Qt::QueuedConnection);
    });
}

// The work's thread is stopped and joined before the members it delivers to go.
PageTexts::~PageTexts() {
    work_.reset();
}

void PageTexts::request(const QString& pagePath) {
    if (pagePath == pending_) {
        return;  // on its way: asked for again, it would start over
    }
    const quint64 request = ++lastRequest_;
    pending_ = pagePath;
    if (std::optional<QString> text = known(pagePath)) {
        // An earlier page may still be in recognition, and its result no longer counts.
        work_->wantNothing();
        QMetaObject::invokeMethod(
            this, [this, request, pagePath, text] { take(request, pagePath, text); },
            Qt::QueuedConnection);
        return;
    }
    work_->want(request, pagePath);
}

std::optional<QString> PageTexts::known(const QString& pagePath) const {
    if (std::optional<QString> text = kept(pagePath)) {
        return text;
    }
    return EmbeddedText::readFile(pagePath);
}

std::optional<QString> PageTexts::kept(const QString& pagePath) const {
    for (const Kept& kept : kept_) {
        if (kept.path == pagePath) {
            return kept.text;
        }
    }
    return std::nullopt;
}

bool PageTexts::recogniserLoaded() const {
    return work_->recogniserLoaded();
}

void PageTexts::take(quint64 request, const QString& pagePath, const std::optional<QString>& text) {
    // A result may already be queued when a newer request comes: with page A asked for as 1 and B
    // as 2, A's result arrives with 1 and is dropped.
    if (request != lastRequest_) {
        return;
    }
    // Cleared also when there is no text, so that the same page can be asked for again.
    pending_.clear();
    if (text) {
        keep(pagePath, *text);
        emit textReady(pagePath, *text);
    }
}

void PageTexts::keep(const QString& pagePath, const QString& text) {
    // Removing the old entry first keeps one per path. After pages 1 to 4 the list holds 4, 3, 2.
    kept_.removeIf([&pagePath](const Kept& kept) { return kept.path == pagePath; });
    kept_.prepend(Kept{pagePath, text});
    while (kept_.size() > kKept) {
        kept_.removeLast();
    }
}
