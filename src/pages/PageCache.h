#pragma once

#include "net/TransferFailure.h"
#include "pages/BookPages.h"
#include "pages/ReaderPageState.h"

#include <QCoroTask>
#include <functional>
#include <stdexcept>

class HttpClient;

// A page file that could not be written or deleted.
class PageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Some opening pages are not on the site (404, 410) while others are: a book
// whose upload is not complete yet. The first and the last page missing, and
// the failure of the first.
class OpeningPagesMissing : public std::runtime_error {
public:
    OpeningPagesMissing(int firstPage, int lastPage, TransferFailure failure);

    int firstPage() const { return firstPage_; }
    int lastPage() const { return lastPage_; }
    const TransferFailure& failure() const { return failure_; }

private:
    int firstPage_;
    int lastPage_;
    TransferFailure failure_;
};

// The page cache: one file per page in the page folder, as `pages` names them.
// Only a page is stored as a page: an answer that is no page (HttpClient says
// which) fails the download, and nothing of it is written under a page's name.
// The downloads are awaited: each request ends before the next begins.
//
// A page file is written whole or not at all: the body goes to a temporary
// file in the page folder that then takes the page's name, so a failed write
// never leaves half a page and a shorter body leaves no tail of an older copy.
// An empty body writes nothing: it never replaces an existing copy. Page files
// get the permissions the user's umask leaves, as every file the program writes.
// The folder is a cache: nothing is flushed to the disk. A power cut may lose
// pages or leave them short; the opening batch then no longer counts as
// cached and is downloaded again.

// True when every opening page 0 to OpeningPages is in the folder and is a
// whole picture (a JPEG by its start, ending with its end marker after a
// little padding at most), and the last one is not the one
// DeleteOpeningPages had to leave behind.
bool OpeningPagesCached(const BookPages& pages);

// Downloads the opening pages 0 to OpeningPages in order, one request each,
// stores each one and calls `progress` with its number. A page already whole
// in the folder (kept from an earlier batch that failed) is taken as it is,
// without a request. Returns true when the book is available: some page
// differs in length from page 0. An empty body counts as length 0, so a site
// that answers every address with one picture, or with nothing, reads as "not
// available"; so does one that answers every address "not found" (404, 410).
// When only some pages are not found, the batch goes on to the last page and
// then throws OpeningPagesMissing. Any other failed request (TransferError) or
// write (PageFileError) ends the batch at once and reaches the caller. Pages
// stored stay either way, whole: the next batch takes them as they are.
QCoro::Task<bool> FetchOpeningPages(HttpClient& Inet1, BookPages pages,
                                    std::function<void(int)> progress);

// Deletes the files of the opening pages 0 to OpeningPages, the last one first,
// so that the book no longer counts as cached. A file that is not there is
// already gone. One that cannot be deleted is passed over; when it is the last
// page it is emptied, or, when even that fails, that very file no longer
// counts as cached in this run. Throws PageFileError at the end when a file
// stayed.
void DeleteOpeningPages(const BookPages& pages);

// Downloads the whole-book page whose text is state.PageText into its page
// file, sets state.FetchedPagePath to that file and, when the file now holds
// something, state.PageFetched to 1. Never throws: on any failure it ends
// quietly, the cached copy and PageFetched as they were.
QCoro::Task<> FetchPage(HttpClient& Inet1, BookPages pages, ReaderPageState& state);
