#pragma once

#include "app/WholeFile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The reader's four bookmarks, shared by every book: bookmark n is the file
// "Segnalibro" + NumberText(n) in the page folder, named by its absolute path
// (the folder may be made again while the program runs), holding one page
// number as plain digits followed by CR LF. No file is left open.
namespace BookmarkFile {

QString fileName(qint16 index);

// The bookmark's file in the page folder.
QString filePath(qint16 index);

// Replaces the bookmark's file with `page`, whole (see WholeFile). A file that
// cannot be written (a read-only file or folder, a folder in its place, a full
// disk) stays as it was, and the result says why.
WholeFile::Written store(qint16 index, qint16 page);

// The first value of the bookmark's file, from its first bytes only; nothing
// when the file is missing, is no regular file (a FIFO, a device, a link) or
// its first value is not a number that fits in 16 bits.
std::optional<qint16> recall(qint16 index);

// The first value of a bookmark file's text: leading blanks skipped, ending at
// the first comma, line end or the end of the text, double quotes removed; a
// fraction rounds to the nearest whole number, a half to the even one.
std::optional<qint16> firstValue(const QByteArray& text);

// No more of a bookmark's file is read: a page number and its line end, with
// room for blanks and quotes a hand edit may add.
inline constexpr qint64 kReadBytes = 64;

// "Segnalibro n. 1 non memorizzato: " and the cause.
QString storeFailureText(qint16 index, WholeFile::Failure failure);

}  // namespace BookmarkFile
