/*
 * Opens a PDF through Poppler, refuses what cannot be served, and draws its pages as images of one
 * fixed size or as JPEGs with their text embedded. The document loaded for the checks becomes the
 * first idle one of a pool; each drawing borrows a document, renders from it and gives it back.
 * The mutex guards only the idle list, so pages can be rendered in parallel. Poppler's messages
 * are caught per thread while a load or a drawing lasts.
 */
#include "PdfBook.h"

#include "PageJpeg.h"
#include "PageRenderer.h"

#include "text/EmbeddedText.h"

#include <poppler-qt6.h>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace {

// Text drawn from a PDF stays crisp at this quality; the demo's own pages,
// drawn for the screen, are served at a lower one.
constexpr int kPdfJpegQuality = 90;
// A4 at this resolution is the site's page size.
constexpr double kA4Dpi = 150.0;

// Poppler reports problems through one process-wide function: once a PDF has
// been opened they no longer reach stderr, and those of a thread that is
// loading a document are kept here, for the message of a refusal.
thread_local QStringList* popplerMessages = nullptr;

// Runs on the thread in which Poppler meets the problem. With no PopplerMessages alive on that
// thread the message is dropped.
void collectPopplerMessage(const QString& message, const QVariant&) {
    if (popplerMessages) {
        popplerMessages->append(message);
    }
}

// While it lives, its list receives the messages of the current thread. The destructor resets the
// pointer to null, not to an earlier list, so two of these must not overlap on one thread. Copying
// is forbidden because the pointer refers to this very object.
struct PopplerMessages {
    QStringList messages;
    PopplerMessages() {
        // Set once, by whichever thread comes first: setting it is no atomic
        // operation, and exports open their PDFs from several threads.
        static const bool collecting = [] {
            Poppler::setDebugErrorFunction(collectPopplerMessage, QVariant());
            return true;
        }();
        Q_UNUSED(collecting);
        popplerMessages = &messages;
    }
    ~PopplerMessages() { popplerMessages = nullptr; }
    PopplerMessages(const PopplerMessages&) = delete;
    PopplerMessages& operator=(const PopplerMessages&) = delete;
};

std::unique_ptr<Poppler::Document> loadDocument(const QString& path) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (document) {
        // The hints belong to the document, so each one in the pool needs them for its pages to
        // look like the others'.
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    return document;
}

// Only chooses the wording of a refusal. The marker may stand anywhere in the first 1024 bytes, so
// a header with other bytes before it still counts.
bool startsLikeAPdf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF-");
}

QString refusal(const QString& path, const QString& why) {
    return QStringLiteral("%1: %2").arg(path, why);
}

}  // namespace

// `first` must not be null. The page count is read from it before the body moves it into the pool.
PdfBook::PdfBook(const QString& path, std::unique_ptr<Poppler::Document> first)
    : path_(path), pageCount_(first->numPages()) {
    idle_.push_back(std::move(first));
}

PdfBook::~PdfBook() = default;

std::unique_ptr<PdfBook> PdfBook::open(const QString& path, QString* error) {
    const QFileInfo file(path);
    if (!file.exists()) {
        *error = refusal(path, QStringLiteral("no such file"));
        return nullptr;
    }
    if (!file.isFile() || !file.isReadable()) {
        *error = refusal(path, QStringLiteral("cannot be read"));
        return nullptr;
    }
    // Must exist before the load, or the reason for a failure would be lost.
    PopplerMessages messages;
    std::unique_ptr<Poppler::Document> document = loadDocument(path);
    if (!document) {
        *error = refusal(path, startsLikeAPdf(path)
                                   ? QStringLiteral("the PDF is damaged (%1)")
                                         .arg(messages.messages.value(0, QStringLiteral("?")))
                                   : QStringLiteral("not a PDF"));
        return nullptr;
    }
    // A document may open without a password and still be encrypted, so both are checked.
    if (document->isLocked() || document->isEncrypted()) {
        *error = refusal(path, QStringLiteral("the PDF is encrypted; export from a copy "
                                              "without password or protection"));
        return nullptr;
    }
    if (document->numPages() < 1) {
        *error = refusal(path, QStringLiteral("the PDF is damaged (it has no pages)"));
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<PdfBook>(new PdfBook(path, std::move(document)));
}

// Never waits for a document: when none is idle it loads another, so the pool grows to the largest
// number in use at once. Null when the file can no longer be loaded.
std::unique_ptr<Poppler::Document> PdfBook::borrow() {
    {
        QMutexLocker lock(&mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<Poppler::Document> document = std::move(idle_.back());
            idle_.pop_back();
            return document;
        }
    }
    // The lock is already released here, so a slow load does not hold up other threads.
    PopplerMessages quiet;
    return loadDocument(path_);
}

void PdfBook::giveBack(std::unique_ptr<Poppler::Document> document) {
    QMutexLocker lock(&mutex_);
    idle_.push_back(std::move(document));
}

// US Letter, 612 × 792 points, would be 1355 pixels wide at full height, so the width decides:
// about 145.9 dpi, 1240 × 1605 pixels, 74 pixels from the top. An empty size gives an empty
// rectangle and 0 dpi.
PdfBook::Placement PdfBook::placement(const QSizeF& pagePoints) {
    if (pagePoints.isEmpty()) {
        return {};
    }
    const auto pixels = [&](double extent, double dpi) {
        return static_cast<int>(std::lround(extent * dpi / 72.0));
    };
    // A4 given as 595 × 842 points comes to 1239.6 × 1754.2 pixels, which rounds to the page size
    // exactly.
    if (pixels(pagePoints.width(), kA4Dpi) == kPageWidth &&
        pixels(pagePoints.height(), kA4Dpi) == kPageHeight) {
        return {QRect(0, 0, kPageWidth, kPageHeight), kA4Dpi};
    }
    // The height fills the page unless the width, at that scale, would not fit.
    double dpi = 72.0 * kPageHeight / pagePoints.height();
    if (pixels(pagePoints.width(), dpi) > kPageWidth) {
        dpi = 72.0 * kPageWidth / pagePoints.width();
    }
    const int width = std::min(kPageWidth, pixels(pagePoints.width(), dpi));
    const int height = std::min(kPageHeight, pixels(pagePoints.height(), dpi));
    return {QRect((kPageWidth - width) / 2, (kPageHeight - height) / 2, width, height), dpi};
}

QImage PdfBook::pageImage(int index) {
    return draw(index, nullptr);
}

QImage PdfBook::draw(int index, QString* text) {
    std::unique_ptr<Poppler::Document> document = borrow();
    if (!document) {
        return {};
    }
    QImage drawn;
    QRect place;
    {
        PopplerMessages quiet;
        if (const std::unique_ptr<Poppler::Page> page = document->page(index)) {
            const Placement where = placement(page->pageSizeF());
            place = where.rect;
            drawn = page->renderToImage(where.dpi, where.dpi, 0, 0, place.width(), place.height());
            if (text) {
                *text = page->text(QRectF());
            }
        }
    }
    // The Poppler page is destroyed by now; it must not outlive this thread's hold on the
    // document, which another thread may borrow at once. The document goes back even when the
    // drawing failed.
    giveBack(std::move(document));
    if (drawn.isNull()) {
        return {};
    }
    // A page that fills the whole area needs no second image.
    if (drawn.size() == QSize(kPageWidth, kPageHeight)) {
        return drawn;
    }
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is finished when it is
    // returned.
    QPainter(&image).drawImage(place.topLeft(), drawn);
    return image;
}

QByteArray PdfBook::pageJpeg(int index) {
    QString text;
    const QImage image = draw(index, &text);
    return image.isNull() ? QByteArray()
                          : EmbeddedText::withText(encodePageJpeg(image, kPdfJpegQuality), text);
}
