#pragma once

#include <QByteArray>

// "Internet.mid": the title screen's tune, a cheerful piece in C major of
// about fifty seconds for flute, electric piano, bass and drums.
QByteArray internetTune();
