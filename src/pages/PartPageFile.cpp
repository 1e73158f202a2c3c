#include "pages/PartPageFile.h"

#include "platform/PageFolderLeftovers.h"
#include "platform/RegularFile.h"

#include <filesystem>
#include <system_error>

namespace {

// A name already taken (another reader's file, a leftover) is passed over.
constexpr int kNameTries = 16;

}  // namespace

PartPageFile::PartPageFile(QString pagePath) : pagePath_(std::move(pagePath)) {}

PartPageFile::~PartPageFile() {
    if (!replaced_ && !file_.fileName().isEmpty()) {
        file_.remove();
    }
}

bool PartPageFile::write(QByteArrayView piece) {
    if (!file_.isOpen() && !open()) {
        return false;
    }
    if (file_.write(piece.data(), piece.size()) != piece.size()) {
        return fail(file_.errorString());
    }
    return true;
}

// A plain new file: the system applies the user's umask to rw-rw-rw-, as it
// does for every file the program writes. Unbuffered, so that each piece the
// network hands over is one write. Claimed while it is written, so that
// another reader's start-up leaves it alone; one that another start-up took
// between its making and its claim is gone, and a new name is tried.
bool PartPageFile::open() {
    for (int tried = 0; tried < kNameTries; ++tried) {
        file_.setFileName(PageFolderLeftovers::temporaryName(pagePath_));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (RegularFile::claim(file_, file_.fileName())) {
                return true;
            }
            file_.close();
            continue;
        }
        if (!file_.exists()) {
            break;
        }
    }
    const QString why = file_.errorString();
    file_.setFileName(QString());
    return fail(why);
}

// Renamed while still open, so that the claim lasts until the file has the
// page's name; an error the close shows only then takes the page away again.
bool PartPageFile::replacePage() {
    if (file_.error() != QFileDevice::NoError) {
        return fail(file_.errorString());
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file_.fileName().toStdU16String()),
                            std::filesystem::path(pagePath_.toStdU16String()), error);
    if (error) {
        return fail(QString::fromStdString(error.message()));
    }
    replaced_ = true;
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
        QFile::remove(pagePath_);
        return fail(file_.errorString());
    }
    return true;
}

bool PartPageFile::fail(const QString& why) {
    if (error_.isEmpty()) {
        error_ = why;
    }
    return false;
}
