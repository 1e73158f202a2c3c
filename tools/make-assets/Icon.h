#pragma once

#include <QImage>

// The program's icon: an open book with a red bookmark on a blue tile,
// square, with a transparent surround.
QImage drawIcon(int size);
