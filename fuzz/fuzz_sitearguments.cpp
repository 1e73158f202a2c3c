// paginora-site's command line on any bytes: arguments separated by NUL, as
// the system hands them over.
#include "SiteArguments.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Rows with pages as in the demo catalogue, with a gap.
const QList<int> kRowsWithPages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 29};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0')) {
        arguments << QString::fromUtf8(argument);
    }
    QString error;
    const std::optional<SiteArguments> parsed =
        SiteArguments::parse(arguments, kRowsWithPages, &error);
    if (!parsed) {
        if (error.isEmpty()) {
            std::abort();  // every refusal says why
        }
        return 0;
    }
    // An export names rows with pages, each once, and a PDF for a row once.
    const auto& rows = parsed->rows;
    const bool rowsOk = !parsed->exports() ||
                        (!rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [&](int row) {
                            return kRowsWithPages.contains(row) && rows.count(row) == 1;
                        }));
    const auto& pdfs = parsed->pdfs;
    const bool pdfsOk = std::all_of(pdfs.cbegin(), pdfs.cend(), [&](const auto& pdf) {
        return !pdf.path.isEmpty() &&
               std::count_if(pdfs.cbegin(), pdfs.cend(),
                             [&](const auto& other) { return other.row == pdf.row; }) == 1;
    });
    if (!rowsOk || !pdfsOk || parsed->port < 0 || parsed->port > 65535 || parsed->host.isEmpty()) {
        std::abort();
    }
    return 0;
}
