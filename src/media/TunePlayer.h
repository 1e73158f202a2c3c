#pragma once

#include "media/AudioSink.h"

#include <QObject>
#include <QString>
#include <memory>

class TuneEngine;

// The title screen's tune player, driven like a multimedia control: set
// FileName, then send the commands "open", "play", "pause" and "close".
//
// "open" loads the MIDI file named by FileName (a bare name is looked up in the
// working folder) with the General MIDI soundfont; "play" starts or resumes,
// "pause" holds the position, "close" stops and releases everything. Every
// command returns at once and the tune plays in the background, once.
// Any failure (missing or broken file, missing soundfont, no sound device) is
// silent: no dialog, nothing printed, the commands simply do nothing.
class TunePlayer : public QObject {
    Q_OBJECT

public:
    explicit TunePlayer(QObject* parent = nullptr);
    // Closes the tune.
    ~TunePlayer() override;

    QString FileName() const { return fileName_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }

    // Carries out "open", "play", "pause" or "close"; anything else is ignored.
    void setCommand(const QString& command);

    // The soundfont that "open" loads: by default the system's General MIDI
    // one (platform/SoundFont.h).
    QString soundFontPath() const { return soundFontPath_; }
    void setSoundFontPath(const QString& path) { soundFontPath_ = path; }

    // Where the tunes opened from now on send their samples: by default the
    // system's sound device, in silence when there is none. An empty factory
    // restores the default. Returns the factory that was in use.
    static AudioSinkFactory setSinkFactory(AudioSinkFactory factory);

    // A tune is open (and has not failed to load).
    bool isOpen() const;
    // Play was asked for and neither a pause nor the tune's end came since.
    bool isPlaying() const;
    // How far the tune has played, in milliseconds (0 when nothing is open).
    qint64 positionMs() const;

private:
    void open();
    void play();
    void pause();
    void close();

    QString fileName_;
    QString soundFontPath_;
    std::unique_ptr<TuneEngine> engine_;
};
