/*
 * Accepts loopback connections on one thread and, for each, opens a second connection to the
 * server and joins the two sockets with a pair of DelayedPipes, one per direction. Each pipe has a
 * reader thread that stamps what it receives with a due time and a writer thread that sleeps until
 * then, with a queue between them. Sockets and pipes stay in links_ until the destructor, which
 * stops the acceptor first and then ends, joins and closes each link.
 */
#include "DelayingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

void noDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// send may take only part: of 65536 bytes it may accept 40000, and the loop goes on with the other
// 25536. MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
// process.
bool sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// One direction of a connection: what is read from `from` is written to `to`
// once its delay has passed, in order, and never before `opened`'s delay; the
// end of `from` ends `to`'s writing.
class DelayedPipe {
public:
    // The pipe borrows both descriptors and never closes them. The default `opened` is the clock's
    // epoch, so it holds nothing back.
    DelayedPipe(int from, int to, std::chrono::milliseconds delay,
                std::chrono::steady_clock::time_point opened = {})
        : from_(from), to_(to), delay_(delay), opened_(opened) {}

    void start() {
        reader_ = std::thread([this] { read(); });
        writer_ = std::thread([this] { write(); });
    }
    void join() {
        reader_.join();
        writer_.join();
    }

private:
    struct Piece {
        std::chrono::steady_clock::time_point due;
        std::vector<char> bytes;  // empty: the end
    };

    void read() {
        std::vector<char> buffer(kChunk);
        for (;;) {
            const ssize_t got = recv(from_, buffer.data(), buffer.size(), 0);
            // Stamped once recv has returned, so time spent waiting for data is not part of the
            // delay. With a 10 ms delay and `opened_` at 20 ms, bytes read at 1 ms are due at 30
            // ms, those read at 25 ms at 35 ms. Due times never decrease, so queue order is due
            // order.
            Piece piece{std::max(std::chrono::steady_clock::now(), opened_) + delay_, {}};
            if (got > 0) {
                piece.bytes.assign(buffer.begin(), buffer.begin() + got);
            }
            {
                std::lock_guard lock(mutex_);
                queue_.push_back(std::move(piece));
            }
            ready_.notify_one();
            // End of stream and a receive error both queue an empty piece first, so the end is
            // delayed too and the writer always gets its signal to finish.
            if (got <= 0) {
                return;
            }
        }
    }

    void write() {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                piece = std::move(queue_.front());
                queue_.pop_front();
            }
            // Slept without the lock, so the reader keeps queueing meanwhile: the delay adds
            // latency to each piece but does not add up over pieces.
            std::this_thread::sleep_until(piece.due);
            if (piece.bytes.empty() || !sendAll(to_, piece.bytes.data(), piece.bytes.size())) {
                // Only the writing side is shut, so the opposite pipe can still read from this
                // socket.
                shutdown(to_, SHUT_WR);
                return;
            }
        }
    }

    const int from_;
    const int to_;
    const std::chrono::milliseconds delay_;
    const std::chrono::steady_clock::time_point opened_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Piece> queue_;
    std::thread reader_;
    std::thread writer_;
};

}  // namespace

struct DelayingRelay::Link {
    int client;
    int server;
    std::unique_ptr<DelayedPipe> up;
    std::unique_ptr<DelayedPipe> down;
};

DelayingRelay::DelayingRelay(int serverPort, std::chrono::milliseconds oneWay)
    : serverPort_(serverPort), oneWay_(oneWay) {}

DelayingRelay::~DelayingRelay() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (listener_ >= 0) {
        // On Linux this wakes a blocked accept with an error, which ends acceptLoop. The
        // descriptor is closed only at the end, after the thread using it has gone.
        shutdown(listener_, SHUT_RDWR);
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    // Walked without the lock: the acceptor, the only other user of links_, has been joined.
    for (const std::unique_ptr<Link>& link : links_) {
        // Wakes both readers out of recv; their end pieces then let the writers finish, so the
        // joins return.
        shutdown(link->client, SHUT_RDWR);
        shutdown(link->server, SHUT_RDWR);
        link->up->join();
        link->down->join();
        close(link->client);
        close(link->server);
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

bool DelayingRelay::start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free one; getsockname then reads it back into `address`.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, SOMAXCONN) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

QString DelayingRelay::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

void DelayingRelay::acceptLoop() {
    for (;;) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        relay(client);
    }
}

// The kernel completes the client's handshake with the relay at once; on the
// link it costs a round trip before the first byte can leave: the client's
// first bytes go on only once that round trip has passed.
void DelayingRelay::relay(int client) {
    // Taken before connect, so the time that takes counts within the simulated round trip.
    const auto handshaken = std::chrono::steady_clock::now() + 2 * oneWay_;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(serverPort_);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0) {
            close(server);
        }
        return;
    }
    // Otherwise small writes could wait for earlier ones to be acknowledged, adding to the set
    // delay.
    noDelay(client);
    noDelay(server);
    auto link = std::make_unique<Link>(
        Link{client, server, std::make_unique<DelayedPipe>(client, server, oneWay_, handshaken),
             std::make_unique<DelayedPipe>(server, client, oneWay_)});
    std::lock_guard lock(mutex_);
    if (stopping_) {
        close(client);
        close(server);
        return;
    }
    // Started before the link enters links_, because the destructor joins every link there and
    // joining a thread that never started throws.
    link->up->start();
    link->down->start();
    links_.push_back(std::move(link));
}
