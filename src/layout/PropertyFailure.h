#pragma once

#include <exception>

// A numbered failure of the window layer, thrown by a control's property read
// or write (and by a length that does not fit in 32 bits). The resizer decides
// by the number what it skips.
class PropertyFailure : public std::exception {
public:
    enum Number : int {
        Overflow = 6,
        ObjectNotSet = 91,
        ReadOnly = 383,
        NotSettableOnThisControl = 387,
        NotAvailableAtRunTime = 393,
        NoSuchProperty = 438,
    };

    explicit PropertyFailure(int number) : number_(number) {}

    int number() const { return number_; }
    const char* what() const noexcept override { return "control property failure"; }

private:
    int number_;
};
