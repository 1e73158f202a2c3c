#pragma once

#include <QString>

// The text form of a number in every file name, address, caption and tooltip:
// one blank before zero and positive numbers (" 0", " 12"), a minus sign before
// negative ones ("-3").
QString NumberText(long long value);
