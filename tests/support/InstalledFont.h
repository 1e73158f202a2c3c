#pragma once

#include <QFontDatabase>
#include <QTest>

// Checks that lean on a font's metrics skip, naming the font, where it is not
// installed, instead of failing as a wrong size or place.
#define PAGINORA_REQUIRE_FONT(family)                                                          \
    do {                                                                                       \
        if (!QFontDatabase::hasFamily(family)) {                                               \
            QSKIP(qPrintable(QStringLiteral("the font \"%1\" is not installed").arg(family))); \
        }                                                                                      \
    } while (false)
