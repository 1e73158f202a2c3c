#pragma once

#include "media/AudioSink.h"

#include <fluidsynth.h>

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// One opened tune: a FluidSynth synthesizer with its soundfont, a MIDI file
// player and an audio sink. Everything heavy (loading the soundfont, opening
// the sound device, releasing it all) happens on the engine's own thread, so
// the commands return at once; a "play" given while the soundfont still loads
// takes effect as soon as it is ready.
//
// The player keeps its time by the samples it renders, so the tune advances
// exactly as fast as the sink pulls them.
class TuneEngine {
public:
    // `midi` is the MIDI file's bytes, read by the caller as the page folder's
    // files are read; `ticksPerQuarter` comes from its header.
    TuneEngine(std::string midi, int ticksPerQuarter, std::string soundFontPath,
               AudioSinkFactory makeSink);
    // Closes and waits for the engine's thread.
    ~TuneEngine();

    void play();
    void pause();
    // Asks the engine's thread to stop the sound and release everything.
    void close();

    // The soundfont or the synthesizer could not be loaded.
    bool failed() const { return failed_; }
    // The engine's thread has released everything and ended.
    bool released() const { return released_; }
    bool isPlaying() const { return playing_; }
    qint64 positionMs() const { return positionMs_; }

private:
    void run();
    bool setUp();
    void tearDown();
    void startSink();
    void render(float* left, float* right, int frames);
    qint64 currentPositionMs() const;

    static constexpr int kSampleRate = 44100;
    static constexpr double kGain = 0.4;  // twice the synthesizer's default: TimGM6mb is quiet

    const std::string midi_;
    const int ticksPerQuarter_;
    const std::string soundFontPath_;
    const AudioSinkFactory makeSink_;

    // Owned by the engine's thread; touched elsewhere only under mutex_ and
    // once ready_ is set.
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    std::unique_ptr<AudioSink> sink_;

    std::mutex mutex_;
    std::condition_variable closeRequested_;
    bool ready_ = false;
    bool closing_ = false;

    std::atomic<bool> playing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> released_{false};
    std::atomic<qint64> positionMs_{0};
    std::thread thread_;
};
