#pragma once

#include <QByteArray>
#include <QList>

// Builds a Standard MIDI File (format 1) track by track. Times are in ticks
// from the start of the tune; events that share a tick are written note-offs
// first, then settings, then note-ons, each group in the order it was added.
class MidiWriter {
public:
    explicit MidiWriter(int ticksPerQuarter);

    int ticksPerQuarter() const { return ticksPerQuarter_; }

    // Adds a track with a name; returns its number.
    int addTrack(const QByteArray& name);

    void tempo(int track, int tick, int microsPerQuarter);
    void timeSignature(int track, int tick, int numerator, int denominatorPower);
    void programChange(int track, int tick, int channel, int program);
    void controlChange(int track, int tick, int channel, int control, int value);
    void note(int track, int tick, int duration, int channel, int key, int velocity);

    QByteArray toBytes() const;

private:
    enum class Order { NoteOff, Setting, NoteOn };
    struct Event {
        int tick;
        Order order;
        QByteArray bytes;
    };
    void add(int track, int tick, Order order, const QByteArray& bytes);
    QByteArray trackChunk(QList<Event> events) const;

    int ticksPerQuarter_;
    QList<QList<Event>> tracks_;
};
