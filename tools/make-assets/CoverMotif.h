#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The pictures in the middle of the covers.
enum class CoverMotif {
    LakeHouse,
    MoonWaves,
    Fog,
    Sun,
    River,
    Skyline,
    Lemons,
    Envelope,
    NightSky,
    Birds,
    Rails,
    Wind,
    Island,
    Windows,
    Road,
    Flowers,
    SnowFlowers,
    Clock,
    Dunes,
    Bridge,
    Cup,
    Wheat,
    Leaves,
    Keyhole,
    Vase,
    Heart,
};

// The colours of one cover's picture: its sky, the main colour of the things
// drawn and a second, lighter one.
struct MotifColours {
    QColor sky;
    QColor main;
    QColor light;
};

// Draws `motif` to fill `area` (the painter is clipped to it).
void drawCoverMotif(QPainter& p, CoverMotif motif, const QRectF& area, const MotifColours& colours);
