/*
 * Turns the text of a fault into a SiteFault and decides which request paths that fault applies
 * to. parse reads the kind and amount from the part before the first comma, then lets parseOption
 * write each further part into the same fault. One part that is not understood refuses the whole
 * text, so a half-filled fault never gets out. matches works on the finished fault, testing the
 * prefix before the page range.
 */
#include "SiteFault.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <utility>

namespace {

// Names are compared exactly, in lower case. The array's size is written out, so it has to grow
// with a new entry.
constexpr std::array<std::pair<const char*, SiteFault::Kind>, 15> kKindNames = {{
    {"delay", SiteFault::Kind::Delay},
    {"drop", SiteFault::Kind::Drop},
    {"empty", SiteFault::Kind::Empty},
    {"truncate", SiteFault::Kind::Truncate},
    {"notimage", SiteFault::Kind::NotImage},
    {"large", SiteFault::Kind::Large},
    {"endless", SiteFault::Kind::Endless},
    {"trickle", SiteFault::Kind::Trickle},
    {"huge", SiteFault::Kind::Huge},
    {"status", SiteFault::Kind::Status},
    {"partial", SiteFault::Kind::Partial},
    {"portal", SiteFault::Kind::Portal},
    {"gzip", SiteFault::Kind::Gzip},
    {"deflate", SiteFault::Kind::Deflate},
    {"badencoding", SiteFault::Kind::BadEncoding},
}};

std::optional<SiteFault::Kind> kindNamed(const QString& name) {
    for (const auto& [text, kind] : kKindNames) {
        if (name == QLatin1String(text)) {
            return kind;
        }
    }
    return std::nullopt;
}

// The page number at the end of a page address, or -1.
int pageNumberOf(const QString& path) {
    // The blank before the digits is required: "/scr/primi/Nomelibro 12.jpg" gives 12,
    // "Nomelibro12.jpg" gives -1.
    static const QRegularExpression kPageSuffix(QStringLiteral(" (\\d+)\\.jpg$"));
    const auto match = kPageSuffix.match(path);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// "4-7" sets 4 and 7, and "5" sets both bounds to 5. "7-4" is refused, as is "-3", whose first
// bound is empty. The bounds are written even on failure, which is harmless because parse then
// drops the fault.
bool parsePages(const QString& text, SiteFault& fault) {
    const QStringList bounds = text.split(QLatin1Char('-'));
    bool firstOk = false;
    bool lastOk = false;
    fault.firstPage = bounds.value(0).toInt(&firstOk);
    fault.lastPage = bounds.size() == 2 ? bounds[1].toInt(&lastOk) : fault.firstPage;
    lastOk = lastOk || bounds.size() == 1;
    return bounds.size() <= 2 && firstOk && lastOk && fault.firstPage >= 0 &&
           fault.lastPage >= fault.firstPage;
}

bool parseOption(const QString& option, SiteFault& fault) {
    const QString name = option.section(QLatin1Char('='), 0, 0);
    // Takes everything after the first "=", so a prefix may itself contain one. It cannot contain
    // a comma, since parse has already split there.
    const QString value = option.section(QLatin1Char('='), 1);
    if (name == QLatin1String("prefix") && value.startsWith(QLatin1Char('/'))) {
        fault.pathPrefix = value;
        return true;
    }
    if (name == QLatin1String("every")) {
        bool ok = false;
        fault.everyMs = value.toLongLong(&ok);
        return ok && fault.everyMs >= 0;
    }
    if (name == QLatin1String("retry")) {
        bool ok = false;
        fault.retryAfterSeconds = value.toLongLong(&ok);
        return ok && fault.retryAfterSeconds >= 0;
    }
    // A prefix that does not start with a slash also ends up here and is refused, like an unknown
    // name.
    return name == QLatin1String("pages") && parsePages(value, fault);
}

}  // namespace

bool SiteFault::matches(const QString& decodedPath) const {
    // The portal's own page is where it sends: that one it serves.
    if (kind == Kind::Portal && decodedPath == QLatin1String(kPortalPath)) {
        return false;
    }
    // An empty prefix, the default, lets every path through.
    if (!decodedPath.startsWith(pathPrefix)) {
        return false;
    }
    if (firstPage < 0) {
        return true;
    }
    // An address without a page number gives -1, which is below any firstPage that gets this far,
    // so a fault with a page range leaves the home page alone.
    const int page = pageNumberOf(decodedPath);
    return page >= firstPage && page <= lastPage;
}

std::optional<SiteFault> SiteFault::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    const QString head = parts.first();
    const auto kind = kindNamed(head.section(QLatin1Char('='), 0, 0));
    if (!kind) {
        return std::nullopt;
    }
    SiteFault fault;
    fault.kind = *kind;
    // Without "=" the amount stays 0 and the limits are not applied: "status" is accepted with
    // amount 0, while "status=0" and "status=" are refused.
    if (head.contains(QLatin1Char('='))) {
        bool ok = false;
        fault.amount = head.section(QLatin1Char('='), 1).toLongLong(&ok);
        if (!ok || fault.amount < 0 ||
            (fault.kind == SiteFault::Kind::Huge && fault.amount > kLargestHugeSide) ||
            (fault.kind == SiteFault::Kind::Status &&
             (fault.amount < kLowestStatus || fault.amount > kHighestStatus))) {
            return std::nullopt;
        }
    }
    // "truncate=100,pages=4-7" arrives here with amount 100 and one option left. An empty part, as
    // after a trailing comma, is refused; when an option is repeated, the last one wins.
    for (const QString& option : parts.mid(1)) {
        if (!parseOption(option, fault)) {
            return std::nullopt;
        }
    }
    return fault;
}
