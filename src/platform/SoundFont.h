#pragma once

#include <QString>

// Where the system keeps the General MIDI soundfont that the title screen's
// tune is played with (TimGM6mb).
namespace SoundFont {

// The soundfont's file; it need not exist.
QString generalMidiPath();

}  // namespace SoundFont
