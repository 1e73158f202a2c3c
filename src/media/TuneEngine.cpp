/*
 * Runs one tune on a thread of its own, which builds the synthesizer, starts a sink, sleeps until
 * a close is asked for, then releases everything. Play and pause only record the wish until setup
 * is done, and drive the player directly after that. The sink's thread calls back for samples, and
 * that callback also moves the position on and notices the end. One mutex guards the handover
 * between these threads.
 */
#include "media/TuneEngine.h"

#include "media/PacedAudioSink.h"
#include "media/QuietFluidSynth.h"

// The thread starts running here, so thread_ must stay the last member declared: run() uses all
// the others.
TuneEngine::TuneEngine(std::string midi, int ticksPerQuarter, std::string soundFontPath,
                       AudioSinkFactory makeSink)
    : midi_(std::move(midi)),
      ticksPerQuarter_(ticksPerQuarter),
      soundFontPath_(std::move(soundFontPath)),
      makeSink_(std::move(makeSink)),
      thread_([this] { run(); }) {}

TuneEngine::~TuneEngine() {
    close();
    thread_.join();
}

void TuneEngine::play() {
    const std::lock_guard lock(mutex_);
    if (closing_ || finished_) {
        return;
    }
    playing_ = true;
    if (ready_) {
        fluid_player_play(player_);
    }
}

void TuneEngine::pause() {
    const std::lock_guard lock(mutex_);
    playing_ = false;
    if (ready_) {
        // Stopping keeps the position: the next play resumes from there.
        fluid_player_stop(player_);
    }
}

void TuneEngine::close() {
    {
        // Set under the lock, so the engine's thread cannot miss the wake-up between testing
        // closing_ and going to sleep.
        const std::lock_guard lock(mutex_);
        closing_ = true;
        playing_ = false;
    }
    closeRequested_.notify_all();
}

void TuneEngine::run() {
    silenceFluidSynth();
    if (setUp()) {
        startSink();
        std::unique_lock lock(mutex_);
        closeRequested_.wait(lock, [this] { return closing_; });
    } else {
        failed_ = true;
        playing_ = false;
    }
    tearDown();
    released_ = true;
}

bool TuneEngine::setUp() {
    settings_ = new_fluid_settings();
    if (!settings_) {
        return false;
    }
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setnum(settings_, "synth.gain", kGain);
    synth_ = new_fluid_synth(settings_);
    if (!synth_ || fluid_synth_sfload(synth_, soundFontPath_.c_str(), 1) == FLUID_FAILED) {
        return false;
    }
    player_ = new_fluid_player(synth_);
    if (!player_ || fluid_player_add_mem(player_, midi_.data(), midi_.size()) != FLUID_OK) {
        return false;
    }
    // Under one lock with play(): a play given earlier is seen here, a later one finds ready_ set.
    const std::lock_guard lock(mutex_);
    ready_ = true;
    if (playing_) {
        fluid_player_play(player_);
    }
    return true;
}

void TuneEngine::startSink() {
    auto render = [this](float* left, float* right, int frames) {
        this->render(left, right, frames);
    };
    sink_ = makeSink_ ? makeSink_() : nullptr;
    if (!sink_ || !sink_->start(kSampleRate, render)) {
        // No sound device: the tune still runs its course, silently.
        sink_ = std::make_unique<PacedAudioSink>();
        sink_->start(kSampleRate, render);
    }
}

void TuneEngine::tearDown() {
    if (sink_) {
        // Must run without mutex_ held: stop() waits for render(), which takes that lock.
        sink_->stop();
        sink_.reset();
    }
    {
        const std::lock_guard lock(mutex_);
        ready_ = false;
    }
    if (player_) {
        delete_fluid_player(player_);
    }
    if (synth_) {
        delete_fluid_synth(synth_);
    }
    if (settings_) {
        delete_fluid_settings(settings_);
    }
}

void TuneEngine::render(float* left, float* right, int frames) {
    const std::lock_guard lock(mutex_);
    // Rendered while paused too, so the sink's buffers are always filled.
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
    if (!playing_) {
        return;
    }
    if (fluid_player_get_status(player_) == FLUID_PLAYER_DONE) {
        // The end of the tune, or a file that would not load: played once.
        finished_ = true;
        playing_ = false;
        return;
    }
    positionMs_ = currentPositionMs();
}

qint64 TuneEngine::currentPositionMs() const {
    const qint64 tick = fluid_player_get_current_tick(player_);
    const qint64 microsPerQuarter = fluid_player_get_midi_tempo(player_);
    // Multiplies first to keep precision: 960 ticks at 500000 microseconds a quarter and 480 ticks
    // a quarter give 1000 ms.
    return tick * microsPerQuarter / (qint64{ticksPerQuarter_} * 1000);
}
