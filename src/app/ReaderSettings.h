#pragma once

#include <QByteArray>

// The reader's own installation value, kept in `paginora.ini` beside the
// site's:
//
//   [reader]
//   night=true      ; the page shown with its lightness inverted
//
// Only that line is read or rewritten; the rest of the file stays as its
// author left it, comments included.
namespace ReaderSettings {

// The longest `paginora.ini` read or rewritten; a longer file counts as one
// without the key.
inline constexpr qsizetype kMaxFileBytes = 64 * 1024;

// Night mode as the page folder's `paginora.ini` says; off when the file or
// the key is missing, unreadable or not a regular file.
bool night();
// Writes the choice into `paginora.ini`, whole or not at all; false when it
// could not be written (the choice still holds for this run).
bool setNight(bool on);

// The value of [reader] night in an ini file's text.
bool nightIn(const QByteArray& text);
// The text with [reader] night set to `on`: the key's line replaced, or added
// to its section, or the section added at the end.
QByteArray withNight(const QByteArray& text, bool on);

}  // namespace ReaderSettings
