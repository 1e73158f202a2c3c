/*
 * Puts a blank where a negative number has its sign.
 */
#include "app/NumberText.h"

QString NumberText(long long value) {
    const QString digits = QString::number(value);
    return value < 0 ? digits : QLatin1Char(' ') + digits;
}
