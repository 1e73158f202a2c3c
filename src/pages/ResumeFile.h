#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtGlobal>
#include <optional>

// Where the reader left each book: its page and band offset, kept in the file
// "Riprendi" of the page folder, one line per book:
//
//   <FileStem> TAB <page> TAB <band> CR LF
//
// The file is written whole or not at all and flushed before it replaces the
// old one, as the bookmarks are. It is read with bounds: a file longer than
// kMaxBytes, or not a regular file, holds no place; a line that is not of the
// form above is skipped.
struct ResumePlace {
    qint16 page = 0;
    int band = 0;
    bool operator==(const ResumePlace&) const = default;
};

namespace ResumeFile {

inline constexpr qsizetype kMaxBytes = 16 * 1024;
inline constexpr int kMaxBooks = 64;
inline constexpr qsizetype kMaxStemBytes = 200;
// The band offset a place may hold: a page's rows less the band's.
inline constexpr int kMaxBand = 1754 - 700;

QString fileName();

// The place kept for the book whose file stem is `stem`.
std::optional<ResumePlace> recall(const QString& stem);
// Keeps `place` for `stem`, the other books' places as they were. False when
// nothing could be written, or the stem or place cannot be kept.
bool keep(const QString& stem, ResumePlace place);

// The places a file's text holds, by stem; at most kMaxBooks, the first line
// of a stem counting.
QMap<QString, ResumePlace> placesIn(const QByteArray& text);
// The text of a file holding `places`.
QByteArray textOf(const QMap<QString, ResumePlace>& places);

}  // namespace ResumeFile
