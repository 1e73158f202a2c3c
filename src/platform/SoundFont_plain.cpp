#include "platform/SoundFont.h"

#include <QCoreApplication>

// Where no package provides it, it is shipped beside the program.
QString SoundFont::generalMidiPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/TimGM6mb.sf2");
}
