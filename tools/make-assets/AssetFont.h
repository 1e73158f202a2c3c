#pragma once

#include <QFont>

// A font for the generated pictures, sized in pixels and drawn without hinting
// so that the pictures do not depend on the screen's settings. Throws when the
// family is not installed: a substitute would change every picture.
QFont assetFont(const QString& family, int pixelSize, QFont::Weight weight = QFont::Normal,
                bool italic = false);
