#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// A TCP relay on 127.0.0.1 that passes every byte on to a server on this
// machine after a fixed delay each way: a link of that round trip on
// loopback, on which a new connection costs its handshake like on a real one.
class DelayingRelay {
public:
    DelayingRelay(int serverPort, std::chrono::milliseconds oneWay);
    ~DelayingRelay();
    DelayingRelay(const DelayingRelay&) = delete;
    DelayingRelay& operator=(const DelayingRelay&) = delete;

    // Listens on a free port; false when it cannot.
    bool start();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    QString baseUrl() const;

private:
    struct Link;

    void acceptLoop();
    void relay(int client);

    const int serverPort_;
    const std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Link>> links_;
    bool stopping_ = false;
};
