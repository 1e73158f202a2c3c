#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

// A publisher's book given as a PDF: PDF page n + 1 is book page n, drawn with
// Poppler to fill the site's page size (1240 × 1754: A4 at 150 dpi exactly;
// other page sizes are fitted inside, centred on white).
//
// Pages may be drawn from several threads at once: each thread borrows a
// Poppler document of its own from a small pool.
class PdfBook {
public:
    ~PdfBook();
    PdfBook(const PdfBook&) = delete;
    PdfBook& operator=(const PdfBook&) = delete;

    // Opens and checks the file: nothing, with *error saying why, when it is
    // missing, unreadable, not a PDF, damaged or encrypted.
    static std::unique_ptr<PdfBook> open(const QString& path, QString* error);

    const QString& path() const { return path_; }
    int pageCount() const { return pageCount_; }

    // Page `index` (from 0) at the site's page size; a null image when Poppler
    // cannot draw it.
    QImage pageImage(int index);
    // The same as the site's JPEG, carrying the page's text from the PDF's
    // text layer (EmbeddedText); empty when the page cannot be drawn.
    QByteArray pageJpeg(int index);

    // Where a page of `pagePoints` (in points) lands on the site's page, and at
    // what resolution it is drawn: an A4 page (to the pixel at 150 dpi) fills it
    // at exactly 150 dpi; any other is the largest rectangle of its shape that
    // fits, centred.
    struct Placement {
        QRect rect;
        double dpi = 0;
    };
    static Placement placement(const QSizeF& pagePoints);

private:
    PdfBook(const QString& path, std::unique_ptr<Poppler::Document> first);
    // The page drawn, and its text into `text` unless that is null.
    QImage draw(int index, QString* text);
    std::unique_ptr<Poppler::Document> borrow();
    void giveBack(std::unique_ptr<Poppler::Document> document);

    QString path_;
    int pageCount_ = 0;
    QMutex mutex_;
    std::vector<std::unique_ptr<Poppler::Document>> idle_;
};
