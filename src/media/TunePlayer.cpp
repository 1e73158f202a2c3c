#include "media/TunePlayer.h"

#include "media/DeviceAudioSink.h"
#include "media/TuneEngine.h"
#include "platform/RegularFile.h"
#include "platform/SoundFont.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <mutex>
#include <vector>

namespace {

AudioSinkFactory deviceSinks() {
    return [] { return std::make_unique<DeviceAudioSink>(); };
}

AudioSinkFactory& currentSinkFactory() {
    static AudioSinkFactory factory = deviceSinks();
    return factory;
}

// Closed engines finish releasing on their own threads; they are kept here so
// that nobody waits for them, and joined at the latest when the program ends.
class RetiredEngines {
public:
    void add(std::unique_ptr<TuneEngine> engine) {
        const std::lock_guard lock(mutex_);
        // Destroying an engine joins its thread, so those still releasing stay in the list until a
        // later add.
        std::erase_if(engines_, [](const auto& e) { return e->released(); });
        engines_.push_back(std::move(engine));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TuneEngine>> engines_;
};

RetiredEngines& retiredEngines() {
    static RetiredEngines engines;
    return engines;
}

// The tune is read whole, once, as a regular file of the page folder (a FIFO,
// a device, a link is none: the player would wait on it or read it without
// end); the synthesizer plays those bytes. A far larger file is no tune.
constexpr qint64 kMaxTuneBytes = 4 * 1024 * 1024;

// The ticks per quarter note from a Standard MIDI File's header, or 0 when the
// bytes are not a MIDI file or count time in SMPTE frames.
int midiTicksPerQuarter(const QByteArray& header) {
    if (header.size() < 14 || !header.startsWith("MThd") ||
        qFromBigEndian<quint32>(header.constData() + 4) < 6) {
        return 0;
    }
    const qint16 division = qFromBigEndian<qint16>(header.constData() + 12);
    return division > 0 ? division : 0;
}

}  // namespace

TunePlayer::TunePlayer(QObject* parent)
    : QObject(parent), soundFontPath_(SoundFont::generalMidiPath()) {}

TunePlayer::~TunePlayer() {
    close();
}

void TunePlayer::setCommand(const QString& command) {
    using Command = void (TunePlayer::*)();
    static const QHash<QString, Command> commands = {
        {QStringLiteral("open"), &TunePlayer::open},
        {QStringLiteral("play"), &TunePlayer::play},
        {QStringLiteral("pause"), &TunePlayer::pause},
        {QStringLiteral("close"), &TunePlayer::close},
    };
    // An unknown command yields a null member pointer and is skipped. Lowering the case lets
    // "Play" work like "play".
    if (const Command run = commands.value(command.toLower())) {
        (this->*run)();
    }
}

AudioSinkFactory TunePlayer::setSinkFactory(AudioSinkFactory factory) {
    AudioSinkFactory previous = std::move(currentSinkFactory());
    // Engines receive a copy of the factory when they are made, so a change leaves tunes already
    // open as they are.
    currentSinkFactory() = factory ? std::move(factory) : deviceSinks();
    return previous;
}

bool TunePlayer::isOpen() const {
    // Also true while the soundfont is still loading, since failure is known only afterwards.
    return engine_ && !engine_->failed();
}

bool TunePlayer::isPlaying() const {
    return isOpen() && engine_->isPlaying();
}

qint64 TunePlayer::positionMs() const {
    return isOpen() ? engine_->positionMs() : 0;
}

void TunePlayer::open() {
    if (isOpen()) {
        return;
    }
    close();
    const QString path = QFileInfo(fileName_).absoluteFilePath();
    const std::optional<QByteArray> tune = RegularFile::readStart(path, kMaxTuneBytes + 1);
    if (!tune || tune->size() > kMaxTuneBytes) {
        return;
    }
    const int ticksPerQuarter = midiTicksPerQuarter(*tune);
    if (ticksPerQuarter == 0 || !QFileInfo(soundFontPath_).isFile()) {
        return;
    }
    engine_ = std::make_unique<TuneEngine>(tune->toStdString(), ticksPerQuarter,
                                           QFile::encodeName(soundFontPath_).toStdString(),
                                           currentSinkFactory());
}

void TunePlayer::play() {
    if (engine_) {
        engine_->play();
    }
}

void TunePlayer::pause() {
    if (engine_) {
        engine_->pause();
    }
}

void TunePlayer::close() {
    if (engine_) {
        engine_->close();
        // The move leaves engine_ null, so a second close, or the destructor after it, does
        // nothing.
        retiredEngines().add(std::move(engine_));
    }
}
