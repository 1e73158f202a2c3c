#include "media/TunePlayer.h"

// Placeholder engine until the FluidSynth player lands.
class TunePlayer::Engine {};

TunePlayer::TunePlayer(QObject* parent) : QObject(parent) {}
TunePlayer::~TunePlayer() = default;
void TunePlayer::setCommand(const QString&) {}
bool TunePlayer::isOpen() const { return false; }
bool TunePlayer::isPlaying() const { return false; }
qint64 TunePlayer::positionMs() const { return 0; }
