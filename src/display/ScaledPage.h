#pragma once

#include "display/PagePicture.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// What to decode and scale: the page file at `path`, scaled so that a region
// of `band` picture pixels fills a box of `box` device pixels.
struct ScaleRequest {
    QString path;
    QSize band;
    QSize box;
    // The file as it was when the request was made; nothing when not looked at.
    std::optional<PageFileStamp> expected;

    bool sameTarget(const ScaleRequest& other) const {
        return path == other.path && band == other.band && box == other.box;
    }
};

// A whole page decoded once and smoothly scaled for a box: any band of it is a
// plain box-sized part of it. It keeps the bytes it was decoded from, so that a
// file written anew with the same bytes (a page downloaded again) is known to
// hold the same picture.
struct ScaledPage {
    // The file as it was before its bytes were read; a time that matches no
    // file when the file changed while it was read.
    PageFileStamp file;
    QByteArray bytes;
    QSize band;
    QSize box;
    QSize pictureSize;  // of the whole page, unscaled
    QImage image;       // null when the bytes are no picture

    // Reads, decodes and scales the page. Safe on any thread.
    static ScaledPage decode(const ScaleRequest& request);

    // How large a picture of `picture` pixels is scaled so that `band` of it
    // fills `box`.
    static QSize scaledSize(QSize picture, QSize band, QSize box);

    // True when the file now described by `now` holds the bytes this page was
    // decoded from: the same stamp, or else the same bytes read again.
    bool holds(const PageFileStamp& now) const;
};
