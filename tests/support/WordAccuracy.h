#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

// How well a text read from a page matches the page's own text, words in
// order: 1 − (words put in, left out or changed) / words of the page's text.
namespace WordAccuracy {

inline QStringList words(const QString& text) {
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    return text.split(kSpace, Qt::SkipEmptyParts);
}

// The word edit distance between two texts.
inline qsizetype wordDistance(const QStringList& read, const QStringList& own) {
    std::vector<qsizetype> row(static_cast<std::size_t>(own.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = static_cast<qsizetype>(j);
    }
    for (const QString& word : read) {
        qsizetype diagonal = row[0];
        ++row[0];
        for (std::size_t j = 1; j < row.size(); ++j) {
            const qsizetype above = row[j];
            const qsizetype changed =
                diagonal + (word == own[static_cast<qsizetype>(j) - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, changed});
            diagonal = above;
        }
    }
    return row.back();
}

inline double of(const QString& read, const QString& own) {
    const QStringList ownWords = words(own);
    if (ownWords.isEmpty()) {
        return words(read).isEmpty() ? 1.0 : 0.0;
    }
    const auto distance = wordDistance(words(read), ownWords);
    return 1.0 - static_cast<double>(distance) / static_cast<double>(ownWords.size());
}

}  // namespace WordAccuracy
