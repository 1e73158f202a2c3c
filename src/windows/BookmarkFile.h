#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The reader's four bookmarks, shared by every book: bookmark n is the file
// "Segnalibro" + NumberText(n) in the working folder, holding one page number
// as plain digits followed by CR LF. Every failure is silent and no file is
// left open.
namespace BookmarkFile {

QString fileName(qint16 index);

// Replaces the bookmark's file with `page`. A file that cannot be written (a
// read-only file or folder, a folder in its place) stays as it was, and the
// result is false.
bool store(qint16 index, qint16 page);

// The first value of the bookmark's file; nothing when the file is missing or
// its first value is not a number that fits in 16 bits.
std::optional<qint16> recall(qint16 index);

// The first value of a bookmark file's text: leading blanks skipped, ending at
// the first comma, line end or the end of the text, double quotes removed; a
// fraction rounds to the nearest whole number, a half to the even one.
std::optional<qint16> firstValue(const QByteArray& text);

}  // namespace BookmarkFile
