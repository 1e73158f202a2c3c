// The resume file on any bytes: the places read are within their bounds, are
// written back as the same places, and are what the file read from the page
// folder gives.
#include "app/Installation.h"
#include "pages/ResumeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

// Thousands of small texts a second: ASan's quarantine of freed blocks, at its
// default size, alone takes the run past its memory bound.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir folder;
    return folder.isValid() && qputenv("PAGINORA_HOME", folder.path().toLocal8Bit()) &&
                   QDir::setCurrent(folder.path())
               ? 0
               : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QMap<QString, ResumePlace> places = ResumeFile::placesIn(text);
    if (places.size() > ResumeFile::kMaxBooks) {
        std::abort();
    }
    for (const ResumePlace& place : places) {
        if (place.page < 0 || place.band < 0 || place.band > ResumeFile::kMaxBand) {
            std::abort();
        }
    }
    if (ResumeFile::placesIn(ResumeFile::textOf(places)) != places) {
        std::abort();
    }

    QFile file(Installation::pageFolderFile(ResumeFile::fileName()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        std::abort();
    }
    file.close();
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        if (ResumeFile::recall(it.key()) != *it) {
            std::abort();
        }
    }
    return 0;
}
