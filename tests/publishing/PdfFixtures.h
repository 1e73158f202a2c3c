#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

// PDFs for the tests and the benchmark, made here: nothing is taken from
// elsewhere. Needs a QGuiApplication (fonts).
namespace PdfFixtures {

// `pages` pages of `size`: each with its own number in large type, a running
// title and lines of text, so that no two pages look alike.
bool writeTextPdf(const QString& path, int pages, const QPageSize& size = QPageSize(QPageSize::A4),
                  QPageLayout::Orientation orientation = QPageLayout::Portrait);

// One page filled edge to edge with black: shows where a page lands.
bool writeBlackPagePdf(const QString& path, const QPageSize& size,
                       QPageLayout::Orientation orientation);

// A one-page PDF under the standard security handler (RC4, 40-bit key): with a
// user password it opens only with that password; with an empty one it opens
// freely but is still encrypted, its rights held by the owner password.
QByteArray encryptedPdf(const QByteArray& userPassword, const QByteArray& ownerPassword);

}  // namespace PdfFixtures
