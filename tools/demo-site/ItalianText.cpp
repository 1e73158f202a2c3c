/*
 * Builds Italian-looking filler text from a seed. A paragraph joins sentences, a sentence joins
 * words, and a word comes from a table or is put together from syllables. Every choice draws from
 * the one state_, so the same seed and the same calls in the same order give the same text; one
 * draw more or less changes what follows.
 */
#include "ItalianText.h"

#include <array>

namespace {

constexpr std::array kCommonWords = {
    "e",        "di",       "che",     "il",      "la",      "non",    "un",     "una",
    "per",      "si",       "nel",     "come",    "con",     "era",    "aveva",  "lei",
    "lui",      "sul",      "della",   "alla",    "dalla",   "quando", "ancora", "poi",
    "sempre",   "casa",     "notte",   "mare",    "sera",    "giorno", "strada", "porta",
    "finestra", "silenzio", "lettera", "voce",    "mano",    "occhi",  "cuore",  "tempo",
    "padre",    "madre",    "paese",   "vento",   "pioggia", "luce",   "ombra",  "tavolo",
    "guardava", "diceva",   "sapeva",  "pensava", "rimase",  "disse",  "tornò",  "aspettava",
    "sentiva",  "cercava",  "lontano", "piano",   "vecchio", "nuova",  "lungo",  "bianca",
    "forse",    "ormai",    "appena",  "dopo",    "prima",   "mentre", "senza",  "verso",
};

constexpr std::array kSyllables = {
    "ca",  "ro",  "la",   "mi",  "te",  "so",  "ne",  "ri",  "va",  "lo",  "to",  "di",  "pa",
    "sta", "gio", "chia", "men", "tra", "per", "con", "bel", "ven", "cor", "dal", "fio", "gna",
};

constexpr std::array kEndings = {"a", "e", "i", "o", "to", "ta", "re", "no", "ne", "va"};

template <std::size_t N>
QString pick(const std::array<const char*, N>& words, int index) {
    return QString::fromUtf8(words[static_cast<std::size_t>(index)]);
}

}  // namespace

ItalianText::ItalianText(quint64 seed) : state_(seed) {}

QString ItalianText::paragraph() {
    const int sentences = 2 + below(5);
    QString text;
    for (int i = 0; i < sentences; ++i) {
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += sentence();
    }
    return text;
}

QString ItalianText::sentence() {
    const int words = 6 + below(16);
    QString text;
    for (int i = 0; i < words; ++i) {
        QString w = word();
        if (i == 0) {
            // No table entry is empty, so w[0] exists.
            w[0] = w[0].toUpper();
        } else {
            text += QLatin1Char(' ');
        }
        text += w;
        // No comma follows the first three words or the last two: with six words only the fourth
        // (i = 3) can have one. below(9) draws only at the places allowed.
        if (i > 2 && i < words - 2 && below(9) == 0) {
            text += QLatin1Char(',');
        }
    }
    // The repeated full stop is a weight: four sentences in six end with it, one with each other
    // mark.
    static const QString kStops = QStringLiteral("....?!");
    return text + kStops[below(static_cast<int>(kStops.size()))];
}

QString ItalianText::word() {
    if (below(5) == 0) {
        return madeUpWord();
    }
    return pick(kCommonWords, below(static_cast<int>(kCommonWords.size())));
}

QString ItalianText::madeUpWord() {
    QString w;
    // One to three syllables, then an ending: "ro" and "to" give "roto".
    const int syllables = 1 + below(3);
    for (int i = 0; i < syllables; ++i) {
        w += pick(kSyllables, below(static_cast<int>(kSyllables.size())));
    }
    return w + pick(kEndings, below(static_cast<int>(kEndings.size())));
}

int ItalianText::below(int bound) {
    // bound must be positive, as zero would divide by zero; the result runs from 0 to bound - 1.
    return static_cast<int>(next() % static_cast<quint64>(bound));
}

// splitmix64: small, fast and the same on every platform.
quint64 ItalianText::next() {
    quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
