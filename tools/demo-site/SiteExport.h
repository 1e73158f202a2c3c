#pragma once

#include "PdfBook.h"
#include "SiteContents.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The publisher's site as a folder of static files, for any web server: the
// home page, the shop page, and for each book exported its opening pages under
// scr/primi/ and all its pages under scr/<remote folder>/, named as the reader
// asks for them (the blank before the page number and accented letters kept,
// in UTF-8). The files hold exactly the bytes the demo site serves, except for
// the books whose pages come from a PDF.
//
// The folder is written beside its final place under a hidden temporary name
// and renamed into place when complete, everything flushed to disk first: a
// failed or interrupted export leaves nothing behind, the final folder is never
// seen half written, and once in place it survives a power cut. What a killed
// export left is dealt with by the next one (see TemporaryExport).
class SiteExport {
public:
    // Pages done so far and in all (one page file each).
    using Progress = std::function<void(int done, int total)>;

    // The books of these rows of `books` (each one with pages); the tool
    // exports the built-in catalogue.
    explicit SiteExport(const QList<int>& rows,
                        const QList<BookEntry>& books = SiteContents::builtInBooks());
    ~SiteExport();

    // Takes the pages of `row` from a PDF instead. False, with *error saying why,
    // when the row is not exported or the PDF cannot serve it: unreadable,
    // damaged, encrypted, or with fewer pages than the book.
    bool usePdf(int row, const QString& path, QString* error);

    // Page files the export writes.
    int pageFileCount() const;

    // Writes the site into `folder`, which must not exist or be an empty folder.
    // `progress` is called from the worker threads, one call at a time. Stops
    // early, leaving nothing, when `cancel` becomes true. False, with *error
    // saying why, when nothing was exported.
    bool write(const QString& folder, const Progress& progress, const std::atomic<bool>* cancel,
               QString* error);

private:
    struct Job;
    const BookEntry& book(int row) const;
    QList<Job> jobs() const;
    bool checkTarget(const QString& folder, QString* error) const;
    bool writeInto(const QString& temporary, const Progress& progress,
                   const std::atomic<bool>* cancel, QString* error);

    QList<int> rows_;
    QList<BookEntry> books_;
    QHash<int, std::shared_ptr<PdfBook>> pdfs_;
};
