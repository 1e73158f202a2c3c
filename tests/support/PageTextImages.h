#pragma once

#include "support/PageImages.h"
#include "text/EmbeddedText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Page files that carry their own text, as the publisher's pages do: a test
// page picture with the text written into it as the publisher's tool writes it.
namespace PageTextImages {

// The text of a test page: `lines` lines in Italian, each naming its page and
// its line, with accents and apostrophes.
inline QString text(int page, int lines = 40) {
    QStringList all;
    for (int line = 1; line <= lines; ++line) {
        all << QStringLiteral("Pagina %1, riga %2: l'àncora è già là, perché sì.")
                   .arg(page)
                   .arg(line);
    }
    return all.join(QLatin1Char('\n'));
}

// Writes a page picture carrying `text`; false when it cannot.
inline bool write(const QString& path, const QString& text, int variant = 0) {
    if (!PageImages::write(path, PageImages::kPageSize, variant)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray withItsText = EmbeddedText::withText(file.readAll(), text);
    file.close();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(withItsText) == withItsText.size();
}

}  // namespace PageTextImages
