#include "reader/ReaderSession.h"

#include "app/AppState.h"
#include "app/NumberText.h"
#include "pages/PageCache.h"
#include "pages/ResumeFile.h"
#include "reader/ReaderView.h"
#include "text/PageTexts.h"

#include <utility>

namespace {

// Whether the opening a step began in is still the one under way.
class OpeningWatch {
public:
    OpeningWatch(const ReaderSession& session, const quint64& openings)
        : session_(session), openings_(openings), opening_(openings) {}
    explicit operator bool() const { return session_.isOpen() && openings_ == opening_; }

private:
    const ReaderSession& session_;
    const quint64& openings_;
    quint64 opening_;
};

}  // namespace

ReaderSession::ReaderSession() = default;

ReaderSession::~ReaderSession() = default;

PageTexts& ReaderSession::pageTexts() {
    if (!texts_) {
        texts_ = std::make_unique<PageTexts>();
    }
    return *texts_;
}

void ReaderSession::askShownPageText() {
    if (!shown_.path.isEmpty()) {
        pageTexts().request(shown_.path);
    }
}

void ReaderSession::open(ReaderView& view, HttpClient& http, BookPages pages) {
    ++openings_;
    view_ = &view;
    http_ = &http;
    state_.PageText = QString();
    state_.CurrentPage = 0;
    pages_ = std::move(pages);
    const AppState& s = appState();
    band_ = QSize(s.ViewWidth, s.ViewHeight);
}

// Leaving the book keeps where the reader left it, for its R key.
void ReaderSession::close() {
    if (isOpen()) {
        ResumeFile::keep(appState().FileStem, {state_.CurrentPage, view_->bandBarValue()});
    }
    ++openings_;
    view_ = nullptr;
    http_ = nullptr;
}

void ReaderSession::showFirstPage() {
    view_->setPageBarMaximum(appState().PageCount);
    view_->setPageBarValue(0);
    changePage();
}

void ReaderSession::changePage() {
    pageChange_ = pageChangeSteps();
}

// Pages after the opening ones are downloaded at every visit; the change goes
// on once the download has ended, whatever its outcome.
QCoro::Task<> ReaderSession::pageChangeSteps() {
    state_.CurrentPage = static_cast<qint16>(view_->pageBarValue());
    state_.PageText = NumberText(state_.CurrentPage);
    if (state_.CurrentPage > pages_.openingPages()) {
        const OpeningWatch stillOpen(*this, openings_);
        {
            const auto hold = view_->holdForDownload();
            co_await FetchPage(*http_, pages_, state_);
        }
        if (!stillOpen) {
            co_return;
        }
    }
    view_->setBandBarValue(0);
    moveBand();
    decodeNeighbours();
}

// The cached files of the neighbouring pages are decoded in the background;
// nothing is downloaded ahead.
void ReaderSession::decodeNeighbours() {
    const int pageCount = appState().PageCount;
    QStringList neighbours;
    for (const int page : {state_.CurrentPage + 1, state_.CurrentPage - 1}) {
        if (page >= 0 && page <= pageCount) {
            neighbours << pages_.filePath(page);
        }
    }
    view_->decodeAhead(neighbours, band_);
}

void ReaderSession::moveBand() {
    if (state_.PageText.isEmpty()) {
        state_.PageText = QStringLiteral(" 0");
    }
    showPage();
    shown_ = {state_.PagePath,       state_.CurrentPage, appState().PageCount,
              view_->bandBarValue(), band_.height(),     kPageRows};
    // From here on a failure ends the step; what was done stays.
    view_->setTitle(title());
    view_->pageShown();
    // The band is cut from the picture showPage has just read.
    view_->showBand(QRect(QPoint(0, view_->bandBarValue()), band_));
}

QString ReaderSession::title() const {
    const AppState& s = appState();
    return s.BookTitle + QStringLiteral(" - romanzo di Morvani (pag.") + state_.PageText +
           QStringLiteral(" di ") + NumberText(s.PageCount) + QStringLiteral(")");
}

// ShowPage: puts the whole page into the box; the file FetchPage has just written is
// taken once by the name it wrote.
void ReaderSession::showPage() {
    state_.PagePath = pages_.filePath(state_.PageText);
    if (state_.PageFetched == 1) {
        state_.PagePath = state_.FetchedPagePath;
        state_.PageFetched = 0;
    }
    view_->clearPicture();
    view_->loadPicture(state_.PagePath);
}

// The page is changed twice: by setting the bar (when its value changes) and
// once more; each change ends before the next begins.
QCoro::Task<> ReaderSession::recallBookmark(qint16 index) {
    const std::optional<qint16> page = BookmarkFile::recall(index);
    // The page bar refuses a page the book does not have.
    if (!page || *page < view_->pageBarMinimum() || *page > view_->pageBarMaximum()) {
        co_return;
    }
    const OpeningWatch stillOpen(*this, openings_);
    view_->setPageBarValue(*page);
    co_await std::exchange(pageChange_, QCoro::Task<>());
    if (!stillOpen) {
        co_return;
    }
    changePage();
    co_await pageChange_;
}
