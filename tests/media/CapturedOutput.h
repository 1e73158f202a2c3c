#pragma once

#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>

// Catches everything written to stdout and stderr, by this process's code or
// by any library in it, while it lives or until text() is called.
class CapturedOutput {
public:
    CapturedOutput() {
        if (!file_.open()) {
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDOUT_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~CapturedOutput() { restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    bool isCapturing() const { return savedErr_ >= 0; }

    // Stops capturing and returns what was written.
    QByteArray text() {
        restore();
        QFile written(file_.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("?");
    }

private:
    void restore() {
        if (savedErr_ < 0) {
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }

    QTemporaryFile file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};
