#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// A misbehaviour the site can be told to show, for every address or only for
// those under a path prefix and/or within a range of page numbers.
//
// As text (the --fault option):
//   KIND[=AMOUNT][,every=MS][,retry=S][,prefix=PATH][,pages=FIRST[-LAST]]
//   delay=MS      wait MS milliseconds, then answer as told by the other faults
//   drop          close the connection without an answer
//   empty         status 200 with an empty body
//   truncate[=N]  announce the whole body, send N bytes (half when N is absent),
//                 then close the connection
//   notimage      status 200 with a small web page instead of the image
//   large[=N]     status 200 with N bytes (8 MiB when N is absent), the same every time
//   endless       status 200 with a body that never ends (no length announced)
//   trickle[=N]   the whole answer, N bytes (1 when absent) at a time with MS
//                 milliseconds between them (every=MS, 1000 when absent)
//   huge[=N]      status 200 with a progressive JPEG of a few hundred bytes whose
//                 header claims N x N pixels (16000 when absent, at most 65535)
//   status[=N]    status N (503 when absent, 200 to 599) with the site's small
//                 error document (none for 204 and 304); with retry=S a
//                 Retry-After of S seconds
//   partial       status 206 with the first half of the page and its range
//   portal        a redirect to the login page of a captive portal, a 200 web page
//   gzip          the page gzip-encoded (Content-Encoding: gzip), unasked
//   deflate       the page deflate-encoded (Content-Encoding: deflate), unasked
//   badencoding   the page in an encoding no one knows (Content-Encoding: x-velmora)
// PATH is a decoded path ("/scr/primi/Nomelibro"); pages are the number at the
// end of a page address ("… 12.jpg").
struct SiteFault {
    enum class Kind {
        Delay,
        Drop,
        Empty,
        Truncate,
        NotImage,
        Large,
        Endless,
        Trickle,
        Huge,
        Status,
        Partial,
        Portal,
        Gzip,
        Deflate,
        BadEncoding
    };

    Kind kind = Kind::Delay;
    qint64 amount = 0;
    qint64 everyMs = kDefaultTrickleEveryMs;
    qint64 retryAfterSeconds = -1;  // -1: no Retry-After
    QString pathPrefix;
    int firstPage = -1;  // -1: any address, page or not
    int lastPage = -1;

    static constexpr qint64 kDefaultLargeSize = 8 * 1024 * 1024;
    static constexpr qint64 kDefaultTrickleEveryMs = 1000;
    static constexpr qint64 kDefaultHugeSide = 16000;
    static constexpr qint64 kLargestHugeSide = 65535;
    static constexpr qint64 kDefaultStatus = 503;
    static constexpr qint64 kLowestStatus = 200;
    static constexpr qint64 kHighestStatus = 599;

    // Where the portal fault sends every address.
    static constexpr const char* kPortalPath = "/portale/accesso.html";

    bool matches(const QString& decodedPath) const;

    static std::optional<SiteFault> parse(const QString& text);
};
