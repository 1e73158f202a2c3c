#pragma once

#include "pages/BookPages.h"
#include "pages/ReaderPageState.h"
#include "reader/BookmarkFile.h"

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class HttpClient;
class PageTexts;
class ReaderView;

// The page the reader shows: its file, its number and the band of it shown.
struct ShownPage {
    QString path;  // the page file shown
    int page = 0;
    int pageCount = 0;
    int bandTop = 0;  // the band, in page rows
    int bandHeight = 0;
    int pageRows = 0;
    bool operator==(const ShownPage&) const = default;
};

// The reader's page flow: the page state and the book the reader opened on,
// and the steps of the page change, the band move, the choice of the file to
// show, the title and the bookmarks. It works the window's controls through
// a ReaderView and downloads through the window's HttpClient.
//
// The page state survives a close, as the window's data survives unloading;
// open() resets what a load resets. A page change that awaits a download goes
// on afterwards only when the same opening is still under way.
//
// The page's text is the session's too: the texts of the pages shown, asked
// for only when something asks (an assistive technology, copy, read aloud).
class ReaderSession {
public:
    // Page pictures are this many pixel rows high; the band moves down to the
    // last of them.
    static constexpr int kPageRows = 1754;

    ReaderSession();
    ~ReaderSession();
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    // The band bar's largest value for a band `bandHeight` rows high.
    static int bandBarMaximum(int bandHeight) { return kPageRows - bandHeight; }

    // Form_Load's first steps: the page text emptied, page 0, the book that is
    // current now, the band size of the application state.
    void open(ReaderView& view, HttpClient& http, BookPages pages);
    // The reader leaves the book, its controls about to go: the page and band
    // shown are kept as the book's place to resume from.
    void close();
    bool isOpen() const { return view_ != nullptr; }

    // Form_Load's page bar over the book's pages, set to page 0, and the
    // page change to it.
    void showFirstPage();

    // The page change (VScroll2_Change), started; pageChange() is it.
    void changePage();
    // The band move and redisplay of the current page (VScroll_change).
    void moveBand();
    // Stores the page shown as bookmark `index`; what the store returns.
    auto storeBookmark(qint16 index) const {
        return BookmarkFile::store(index, state_.CurrentPage);
    }
    // Selects the page of bookmark `index`: by the page bar, then once more.
    QCoro::Task<> recallBookmark(qint16 index);

    // The page change under way, if one awaits its download; done otherwise.
    QCoro::Task<>& pageChange() { return pageChange_; }

    const ReaderPageState& pageState() const { return state_; }
    // The page and band the last band move showed.
    const ShownPage& shownPage() const { return shown_; }

    // The texts of the pages shown. Nothing is read or recognised until asked.
    PageTexts& pageTexts();
    // Asks for the text of the page shown: PageTexts::textReady brings it.
    void askShownPageText();

private:
    // The window title for the page shown.
    QString title() const;
    QCoro::Task<> pageChangeSteps();
    void showPage();
    void decodeNeighbours();

    ReaderPageState state_;
    ShownPage shown_;
    std::unique_ptr<PageTexts> texts_;
    BookPages pages_;
    QSize band_;
    ReaderView* view_ = nullptr;
    HttpClient* http_ = nullptr;
    // Counts the openings, so that a change awaiting a download knows whether
    // the window it belongs to is still the one open.
    quint64 openings_ = 0;
    QCoro::Task<> pageChange_;
};
