#pragma once

#include <QString>
#include <optional>

// The installation values: where the page folder is, and what `paginora.ini`
// there says about the publisher's site and the books' remote folders.
//
//   [site]
//   base=http://127.0.0.1:8642/
//   contact=...
//   timeout=60            ; seconds a request may take
//   [folders]
//   <book title>=<remote folder>
namespace Installation {

// "C:\Paginora\" on Windows; elsewhere $PAGINORA_HOME if set, else ~/Paginora;
// always an absolute path, ending in a separator.
QString pageFolderPath();

// Full path of a file in the page folder.
QString pageFolderFile(const QString& fileName);

// Creates the page folder when missing, makes it the working directory, removes
// the temporary files a killed run left there, puts a default `paginora.ini`
// there when it is missing, empty or unreadable and the tune when it is
// missing, and reads the settings. The folder's path is made absolute here, once.
// Returns false when the folder cannot be created, entered or written in;
// `problem` then says why, in the user's language.
bool preparePageFolder(QString* problem = nullptr);

// Reads `paginora.ini` in the page folder. The program reads it once, at
// start (preparePageFolder); the values below are the ones read then.
void readSettings();

QString siteBase();
QString contactAddress();
// The default for a timeout that is no positive number; at least a second,
// at most a day.
int requestTimeoutMs();

// The remote folder that `paginora.ini` holds for a book of the catalogue, the
// book's default one when the file or the key is missing, empty or
// unreadable; nothing for a title the catalogue does not have.
std::optional<QString> remoteFolderFor(const QString& title);

// The text of the default `paginora.ini`.
QByteArray defaultSettingsText();

// Path of an asset shipped with the program (logo, covers, icon, tune), or an
// empty string when it cannot be found.
QString assetPath(const QString& name);

inline constexpr const char* kSettingsFileName = "paginora.ini";
inline constexpr const char* kDefaultSiteBase = "http://127.0.0.1:8642/";
inline constexpr const char* kDefaultContact = "redazione@velmora.example";
inline constexpr int kDefaultTimeoutSeconds = 60;
inline constexpr int kShortestTimeoutSeconds = 1;
inline constexpr int kLongestTimeoutSeconds = 24 * 60 * 60;
// No settings are larger: a file that is, is not read.
inline constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

}  // namespace Installation
