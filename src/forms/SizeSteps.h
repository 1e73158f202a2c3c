#pragma once

// The sizes a window manager lets a window take along one axis, in device
// pixels: base + k × step (ICCCM's base size and resize increment). Qt asks
// for a step of one logical pixel, which at a device-pixel ratio of 1.5 is two
// device pixels; a size between two steps is rounded down to one of them.
struct SizeSteps {
    int base = 0;
    int step = 1;

    // The size the window manager gives for `devicePixels` asked for.
    int allowed(int devicePixels) const;

    // The client length in logical pixels whose device size, once the window
    // manager has kept it to the steps, comes nearest to `wantedDevicePixels`.
    int clientLengthFilling(double wantedDevicePixels, double ratio) const;
};
