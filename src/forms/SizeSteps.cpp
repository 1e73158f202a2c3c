#include "forms/SizeSteps.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

int SizeSteps::allowed(int devicePixels) const {
    if (step <= 1 || devicePixels <= base) {
        return devicePixels;
    }
    return base + (devicePixels - base) / step * step;
}

// Qt rounds a logical length to device pixels and the window manager rounds
// that down to a step: the nearest logical length need not be the best one,
// but one of its neighbours is.
int SizeSteps::clientLengthFilling(double wantedDevicePixels, double ratio) const {
    const int nearest = static_cast<int>(std::lround(wantedDevicePixels / ratio));
    const auto miss = [&](int logical) {
        const int device = static_cast<int>(std::lround(logical * ratio));
        return std::abs(allowed(device) - wantedDevicePixels);
    };
    int best = nearest;
    for (const int candidate : {nearest + 1, nearest - 1}) {
        if (candidate >= 0 && miss(candidate) < miss(best)) {
            best = candidate;
        }
    }
    return best;
}
