#include "platform/SoundFont.h"

// Where Debian's timgm6mb-soundfont package puts it.
QString SoundFont::generalMidiPath() {
    return QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
}
