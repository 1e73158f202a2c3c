/*
 * Draws the pages of the chosen rows on several threads and writes them into a temporary folder
 * that takes the target's place at the end. usePdf must come before write, since the workers look
 * up the PDF of each row while they run. write checks the target and makes the temporary folder;
 * writeInto adds the fixed pages and subfolders, then hands one job per page to QtConcurrent. The
 * workers share an ExportRun, which counts files, reports progress and keeps the first error;
 * commit is reached only if none was recorded and nobody cancelled.
 */
#include "SiteExport.h"

#include "pages/SiteLayout.h"

#include "PageRenderer.h"
#include "TemporaryExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

// One page to draw. An opening page is written to two files from the same bytes, so there can be
// fewer jobs than files.
struct SiteExport::Job {
    int row = 0;
    int page = 0;
};

namespace {

// An error that shows only at close (a quota, a network file system) is a
// failed write too.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // write may leave the bytes in QFile's own buffer, so flush is needed to bring out an error
    // such as a full disk here.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        return false;
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

// A web server usually runs as another user: the site's folder is made
// readable to all, as a folder made with mkdir would be (a temporary folder
// starts as its owner's alone).
bool makeReadableToAll(const QString& folder) {
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
}

// Shared by the workers of one export.
class ExportRun {
public:
    ExportRun(int total, const SiteExport::Progress& progress, const std::atomic<bool>* cancel)
        : total_(total), progress_(progress), cancel_(cancel) {}

    // Read without the mutex, which works because both flags are atomic. The cancel pointer may be
    // null.
    bool goesOn() const { return !failed_ && !(cancel_ && *cancel_); }
    bool cancelled() const { return cancel_ && *cancel_; }

    bool write(const QString& path, const QByteArray& bytes) {
        if (!writeFile(path, bytes)) {
            fail(QStringLiteral("cannot write %1").arg(path));
            return false;
        }
        // The file is written before the lock is taken, so workers write in parallel. Counting and
        // reporting share one lock, so the callback sees 1, 2, 3 in order; a slow callback holds
        // up the other workers.
        QMutexLocker lock(&mutex_);
        ++done_;
        if (progress_) {
            progress_(done_, total_);
        }
        return true;
    }

    void fail(const QString& why) {
        QMutexLocker lock(&mutex_);
        // Several workers can fail before they notice each other; the first reason is kept and
        // later ones are dropped.
        if (!failed_) {
            error_ = why;
        }
        failed_ = true;
    }

    QString error() const {
        QMutexLocker lock(&mutex_);
        return error_;
    }

private:
    const int total_;
    // Held by reference, so the caller's function must outlive the run.
    const SiteExport::Progress& progress_;
    const std::atomic<bool>* cancel_;
    std::atomic<bool> failed_ = false;
    mutable QMutex mutex_;
    int done_ = 0;
    QString error_;
};

}  // namespace

SiteExport::SiteExport(const QList<int>& rows, const QList<BookEntry>& books)
    : rows_(rows), books_(books) {}

SiteExport::~SiteExport() = default;

bool SiteExport::usePdf(int row, const QString& path, QString* error) {
    if (!rows_.contains(row)) {
        *error = QStringLiteral("row %1 is not among the rows exported").arg(row);
        return false;
    }
    std::unique_ptr<PdfBook> pdf = PdfBook::open(path, error);
    if (!pdf) {
        return false;
    }
    const BookEntry& entry = book(row);
    // Pages count from 0, so a PageCount of 120 needs 121 PDF pages. A longer PDF is accepted.
    const int needed = entry.PageCount + 1;
    if (pdf->pageCount() < needed) {
        *error = QStringLiteral("row %1 (%2) needs %3 pages (0 to %4), but %5 has %6")
                     .arg(row)
                     .arg(entry.Title)
                     .arg(needed)
                     .arg(entry.PageCount)
                     .arg(path)
                     .arg(pdf->pageCount());
        return false;
    }
    // A second PDF for the same row replaces the first.
    pdfs_.insert(row, std::move(pdf));
    return true;
}

const BookEntry& SiteExport::book(int row) const {
    return books_[row - 1];
}

QList<SiteExport::Job> SiteExport::jobs() const {
    QList<Job> jobs;
    for (const int row : rows_) {
        for (int page = 0; page <= book(row).PageCount; ++page) {
            jobs.append(Job{row, page});
        }
    }
    return jobs;
}

int SiteExport::pageFileCount() const {
    int count = 0;
    for (const int row : rows_) {
        // A PageCount of 100 with 5 OpeningPages gives 101 + 6 = 107 files. The sum matches what
        // writeInto writes as long as OpeningPages does not exceed PageCount; otherwise progress
        // would end short of the total.
        count += book(row).PageCount + 1 + book(row).OpeningPages + 1;
    }
    return count;
}

bool SiteExport::checkTarget(const QString& folder, QString* error) const {
    const QFileInfo target(folder);
    // Hidden and system entries count as content, so a folder that merely looks empty is refused.
    if (target.exists() &&
        (!target.isDir() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                  QDir::Hidden | QDir::System))) {
        *error = QStringLiteral("%1 already exists; export into a new or empty folder").arg(folder);
        return false;
    }
    if (!QFileInfo(target.absolutePath()).isDir()) {
        *error = QStringLiteral("the folder %1 does not exist").arg(target.absolutePath());
        return false;
    }
    return true;
}

bool SiteExport::write(const QString& folder, const Progress& progress,
                       const std::atomic<bool>* cancel, QString* error) {
    // Cleaning drops a trailing slash. With "/a/out/" the parent would otherwise come out as
    // "/a/out" itself, and checkTarget would demand that the new folder already exist.
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!checkTarget(target, error)) {
        return false;
    }
    // Notes about leftovers go to stderr and do not stop the export.
    for (const QString& note : TemporaryExport::sweepLeftovers(target)) {
        std::fprintf(stderr, "paginora-site: %s\n", qPrintable(note));
    }
    TemporaryExport temporary(target);
    if (!temporary.isValid() || !makeReadableToAll(temporary.path())) {
        *error = QStringLiteral("cannot make a folder beside %1").arg(target);
        return false;
    }
    if (!writeInto(temporary.path(), progress, cancel, error)) {
        return false;
    }
    // An empty folder in the way is replaced, in the same step.
    return temporary.commit(error);
}

bool SiteExport::writeInto(const QString& temporary, const Progress& progress,
                           const std::atomic<bool>* cancel, QString* error) {
    const QDir root(temporary);
    // The folders are made before any worker starts, so the workers need only open files. The home
    // page and the shop page are not part of the progress count.
    bool ready =
        writeFile(root.filePath(QStringLiteral("index.html")),
                  SiteContents::homePageFor(rows_, books_)) &&
        writeFile(root.filePath(QLatin1String(SiteLayout::kShopPage)), SiteContents::shopPage()) &&
        root.mkpath(SiteLayout::openingPagesFolder());
    for (const int row : rows_) {
        ready = ready && root.mkpath(SiteLayout::bookPagesFolder(book(row).DefaultRemoteFolder));
    }
    if (!ready) {
        *error = QStringLiteral("cannot write into %1").arg(temporary);
        return false;
    }

    ExportRun run(pageFileCount(), progress, cancel);
    QList<Job> all = jobs();
    // blockingMap returns after the last job, so the lambda may refer to local variables. After a
    // failure or a cancel the remaining jobs still get called but return at once.
    QtConcurrent::blockingMap(all, [&](const Job& job) {
        if (!run.goesOn()) {
            return;
        }
        const BookEntry& entry = book(job.row);
        const auto pdf = pdfs_.value(job.row);
        const QByteArray bytes = pdf ? pdf->pageJpeg(job.page) : RenderPageJpeg(entry, job.page);
        if (bytes.isEmpty()) {
            run.fail(
                pdf ? QStringLiteral("%1: PDF page %2 cannot be drawn")
                          .arg(pdf->path())
                          .arg(job.page + 1)
                    : QStringLiteral("%1: page %2 cannot be drawn").arg(entry.Title).arg(job.page));
            return;
        }
        if (run.write(temporary + SiteContents::bookPagePath(entry, job.page), bytes) &&
            job.page <= entry.OpeningPages) {
            run.write(temporary + SiteContents::openingPagePath(entry, job.page), bytes);
        }
    });
    // Tested before the error, so a cancel wins over a failure, and one that arrives after the
    // last file still discards the export.
    if (run.cancelled()) {
        *error = QStringLiteral("interrupted");
        return false;
    }
    if (!run.error().isEmpty()) {
        *error = run.error();
        return false;
    }
    return true;
}
