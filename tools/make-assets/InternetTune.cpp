/*
 * Turns the chord and melody text of the sections below into a four-part MIDI file. The arranger
 * sets up its tracks on construction, then walks the sections bar by bar; for each bar the melody,
 * accompaniment and drum methods write at the same shared start tick, which moves on only when all
 * three are done. Malformed tune text raises an exception that passes out to the caller, so a
 * mistake in the tables yields no file at all.
 */
#include "InternetTune.h"

#include "MidiWriter.h"

#include <QStringList>
#include <stdexcept>

namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int kEighth = kTicksPerQuarter / 2;
constexpr int kBar = 8 * kEighth;
// 60,000,000 microseconds in a minute / 138, rounded.
constexpr int kMicrosPerQuarter = 434783;  // 138 beats a minute
constexpr int kLowestChordKey = 53;        // F3: chords are voiced within the octave above

// General MIDI channels and programs (numbered from 0).
struct Part {
    const char* name;
    int channel;
    int program;
    int volume;
    int pan;
};
constexpr Part kMelody{"Flauto", 0, 73, 118, 64};
constexpr Part kChords{"Piano elettrico", 1, 4, 82, 44};
constexpr Part kBass{"Basso", 2, 33, 104, 64};
constexpr Part kDrums{"Batteria", 9, 0, 96, 64};

// One section: a chord per bar, and the melody as "note:eighths" tokens
// ("r" rests), bars separated by "|".
struct Section {
    const char* chords;
    const char* melody;
};

// The sections play in this order, 2 + 8 + 8 + 8 + 2 = 28 bars. The arranger treats the first and
// last entries specially, so moving them changes the drums and the ending.
const Section kSections[] = {
    // Introduction, with a pick-up into the theme.
    {"C G", "r:8 | r:4 G4:1 A4:1 B4:1 D5:1"},
    // The theme.
    {"C Am F G C Am Dm G",
     "C5:2 E5:1 G5:2 E5:1 C5:2 | A4:2 C5:1 E5:3 D5:2 | C5:1 A4:1 F4:1 A4:1 C5:2 F5:2 | "
     "D5:3 B4:1 G4:2 B4:1 D5:1 | E5:2 G5:1 C6:2 B5:1 A5:1 G5:1 | A5:2 G5:1 E5:2 C5:1 D5:1 E5:1 | "
     "F5:2 E5:1 D5:2 A4:1 B4:1 C5:1 | D5:4 r:2 G4:1 B4:1"},
    // The theme again, closing on the tonic.
    {"C Am F G F G C C",
     "C5:2 E5:1 G5:2 E5:1 C5:2 | A4:2 C5:1 E5:3 D5:2 | C5:1 A4:1 F4:1 A4:1 C5:2 F5:2 | "
     "D5:3 B4:1 G4:2 A4:1 B4:1 | C5:2 F5:1 A5:2 G5:1 F5:2 | D5:2 G5:1 B5:2 A5:1 G5:2 | "
     "E5:2 D5:1 C5:1 D5:2 E5:2 | C5:4 r:2 E5:1 F5:1"},
    // The bridge, an octave higher.
    {"F G Em Am Dm G F G",
     "A5:3 G5:1 F5:2 A5:2 | G5:3 F5:1 D5:2 B4:2 | E5:1 G5:1 B5:2 G5:1 E5:1 G5:2 | "
     "A5:4 r:2 C6:1 A5:1 | D6:3 C6:1 A5:2 F5:2 | B5:3 A5:1 G5:2 D5:2 | "
     "C6:2 A5:1 F5:2 A5:1 C6:2 | B5:2 D6:2 B5:1 A5:1 G5:1 B5:1"},
    // The ending.
    {"C C", "C6:2 G5:1 E5:1 G5:2 C6:2 | C6:8"},
};

// Drum notes of the General MIDI percussion map.
constexpr int kKick = 36;
constexpr int kSnare = 38;
constexpr int kClosedHat = 42;
constexpr int kCrash = 49;

int pitchClass(QChar letter) {
    // A letter's position is its number of semitones above C: D is 2, F is 5, B is 11. The spaces
    // stand for the black keys, which is why a space must be refused although it would be found.
    static const QString letters = QStringLiteral("C D EF G A B");
    const qsizetype index = letters.indexOf(letter);
    if (letter == QLatin1Char(' ') || index < 0) {
        throw std::invalid_argument("not a note name");
    }
    return static_cast<int>(index);
}

// "C5" is 72, "F#4" is 66 (middle C, "C4", is 60).
int midiKey(const QString& name) {
    int key = pitchClass(name.front());
    int at = 1;
    // An octave number has to follow the letter, as this character is read without a length check.
    // "Bb3" gives 11 - 1 + 12 * 4 = 58.
    if (name.at(at) == QLatin1Char('#')) {
        ++key, ++at;
    } else if (name.at(at) == QLatin1Char('b')) {
        --key, ++at;
    }
    return key + 12 * (name.mid(at).toInt() + 1);
}

// The pitch classes of a chord symbol such as "C", "Am" or "G7".
QList<int> chordTones(const QString& symbol) {
    const int root = pitchClass(symbol.front());
    const bool minor = symbol.contains(QLatin1Char('m'));
    // The root stays first because the bass line reads it from there. "Am" gives 9, then 12 % 12 =
    // 0, then 16 % 12 = 4.
    QList<int> tones = {root, (root + (minor ? 3 : 4)) % 12, (root + 7) % 12};
    if (symbol.endsWith(QLatin1Char('7'))) {
        tones.append((root + 10) % 12);
    }
    return tones;
}

class Arranger {
public:
    Arranger() : midi_(kTicksPerQuarter) {
        conductor_ = midi_.addTrack("Internet");
        midi_.tempo(conductor_, 0, kMicrosPerQuarter);
        midi_.timeSignature(conductor_, 0, 4, 2);
        // This order fixes the indices in `tracks_` that the bar methods use: 0 melody, 1 chords,
        // 2 bass, 3 drums.
        for (const Part& part : {kMelody, kChords, kBass, kDrums}) {
            const int track = midi_.addTrack(part.name);
            // General MIDI keeps channel 9, counted from 0, for percussion, where the key picks
            // the instrument; the drums therefore get no program.
            if (part.channel != kDrums.channel) {
                midi_.programChange(track, 0, part.channel, part.program);
                midi_.controlChange(track, 0, part.channel, 91, 40);  // reverb
            }
            midi_.controlChange(track, 0, part.channel, 7, part.volume);
            midi_.controlChange(track, 0, part.channel, 10, part.pan);
            tracks_.append(track);
        }
    }

    // Meant for one call per Arranger: `start_` is not set back, so a second call would add the
    // tune again after the first.
    QByteArray arrange() {
        const int sections = static_cast<int>(std::size(kSections));
        for (int s = 0; s < sections; ++s) {
            const bool first = s == 0;
            const bool last = s == sections - 1;
            const QStringList chords =
                QString::fromLatin1(kSections[s].chords).split(QLatin1Char(' '));
            const QStringList bars =
                QString::fromLatin1(kSections[s].melody).split(QLatin1Char('|'));
            if (bars.size() != chords.size()) {
                throw std::logic_error("a section needs as many melody bars as chords");
            }
            for (int b = 0; b < chords.size(); ++b) {
                const bool finalBar = last && b == chords.size() - 1;
                // The last bar of each section but the final one gets a drum fill leading into the
                // next.
                const bool fill = !last && b == chords.size() - 1;
                melodyBar(bars[b]);
                accompanimentBar(chords[b], finalBar);
                // The opening bar counts as the intro and not as a section start, so it has no
                // crash.
                drumBar(first && b == 0, b == 0 && !first, fill, finalBar);
                start_ += kBar;
            }
        }
        return midi_.toBytes();
    }

private:
    void melodyBar(const QString& bar) {
        int at = start_;
        for (const QString& token : bar.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = token.split(QLatin1Char(':'));
            // Lengths are in eighths: "E5:3" lasts 3 * 240 = 720 ticks. A rest only moves `at`
            // forward.
            const int length = parts.at(1).toInt() * kEighth;
            if (parts.at(0) != QLatin1String("r")) {
                // Notes on the beat a little louder than those between.
                const int velocity = (at - start_) % kTicksPerQuarter == 0 ? 104 : 92;
                // Stopping 20 ticks early separates repeated notes; `at` still advances by the
                // full length, so the rhythm does not drift.
                midi_.note(tracks_[0], at, length - 20, kMelody.channel, midiKey(parts.at(0)),
                           velocity);
            }
            at += length;
        }
        // A bar that is too short or too long would no longer line up with the chords and drums,
        // which assume exactly 1920 ticks.
        if (at != start_ + kBar) {
            throw std::logic_error("a melody bar must last four beats");
        }
    }

    void accompanimentBar(const QString& chord, bool finalBar) {
        const QList<int> tones = chordTones(chord);
        const int root = 36 + tones.front();  // bass in the second octave
        // Chord hits in a 3 + 3 + 2 rhythm; the last bar holds one chord.
        const QList<QPair<int, int>> hits = finalBar
                                                ? QList<QPair<int, int>>{{0, 8}}
                                                : QList<QPair<int, int>>{{0, 3}, {3, 3}, {6, 2}};
        for (const auto& [at, length] : hits) {
            for (int tone : tones) {
                // Moves each tone into keys 53 to 64, so neighbouring chords stay close together.
                // Tone 0 gives 53 + (0 - 5 + 12) % 12 = 60; without the + 12 the remainder could
                // be negative. "Am" becomes 57, 60, 64.
                const int key = kLowestChordKey + (tone - kLowestChordKey % 12 + 12) % 12;
                midi_.note(tracks_[1], start_ + at * kEighth, length * kEighth - 30,
                           kChords.channel, key, at == 0 ? 76 : 66);
            }
        }
        if (finalBar) {
            midi_.note(tracks_[2], start_, kBar, kBass.channel, root, 100);
            return;
        }
        // Root, fifth, root, octave, fifth: a bass that skips along.
        const QList<QPair<int, int>> bass = {
            {0, root}, {2, root + 7}, {3, root}, {4, root + 12}, {6, root + 7}};
        for (qsizetype i = 0; i < bass.size(); ++i) {
            const int at = bass[i].first;
            // Each note lasts until the next one starts, the last until the bar line at eighth 8.
            // The fifth at eighth 2 thus sounds for 240 - 20 = 220 ticks.
            const int next = i + 1 < bass.size() ? bass[i + 1].first : 8;
            midi_.note(tracks_[2], start_ + at * kEighth, (next - at) * kEighth - 20, kBass.channel,
                       bass[i].second, at % 4 == 0 ? 100 : 86);
        }
    }

    void drumBar(bool intro, bool sectionStart, bool fill, bool finalBar) {
        const auto hit = [this](int eighth, int key, int velocity) {
            midi_.note(tracks_[3], start_ + eighth * kEighth, kEighth / 2, kDrums.channel, key,
                       velocity);
        };
        if (sectionStart || finalBar) {
            hit(0, kCrash, 100);
        }
        // The closing bar has one crash and kick, under the held chord and bass note.
        if (finalBar) {
            hit(0, kKick, 110);
            return;
        }
        for (int eighth = 0; eighth < 8; ++eighth) {
            hit(eighth, kClosedHat, eighth % 2 == 0 ? 72 : 54);
        }
        if (intro) {
            return;  // the first bar: the hi-hat alone counts in
        }
        for (int eighth : {0, 3, 4}) {
            hit(eighth, kKick, eighth == 0 ? 108 : 96);
        }
        if (fill) {
            for (int eighth : {4, 5, 6, 7}) {
                // The fill swells through velocities 80, 86, 92 and 98, and replaces the usual
                // snare on eighths 2 and 6.
                hit(eighth, kSnare, 80 + 6 * (eighth - 4));
            }
        } else {
            hit(2, kSnare, 96);
            hit(6, kSnare, 96);
        }
    }

    MidiWriter midi_;
    int conductor_ = 0;
    QList<int> tracks_;
    // Tick at which the current bar begins; the bar methods read it and only arrange() advances
    // it.
    int start_ = 0;
};

}  // namespace

QByteArray internetTune() {
    return Arranger().arrange();
}
