#pragma once

#include <QImage>

// The publisher's logo for the title screen: 215 x 299 pixels, in full colour
// (reduce it with toIndexed256 before saving it as a 256-colour bitmap).
QImage drawLogo();
