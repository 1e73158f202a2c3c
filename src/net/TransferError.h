#pragma once

#include "net/TransferFailure.h"

#include <stdexcept>

// A request that got no complete answer the program can use; failure() says why.
class TransferError : public std::runtime_error {
public:
    explicit TransferError(TransferFailure failure)
        : std::runtime_error(failure.describe().toStdString()), failure_(std::move(failure)) {}

    const TransferFailure& failure() const { return failure_; }
    TransferFailure::Reason reason() const { return failure_.reason; }

private:
    TransferFailure failure_;
};
