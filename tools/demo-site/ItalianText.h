#pragma once

#include <QString>
#include <QtGlobal>

// Prose that reads like Italian at a glance: real common words mixed with
// words built from Italian syllables. The same seed always gives the same text.
class ItalianText {
public:
    explicit ItalianText(quint64 seed);

    // One paragraph of a few sentences.
    QString paragraph();

private:
    QString sentence();
    QString word();
    QString madeUpWord();
    int below(int bound);
    quint64 next();

    quint64 state_;
};
