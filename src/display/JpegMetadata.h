#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

// How a JPEG picture is meant to be shown, as cameras and colour-managed tools
// write it: the Exif orientation (APP1) and the ICC colour profile (APP2,
// possibly in several chunks). Read from the segments' own bytes, which come
// from outside: every count and offset is checked against the bytes there are
// before it is used, and a damaged segment counts as absent.
class JpegMetadata {
public:
    // The largest profile taken; a larger one is ignored (the picture is shown
    // in its own colours). Common profiles are a few hundred bytes to a few
    // tens of kilobytes.
    static constexpr qsizetype kMaxProfileBytes = qsizetype{1} << 20;

    // How many of a segment's first bytes tell what it holds.
    static constexpr qsizetype kIdLength = 14;

    // True when an APP1 segment starting with `start` (its first kIdLength
    // bytes after its length, or all when fewer) is to be read whole: the
    // first Exif segment.
    bool wantsApp1(QByteArrayView start) const;
    // True when an APP2 segment of `length` bytes after its length starting
    // with `start` is to be read whole: a chunk of an ICC profile that stays
    // within the bound. Both are checked before the segment's bytes are read.
    bool wantsApp2(qsizetype length, QByteArrayView start) const;
    // Takes the bytes of an APP1 segment after its length: the orientation of
    // the first Exif segment counts.
    void addApp1(QByteArrayView payload);
    // Takes the bytes of an APP2 segment after its length: one chunk of an ICC
    // profile, or something else, ignored.
    void addApp2(QByteArrayView payload);

    // 1 (upright) to 8, as Exif numbers them.
    int orientation() const { return orientation_; }
    // The whole profile when every chunk of it was there, in order and
    // consistent; empty otherwise.
    QByteArray profile() const;

    // True when the picture is shown as it is stored.
    bool isPlain() const { return orientation_ == 1 && chunks_.empty(); }

    // The size of the picture as shown, for a picture stored at `stored`.
    QSize shownSize(QSize stored) const;
    // The part of the stored picture that shows as `shown`.
    QRect storedRect(const QRect& shown, QSize stored) const;
    // The part `piece` (cut by storedRect()) as it is shown: turned and
    // mirrored as the orientation says, its colours converted to sRGB.
    QImage shown(const QImage& piece) const;
    // The same only turned and mirrored, its colours as they are.
    QImage oriented(const QImage& piece) const;

private:
    bool transposes() const { return orientation_ >= 5; }
    QImage inSrgb(QImage piece) const;

    int orientation_ = 1;
    bool exifSeen_ = false;
    // The chunks of the profile by their number, from 1; a chunk not yet
    // there is empty.
    std::vector<QByteArray> chunks_;
    qsizetype chunkBytes_ = 0;
    bool chunksDamaged_ = false;
};
