/*
 * Collects MIDI events per track as ready-encoded bytes and turns them into a complete file in
 * memory. The public calls encode their message and hand it to add, which stores it under an
 * absolute tick, so events may arrive in any time order. Sorting and conversion to relative times
 * wait until toBytes, which builds a chunk for each track. A track has to come from addTrack
 * before events can go into it.
 */
#include "MidiWriter.h"

#include <QtEndian>
#include <algorithm>

namespace {

// Seven bits go in each byte, and the high bit marks that more follow: 200 becomes 0x81 0x48. Zero
// still yields one byte.
QByteArray variableLength(quint32 value) {
    QByteArray bytes(1, static_cast<char>(value & 0x7f));
    while ((value >>= 7) != 0) {
        bytes.prepend(static_cast<char>(0x80 | (value & 0x7f)));
    }
    return bytes;
}

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Data bytes keep only their low seven bits, because a set high bit would read as a status byte;
// 128 becomes 0.
QByteArray channelMessage(int status, int channel, std::initializer_list<int> data) {
    QByteArray bytes(1, static_cast<char>(status | (channel & 0x0f)));
    for (int value : data) {
        bytes.append(static_cast<char>(value & 0x7f));
    }
    return bytes;
}

QByteArray metaEvent(int type, const QByteArray& data) {
    return QByteArray("\xff") + static_cast<char>(type) +
           variableLength(static_cast<quint32>(data.size())) + data;
}

}  // namespace

MidiWriter::MidiWriter(int ticksPerQuarter) : ticksPerQuarter_(ticksPerQuarter) {}

int MidiWriter::addTrack(const QByteArray& name) {
    tracks_.append(QList<Event>());
    const int track = static_cast<int>(tracks_.size()) - 1;
    // Added first, so the stable sort keeps the name ahead of later settings at tick 0.
    add(track, 0, Order::Setting, metaEvent(0x03, name));
    return track;
}

void MidiWriter::tempo(int track, int tick, int microsPerQuarter) {
    add(track, tick, Order::Setting,
        metaEvent(0x51, bigEndian32(static_cast<quint32>(microsPerQuarter)).mid(1)));
}

// The denominator is given as a power of two: 6/8 is passed as 6 and 3.
void MidiWriter::timeSignature(int track, int tick, int numerator, int denominatorPower) {
    QByteArray data;
    data.append(static_cast<char>(numerator));
    data.append(static_cast<char>(denominatorPower));
    data.append(static_cast<char>(24));  // MIDI clocks per metronome click
    data.append(static_cast<char>(8));   // 32nd notes per quarter
    add(track, tick, Order::Setting, metaEvent(0x58, data));
}

void MidiWriter::programChange(int track, int tick, int channel, int program) {
    add(track, tick, Order::Setting, channelMessage(0xc0, channel, {program}));
}

void MidiWriter::controlChange(int track, int tick, int channel, int control, int value) {
    add(track, tick, Order::Setting, channelMessage(0xb0, channel, {control, value}));
}

void MidiWriter::note(int track, int tick, int duration, int channel, int key, int velocity) {
    add(track, tick, Order::NoteOn, channelMessage(0x90, channel, {key, velocity}));
    add(track, tick + duration, Order::NoteOff, channelMessage(0x80, channel, {key, 0}));
}

void MidiWriter::add(int track, int tick, Order order, const QByteArray& bytes) {
    tracks_[track].append({tick, order, bytes});
}

QByteArray MidiWriter::toBytes() const {
    QByteArray file = "MThd" + bigEndian32(6) + bigEndian16(1) +
                      bigEndian16(static_cast<quint16>(tracks_.size())) +
                      bigEndian16(static_cast<quint16>(ticksPerQuarter_));
    for (const QList<Event>& events : tracks_) {
        file += trackChunk(events);
    }
    return file;
}

QByteArray MidiWriter::trackChunk(QList<Event> events) const {
    // The list is a copy, so sorting leaves the stored track alone. With note-offs first, a key
    // that ends and restarts at tick 480 isn't cut off by its own earlier release.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    QByteArray data;
    int now = 0;
    for (const Event& event : events) {
        // Ticks 0, 480, 480 are written as gaps 0, 480, 0.
        data += variableLength(static_cast<quint32>(event.tick - now)) + event.bytes;
        now = event.tick;
    }
    data += variableLength(0) + metaEvent(0x2f, {});
    return "MTrk" + bigEndian32(static_cast<quint32>(data.size())) + data;
}
