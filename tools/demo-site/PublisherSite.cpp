/*
 * Serves the book pages and a few HTML pages over HTTP with cpp-httplib, and misbehaves where a
 * fault has been set. A request is recorded, held for the delays that match it, and then answered
 * by the first other matching fault or, failing that, by the GET handler, which renders pages
 * through a small cache. Handlers run on the server's threads, so one mutex guards the faults, the
 * log and the cache, while a second, with a condition variable, lets stop() interrupt waits.
 * start() returns once the listening thread runs or has ended; stop() releases the waits and sends
 * before it joins that thread.
 */
#include "PublisherSite.h"

#include "pages/SiteLayout.h"

#include "PageRenderer.h"
#include "SiteContents.h"

#include "platform/ConnectionShutdown.h"

#include <QCache>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kRecentPages = 96;
// The server closes a kept-alive connection after this many requests, so the number is high enough
// to fetch a long book over one connection.
constexpr std::size_t kKeepAliveRequests = 10000;
constexpr std::size_t kChunk = 64 * 1024;
// The site takes no request bodies: a larger one is refused (413) unread.
constexpr std::size_t kMaxRequestBody = 64 * 1024;
// More ranges than a reader asks for are refused (416): each would repeat the
// body, and a short request could ask for it hundreds of times.
constexpr std::size_t kMaxRanges = 8;

// A request's text as logged: control bytes percent-encoded, so that a log
// line is one line and shows what came, not what a terminal makes of it.
QString printable(const std::string& text) {
    QByteArray escaped;
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7f) {
            // A newline, 0x0A, becomes "%0A": the padding supplies the leading zero. Bytes from
            // 0x80 up pass unchanged and are decoded as UTF-8 at the end.
            escaped += '%' + QByteArray::number(code, 16).rightJustified(2, '0').toUpper();
        } else {
            escaped += byte;
        }
    }
    return QString::fromUtf8(escaped);
}

// What the site answers for an address when no fault interferes.
struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
};

std::string toStd(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Sends the first `sent` bytes of a body announced whole, then fails, which
// makes the library close the connection.
void sendCutShort(httplib::Response& res, const Answer& answer, std::size_t sent) {
    // The provider runs after the handler has returned, when `answer` may be gone, so it shares
    // ownership of a copy.
    auto body = std::make_shared<std::string>(answer.body);
    res.status = answer.status;
    res.set_content_provider(
        body->size(), answer.contentType,
        [body, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // This check comes first because `sent - offset` below is unsigned and would wrap once
            // the offset had passed `sent`.
            if (offset >= sent) {
                return false;
            }
            sink.write(body->data() + offset, std::min(length, sent - offset));
            return true;
        });
}

// The page in a zlib encoding: gzip's wrapper, or deflate's (zlib's own).
std::string encoded(const std::string& body, bool gzip) {
    z_stream stream{};
    constexpr int kGzipWindow = 15 + 16;
    constexpr int kZlibWindow = 15;
    constexpr int kMemoryLevel = 8;
    // zlib writes a gzip wrapper when 16 is added to the window bits, and its own wrapper
    // otherwise.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip ? kGzipWindow : kZlibWindow,
                     kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound gives the worst-case size, so a single call with Z_FINISH can complete the
    // stream; the buffer is trimmed afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Any other result means an incomplete stream, which is reported as an empty string, as is a
    // failed start.
    return result == Z_STREAM_END ? out : std::string();
}

// The body must already be in the encoding named, as nothing here converts it. BadEncoding makes
// use of that to announce an encoding that was never applied.
void sendEncoded(httplib::Response& res, const Answer& answer, const char* encoding,
                 std::string body) {
    res.status = answer.status;
    res.set_header("Content-Encoding", encoding);
    res.set_content(std::move(body), answer.contentType);
}

// A chunk of filler bytes, "VELMORA-" over and over.
const std::string& fillerBlock() {
    // Built on first use and then shared by all sends; C++ makes this initialisation safe between
    // threads. The block is a multiple of 8 bytes long, so whole blocks follow one another without
    // a break in the pattern.
    static const std::string kBlock = [] {
        std::string block(kChunk, ' ');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = "VELMORA-"[i % 8];
        }
        return block;
    }();
    return kBlock;
}

// The filler as a body: it begins as a JPEG picture does, so that a client
// takes it for one until its size says otherwise.
const std::string& fillerStart() {
    static const std::string kStart = [] {
        const QByteArray start = SiteContents::fillerBody(kChunk);
        return start.toStdString();
    }();
    return kStart;
}

// Only a body sent from its first byte begins like a picture; every later offset gets plain
// filler.
const std::string& fillerAt(std::size_t offset) {
    return offset == 0 ? fillerStart() : fillerBlock();
}

void sendLarge(httplib::Response& res, std::size_t size) {
    res.status = 200;
    // The library calls the provider again with the new offset until the announced size is
    // reached. The body is never held whole, so even a huge size costs only the shared blocks.
    res.set_content_provider(size, "image/jpeg",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 const std::string& block = fillerAt(offset);
                                 // `length` is what remains to be sent, so the last write stops at
                                 // the announced size.
                                 sink.write(block.data(), std::min(length, block.size()));
                                 return true;
                             });
}

// Filler bytes without end, until the client goes or the site stops.
void sendEndless(httplib::Response& res, const std::atomic<bool>& stopping) {
    // Sent in chunks because no total length can be announced. The flag is captured by reference
    // and must outlive the send; it is a member of Impl, and stop() joins the listening thread
    // before Impl is destroyed.
    res.status = 200;
    res.set_chunked_content_provider("image/jpeg",
                                     [&stopping](std::size_t offset, httplib::DataSink& sink) {
                                         const std::string& block = fillerAt(offset);
                                         // A failed write means that the client has gone, and
                                         // false ends the body.
                                         return !stopping && sink.write(block.data(), block.size());
                                     });
}

}  // namespace

struct PublisherSite::Impl {
    SiteContents contents;
    httplib::Server server;
    std::thread thread;
    // Set when listening ends for whatever reason, so that start() does not wait forever for a
    // server that never ran.
    std::atomic<bool> listenEnded = false;
    int port = 0;
    QString host;

    // Guards the four members after it.
    mutable QMutex mutex;
    // The order matters: of the matching faults other than delays, the one added first answers.
    QList<SiteFault> faults;
    QList<SiteRequest> requests;
    QString logFile;
    // Each page is inserted at the default cost of 1, so the limit is 96 pages; beyond it QCache
    // drops the least recently used.
    QCache<quint64, QByteArray> recentPages{kRecentPages};

    // Ends the delays when the site stops.

    std::mutex stopMutex;
    std::condition_variable stopSignal;
    // Read and written only under stopMutex. The bodies being sent check their own atomic flag
    // without taking a lock.
    bool stopping = false;
    // The same, for the bodies that are being sent.
    std::atomic<bool> stoppingSends = false;

    explicit Impl(const QList<BookEntry>& books);
    void record(const httplib::Request& req);
    void waitDelays(const QString& path);
    std::optional<SiteFault> answeringFault(const QString& path) const;
    void applyFault(const SiteFault& fault, const httplib::Request& req, httplib::Response& res);
    void sendTrickle(const SiteFault& fault, const httplib::Request& req, httplib::Response& res);
    bool pause(qint64 ms);
    Answer answerFor(const QString& path);
    QByteArray page(const SitePage& sitePage);
};

PublisherSite::Impl::Impl(const QList<BookEntry>& books) : contents(books) {
    // Small writes go out at once instead of being gathered, which matters for the pieces of a
    // trickled answer.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_payload_max_length(kMaxRequestBody);
    // Runs before routing and for every method, so requests that match no route are logged,
    // delayed and faulted too.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Comes first, so that a request shows in the log while it is still being delayed, and
        // also when it is refused or dropped.
        record(req);
        // No body: the server would cut any body into the ranges all the same.
        if (req.ranges.size() > kMaxRanges) {
            res.status = 416;
            return httplib::Server::HandlerResponse::Handled;
        }
        const QString path = QString::fromStdString(req.path);
        // The delays are waited out before the fault is looked up, so a fault added or cleared
        // meanwhile still counts for this request.
        waitDelays(path);
        if (const auto fault = answeringFault(path)) {
            applyFault(*fault, req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const Answer answer = answerFor(QString::fromStdString(req.path));
        // Parts of a whole answer asked for in ranges: the server makes that 206.
        if (answer.status != 200 || req.ranges.empty()) {
            // With ranges on a good answer the status is left unset for the library to choose. A
            // 404 stays a 404 even when ranges were asked for.
            res.status = answer.status;
        }
        res.set_content(answer.body, answer.contentType);
    });
    // Other methods reach no handler; they get the same error document.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Other error statuses keep whatever body they already have.
        if (res.status == 404) {
            res.set_content(toStd(SiteContents::errorDocument()), "text/html; charset=utf-8");
        }
    });
}

void PublisherSite::Impl::record(const httplib::Request& req) {
    const auto bounded = [](const std::string& text) {
        // Cut before escaping, so an escape is never split. One control byte becomes three
        // characters, so the logged text can be longer than the limit.
        return printable(text.substr(0, kMaxLoggedTargetLength));
    };
    const SiteRequest request{bounded(req.method), bounded(req.target), req.remote_port,
                              req.has_header("Accept-Encoding")
                                  ? bounded(req.get_header_value("Accept-Encoding"))
                                  : QString()};
    QMutexLocker lock(&mutex);
    // The oldest request makes room, which bounds the memory of a site that runs for long.
    if (requests.size() >= kMaxLoggedRequests) {
        requests.removeFirst();
    }
    requests.append(request);
    if (logFile.isEmpty()) {
        return;
    }
    // Opened and closed for each request while the mutex is held, so lines from different threads
    // do not mix. If the file cannot be opened, the request is kept only in memory.
    QFile file(logFile);
    if (file.open(QIODevice::Append)) {
        file.write(request.logLine().toUtf8() + '\n');
    }
}

// Delays that match add up: 200 ms and 300 ms hold the request for 500 ms. The mutex is released
// before the wait, so other requests and changes to the faults are not held up.
void PublisherSite::Impl::waitDelays(const QString& path) {
    qint64 delayMs = 0;
    {
        QMutexLocker lock(&mutex);
        for (const SiteFault& fault : faults) {
            if (fault.kind == SiteFault::Kind::Delay && fault.matches(path)) {
                delayMs += fault.amount;
            }
        }
    }
    if (delayMs == 0) {
        return;
    }
    std::unique_lock lock(stopMutex);
    // The predicate covers spurious wake-ups and a stop that came before the wait. The result is
    // ignored: a request woken early goes on to be answered.
    stopSignal.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping; });
}

// Waits `ms` milliseconds; false when the site stops meanwhile.
bool PublisherSite::Impl::pause(qint64 ms) {
    std::unique_lock lock(stopMutex);
    // wait_for returns the predicate's final value, true when the site is stopping, hence the
    // negation.
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

// The whole answer, announced whole, sent a few bytes at a time.
void PublisherSite::Impl::sendTrickle(const SiteFault& fault, const httplib::Request& req,
                                      httplib::Response& res) {
    // Shared with the provider, which goes on reading it after this method has returned.
    auto answer = std::make_shared<Answer>(answerFor(QString::fromStdString(req.path)));
    // At least one byte, since a piece of zero bytes would never advance the body.
    const auto piece = static_cast<std::size_t>(std::max<qint64>(fault.amount, 1));
    const qint64 everyMs = fault.everyMs;
    res.status = answer->status;
    res.set_content_provider(answer->body.size(), answer->contentType,
                             [this, answer, piece, everyMs](std::size_t offset, std::size_t length,
                                                            httplib::DataSink& sink) {
                                 // The first piece goes out at once and the pause comes before
                                 // each later one. A body of 1000 bytes in pieces of 100, 50 ms
                                 // apart, has nine pauses and takes about 450 ms. A stop during a
                                 // pause cuts the body short.
                                 if (offset > 0 && !pause(everyMs)) {
                                     return false;
                                 }
                                 return sink.write(answer->body.data() + offset,
                                                   std::min(length, piece));
                             });
}

// Returns a copy, which stays valid when the list changes after the lock is released. A fault is
// not used up: it answers every matching request until the faults are cleared.
std::optional<SiteFault> PublisherSite::Impl::answeringFault(const QString& path) const {
    QMutexLocker lock(&mutex);
    for (const SiteFault& fault : faults) {
        if (fault.kind != SiteFault::Kind::Delay && fault.matches(path)) {
            return fault;
        }
    }
    return std::nullopt;
}

// Kinds that distort a real answer fetch it through answerFor first, so they carry the true
// content type and size; the others make up a response of their own.
void PublisherSite::Impl::applyFault(const SiteFault& fault, const httplib::Request& req,
                                     httplib::Response& res) {
    switch (fault.kind) {
        case SiteFault::Kind::Delay:  // waited out before any answer
            break;
        case SiteFault::Kind::Drop:
            // The library gives a handler no hold on its connection.
            ConnectionShutdown::shutDown(req.local_port, req.remote_port);
            break;
        case SiteFault::Kind::Empty:
            res.status = 200;
            res.set_content(std::string(), "image/jpeg");
            break;
        case SiteFault::Kind::Truncate: {
            const Answer answer = answerFor(QString::fromStdString(req.path));
            const auto half = answer.body.size() / 2;
            sendCutShort(res, answer,
                         fault.amount > 0 ? std::min<std::size_t>(fault.amount, half) : half);
            break;
        }
        case SiteFault::Kind::NotImage:
            res.status = 200;
            res.set_content(toStd(SiteContents::notAnImage()), "text/html; charset=utf-8");
            break;
        case SiteFault::Kind::Large:
            sendLarge(res, fault.amount > 0 ? static_cast<std::size_t>(fault.amount)
                                            : SiteFault::kDefaultLargeSize);
            break;
        case SiteFault::Kind::Endless:
            // Uses the atomic flag, as this provider never takes stopMutex.
            sendEndless(res, stoppingSends);
            break;
        case SiteFault::Kind::Trickle:
            sendTrickle(fault, req, res);
            break;
        case SiteFault::Kind::Huge: {
            const auto side =
                static_cast<int>(fault.amount > 0 ? fault.amount : SiteFault::kDefaultHugeSide);
            res.status = 200;
            res.set_content(toStd(SiteContents::hugePicture(QSize(side, side), true)),
                            "image/jpeg");
            break;
        }
        case SiteFault::Kind::Status:
            res.status =
                static_cast<int>(fault.amount > 0 ? fault.amount : SiteFault::kDefaultStatus);
            // These two never carry a body.
            if (res.status != 204 && res.status != 304) {
                res.set_content(toStd(SiteContents::errorDocument()), "text/html; charset=utf-8");
            }
            break;
        case SiteFault::Kind::Partial: {
            const Answer answer = answerFor(QString::fromStdString(req.path));
            const std::size_t half = answer.body.size() / 2;
            res.status = 206;
            // A body of 1001 bytes gives "bytes 0-499/1001" and its first 500 bytes. The test for
            // zero keeps the unsigned `half - 1` from wrapping.
            res.set_header("Content-Range", "bytes 0-" + std::to_string(half > 0 ? half - 1 : 0) +
                                                "/" + std::to_string(answer.body.size()));
            res.set_content(answer.body.substr(0, half), answer.contentType);
            break;
        }
        case SiteFault::Kind::Portal:
            // The client's next request, for the portal path, passes through the same steps and
            // gets the portal page from answerFor unless a fault matches that path too.
            res.set_redirect(SiteFault::kPortalPath, 302);
            break;
        case SiteFault::Kind::Gzip:
        case SiteFault::Kind::Deflate: {
            const Answer answer = answerFor(QString::fromStdString(req.path));
            const bool gzip = fault.kind == SiteFault::Kind::Gzip;
            // Encoded whether or not the client said that it accepts the encoding.
            sendEncoded(res, answer, gzip ? "gzip" : "deflate", encoded(answer.body, gzip));
            break;
        }
        case SiteFault::Kind::BadEncoding: {
            const Answer answer = answerFor(QString::fromStdString(req.path));
            sendEncoded(res, answer, "x-velmora", answer.body);
            break;
        }
    }
    // Applies to any kind of fault. A negative value means no header, while 0 is sent as "0".
    if (fault.retryAfterSeconds >= 0) {
        res.set_header("Retry-After", std::to_string(fault.retryAfterSeconds));
    }
}

// The plain answer for a path, used by the GET handler and by the faults that start from a real
// answer. Book pages are tried first, then the fixed addresses; anything else is a 404.
Answer PublisherSite::Impl::answerFor(const QString& path) {
    if (const auto sitePage = contents.pageAt(path)) {
        return {200, "image/jpeg", toStd(page(*sitePage))};
    }
    if (path == QLatin1String("/")) {
        return {200, "text/html; charset=utf-8", toStd(contents.homePage())};
    }
    if (path == QLatin1Char('/') + QLatin1String(SiteLayout::kShopPage)) {
        return {200, "text/html; charset=utf-8", toStd(SiteContents::shopPage())};
    }
    if (path == QLatin1String(SiteFault::kPortalPath)) {
        return {200, "text/html; charset=utf-8", toStd(SiteContents::portalPage())};
    }
    return {404, "text/html; charset=utf-8", toStd(SiteContents::errorDocument())};
}

QByteArray PublisherSite::Impl::page(const SitePage& sitePage) {
    // The row fills the upper 32 bits and the page the lower: row 2, page 5 gives
    // 0x0000000200000005. The cast to 32 bits keeps a negative page from spreading its sign into
    // the row.
    const quint64 key =
        (static_cast<quint64>(sitePage.row) << 32) | static_cast<quint32>(sitePage.page);
    {
        QMutexLocker lock(&mutex);
        if (const QByteArray* cached = recentPages.object(key)) {
            // Copied while the lock is held, because the cache may delete its entry as soon as
            // another thread inserts a page. The copy only shares the bytes.
            return *cached;
        }
    }
    // Rendered outside the lock: other pages keep being served meanwhile.
    const QByteArray bytes = RenderPageJpeg(contents.book(sitePage.row), sitePage.page);
    QMutexLocker lock(&mutex);
    // Two threads may have rendered the same page at once; the later insert replaces the earlier
    // entry with equal bytes. The cache owns the new array and deletes it.
    recentPages.insert(key, new QByteArray(bytes));
    return bytes;
}

PublisherSite::PublisherSite(const QList<BookEntry>& books) : d(std::make_unique<Impl>(books)) {}

PublisherSite::~PublisherSite() {
    // The thread must be joined before Impl goes, as destroying a std::thread that is still
    // joinable ends the program.
    stop();
}

bool PublisherSite::start(const QString& host, int port) {
    const std::string address = host.toStdString();
    // Port 0 lets the system pick a free port, which port() and baseUrl() then report. A failed
    // binding ends up as -1 on either path.
    if (port == 0) {
        port = d->server.bind_to_any_port(address);
    } else if (!d->server.bind_to_port(address, port)) {
        port = -1;
    }
    if (port <= 0) {
        return false;
    }
    d->host = host;
    d->port = port;
    d->thread = std::thread([this] {
        d->server.listen_after_bind();
        d->listenEnded = true;
    });
    // Until the server runs, stop() would not reach it.
    while (!d->server.is_running() && !d->listenEnded) {
        std::this_thread::yield();
    }
    // After a false here the thread is still joinable, and stop() or the destructor joins it.
    return !d->listenEnded;
}

void PublisherSite::stop() {
    {
        // Set under the mutex so that a waiter which has just checked the flag, but is not yet
        // asleep, cannot miss the notification.
        std::lock_guard lock(d->stopMutex);
        d->stopping = true;
    }
    // Must be set before the join: the listening thread waits for its workers, and an endless body
    // would keep one of them busy.
    d->stoppingSends = true;
    d->stopSignal.notify_all();
    d->server.stop();
    // Lets stop() be called again, as the destructor does, or without a successful start().
    if (d->thread.joinable()) {
        d->thread.join();
    }
}

int PublisherSite::port() const {
    return d->port;
}

QString PublisherSite::baseUrl() const {
    return QStringLiteral("http://%1:%2/").arg(d->host).arg(d->port);
}

// Takes effect from the next lookup; a request that already has its fault keeps its own copy.
void PublisherSite::addFault(const SiteFault& fault) {
    QMutexLocker lock(&d->mutex);
    d->faults.append(fault);
}

void PublisherSite::clearFaults() {
    QMutexLocker lock(&d->mutex);
    d->faults.clear();
}

QList<SiteRequest> PublisherSite::requests() const {
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

QStringList PublisherSite::requestLog() const {
    QStringList lines;
    // requests() takes the lock and returns a copy, so the lines are built without holding it.
    // Holding the mutex around this call would deadlock, since QMutex is not recursive.
    for (const SiteRequest& request : requests()) {
        lines << request.logLine();
    }
    return lines;
}

// Empties only the list in memory; lines already in the log file stay.
void PublisherSite::clearRequests() {
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}

// An empty path turns the file log off.
void PublisherSite::setLogFile(const QString& path) {
    QMutexLocker lock(&d->mutex);
    d->logFile = path;
}

// Gives the same bytes as the HTTP answer, through the same cache, but without faults, delays or a
// log entry. The row is not checked here, so it must be that of a book the site holds.
QByteArray PublisherSite::pageImage(int row, int page) {
    return d->page(SitePage{row, page});
}
