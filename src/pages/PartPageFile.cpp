#include "pages/PartPageFile.h"

#include "platform/PageFolderLeftovers.h"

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
// network hands over is one write.
bool PartPageFile::open() {
    for (int tried = 0; tried < kNameTries; ++tried) {
        file_.setFileName(PageFolderLeftovers::temporaryName(pagePath_));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            return true;
        }
        if (!file_.exists()) {
            break;
        }
    }
    const QString why = file_.errorString();
    file_.setFileName(QString());
    return fail(why);
}

bool PartPageFile::replacePage() {
    file_.close();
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
    return true;
}

bool PartPageFile::fail(const QString& why) {
    if (error_.isEmpty()) {
        error_ = why;
    }
    return false;
}
