/*
 * Builds a font from a family name and a size in pixels, and refuses a substitute.
 */
#include "AssetFont.h"

#include <QFontInfo>
#include <stdexcept>

QFont assetFont(const QString& family, int pixelSize, QFont::Weight weight, bool italic) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    // QFont accepts an unknown family without complaint; QFontInfo tells which family was really
    // chosen.
    if (QFontInfo(font).family() != family) {
        throw std::runtime_error("font not installed: " + family.toStdString());
    }
    return font;
}
