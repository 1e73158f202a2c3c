#pragma once

#include <QString>
#include <string_view>

// A control as the resizer sees it. Its position and size are read and written
// by name, in twips: "Left", "Top", "Width" and "Height", or for a line "X1",
// "Y1", "X2" and "Y2". Any read or write may throw a PropertyFailure.
class LayoutControl {
public:
    virtual ~LayoutControl() = default;

    virtual bool isLine() const = 0;
    // Free text; the resizer reads its scaling letters from it.
    virtual QString Tag() const = 0;

    virtual double value(std::string_view name) const = 0;
    virtual void setValue(std::string_view name, double twips) = 0;
};
