#pragma once

#include "layout/LayoutControl.h"

#include <memory>

// A window as the resizer sees it: its control collection, its client size,
// its outer geometry, whether it is minimised, a redraw lock, and the size of
// the whole screen. All lengths are in twips.
class LayoutForm {
public:
    enum WindowStateValue : int { Normal = 0, Minimized = 1 };

    virtual ~LayoutForm() = default;

    virtual int ControlCount() const = 0;
    // The control at a 0-based index of the collection.
    virtual std::shared_ptr<LayoutControl> Control(int index) const = 0;

    // Client size.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;

    // Outer geometry, caption and borders included.
    virtual void setLeft(double twips) = 0;
    virtual void setTop(double twips) = 0;
    virtual void setWidth(double twips) = 0;
    virtual void setHeight(double twips) = 0;

    virtual int WindowState() const = 0;

    // Stops redrawing the window until unlockRedraw().
    virtual void lockRedraw() = 0;
    virtual void unlockRedraw() = 0;

    // The whole screen, not the work area.
    virtual double ScreenWidth() const = 0;
    virtual double ScreenHeight() const = 0;
};
