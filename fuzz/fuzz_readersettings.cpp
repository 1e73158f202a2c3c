// paginora.ini's night line on any bytes: the value set is the value read
// back, and setting it again changes nothing more.
#include "app/ReaderSettings.h"

#include <cstdint>
#include <cstdlib>

// Thousands of small texts a second: ASan's quarantine of freed blocks, at its
// default size, alone takes the run past its memory bound.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ReaderSettings::nightIn(text);
    for (const bool on : {false, true}) {
        const QByteArray rewritten = ReaderSettings::withNight(text, on);
        if (ReaderSettings::nightIn(rewritten) != on ||
            ReaderSettings::withNight(rewritten, on) != rewritten) {
            std::abort();
        }
    }
    return 0;
}
