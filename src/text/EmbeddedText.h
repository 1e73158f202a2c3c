#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

// A page's text carried in its own JPEG file: comment segments (COM, marker
// FF FE) before the picture's data, each starting with kPrefix and holding the
// next piece of the text's UTF-8 bytes. A comment segment holds at most 65533
// bytes, so a long text takes several, read in file order; a text longer than
// kMaxTextBytes is cut there, at a character's start. Other comments (another
// writer's) are left alone.
namespace EmbeddedText {

// What marks a comment as a piece of the page's text, format version 1.
inline constexpr char kPrefix[] = "PAGINORA-TEXT 1\n";
// The longest text carried, in UTF-8 bytes: a page holds a few thousand.
inline constexpr qsizetype kMaxTextBytes = 256 * 1024;
// The most segments the reader looks at before the picture's data: more is
// no page file of ours or anyone's.
inline constexpr int kMaxSegments = 256;

// `jpeg` with `text` written into it, after its JFIF header when it has one;
// `jpeg` unchanged when it is no JPEG file (does not start with SOI).
QByteArray withText(const QByteArray& jpeg, const QString& text);

// The text carried by the JPEG file read from `file`, which is read from its
// start up to the picture's data and no further, one segment at a time, none
// longer than a segment can be. Nothing when the file carries no text of
// ours, breaks off before the picture's data, has more than kMaxSegments
// segments, a text longer than kMaxTextBytes or one that is not UTF-8.
std::optional<QString> read(QIODevice& file);
// The same for a file's bytes.
std::optional<QString> read(const QByteArray& bytes);
// The same for the file at `path`; nothing when it cannot be opened.
std::optional<QString> readFile(const QString& path);

}  // namespace EmbeddedText
