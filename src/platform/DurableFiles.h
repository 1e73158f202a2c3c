#pragma once

#include <QString>

class QFile;

// Having what was written reach the disk, so that it outlasts a crash of the
// system. Each call returns false, with *why saying why when it is given,
// when the system reports a failure.
namespace DurableFiles {

// The bytes written to an open file.
bool flushFile(QFile& file, QString* why = nullptr);

// The names in the folder at `path`: files made, renamed or removed there.
bool flushFolder(const QString& path, QString* why = nullptr);

// Everything written on the file system of the folder at `path`, at once: where
// flushing each of thousands of files costs a journal commit apiece, one
// flush of the whole costs one.
bool flushFileSystemOf(const QString& path, QString* why = nullptr);

}  // namespace DurableFiles
