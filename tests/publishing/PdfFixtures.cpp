/*
 * Makes PDF files for tests in two ways. Ordinary pages are painted with Qt onto a writer that one
 * helper sets up, and ending the painter tells whether it worked. The encrypted PDF is put
 * together byte by byte instead: the password entries are worked out first, then the objects,
 * their offset table and the trailer are appended in that order.
 */
#include "PdfFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <memory>

namespace PdfFixtures {
namespace {

std::unique_ptr<QPdfWriter> pdfWriter(const QString& path, const QPageSize& size,
                                      QPageLayout::Orientation orientation) {
    auto writer = std::make_unique<QPdfWriter>(path);
    writer->setResolution(150);
    writer->setPageLayout(QPageLayout(size, orientation, QMarginsF()));
    writer->setCreator(QStringLiteral("Paginora tests"));
    return writer;
}

void drawTextPage(QPainter& painter, const QRect& page, int number) {
    QFont title(QStringLiteral("DejaVu Serif"));
    // Sizes follow the page height, so the layout scales with the page: 1754 dots give a title of
    // 219, body text of 29 and 24 lines from 438 down to 1427.
    title.setPixelSize(page.height() / 8);
    painter.setFont(title);
    painter.drawText(page, Qt::AlignHCenter | Qt::AlignTop, QString::number(number));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(page.height() / 60);
    painter.setFont(body);
    const int lineHeight = page.height() / 40;
    for (int line = 0; line < 24; ++line) {
        painter.drawText(page.width() / 10, page.height() / 4 + line * lineHeight,
                         QStringLiteral("Pagina %1, riga %2: il vento sul mare di Trieste.")
                             .arg(number)
                             .arg(line + 1));
    }
}

// The 32 bytes every password is padded with.
const QByteArray kPadding =
    QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

QByteArray padded(const QByteArray& password) {
    // A longer password is cut to 32 bytes, an empty one becomes the padding itself, and "capo" is
    // followed by the first 28 bytes of it.
    return (password + kPadding).left(32);
}

// The key must not be empty, since its size is a divisor below; the callers pass 5 bytes.
QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    std::array<quint8, 256> s{};
    for (int i = 0; i < 256; ++i) {
        s[static_cast<std::size_t>(i)] = static_cast<quint8>(i);
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<quint8>(key[static_cast<qsizetype>(i) % key.size()])) % 256;
        std::swap(s[i], s[j]);
    }
    QByteArray out = data;
    std::size_t a = 0;
    std::size_t b = 0;
    for (char& byte : out) {
        a = (a + 1) % 256;
        b = (b + s[a]) % 256;
        std::swap(s[a], s[b]);
        byte = static_cast<char>(static_cast<quint8>(byte) ^ s[(s[a] + s[b]) % 256]);
    }
    return out;
}

QByteArray md5(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

}  // namespace

bool writeTextPdf(const QString& path, int pages, const QPageSize& size,
                  QPageLayout::Orientation orientation) {
    const auto writer = pdfWriter(path, size, orientation);
    QPainter painter(writer.get());
    const QRect page(0, 0, writer->width(), writer->height());
    for (int n = 1; n <= pages; ++n) {
        // The writer starts on its first page, so a break here would leave a blank page in front.
        if (n > 1) {
            writer->newPage();
        }
        drawTextPage(painter, page, n);
    }
    return painter.end();
}

bool writeBlackPagePdf(const QString& path, const QPageSize& size,
                       QPageLayout::Orientation orientation) {
    const auto writer = pdfWriter(path, size, orientation);
    QPainter painter(writer.get());
    painter.fillRect(QRect(0, 0, writer->width(), writer->height()), Qt::black);
    return painter.end();
}

QByteArray encryptedPdf(const QByteArray& userPassword, const QByteArray& ownerPassword) {
    const QByteArray id = md5("Paginora encrypted fixture");
    const QByteArray permissions = QByteArray::fromHex("FCFFFFFF");  // -4, low byte first
    const QByteArray owner =
        rc4(md5(padded(ownerPassword.isEmpty() ? userPassword : ownerPassword)).left(5),
            padded(userPassword));
    // The key takes in the owner entry, so that entry must be made first, and the same id must go
    // into the trailer or a reader derives another key.
    const QByteArray key = md5(padded(userPassword) + owner + permissions + id).left(5);
    const QByteArray user = rc4(key, kPadding);

    // Position i becomes object i + 1, which the references between objects and in the trailer
    // rely on. Objects 1 to 3 hold no strings or streams, so nothing in them needs encrypting.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() +
            "> /P -4 >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended: the first is 9, the length of the
        // header line.
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xrefOffset = pdf.size();
    pdf += xref;
    pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + id.toHex() + "> <" +
           id.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return pdf;
}

}  // namespace PdfFixtures
