#pragma once

#include "display/PagePicture.h"

#include <QImage>
#include <QSize>

// What to decode and scale: a page file, scaled so that a region of `band`
// picture pixels fills a box of `box` device pixels.
struct ScaleRequest {
    PageFile file;
    QSize band;
    QSize box;
    // At night: the scaled page's lightness inverted (NightPicture).
    bool night = false;

    friend bool operator==(const ScaleRequest&, const ScaleRequest&) = default;
};

// A whole page decoded once and smoothly scaled for a box: any band of it is a
// plain box-sized part of it. It keeps the file it was decoded from, bytes and
// all, so that it serves only a file that holds those very bytes.
struct ScaledPage {
    PageFile file;
    QSize band;
    QSize box;
    QSize pictureSize;   // of the whole page, unscaled
    QImage image;        // null when the bytes are no picture
    bool night = false;  // the image is the page at night

    // Decodes and scales the page. Safe on any thread.
    static ScaledPage decode(const ScaleRequest& request);

    // How large a picture of `picture` pixels is scaled so that `band` of it
    // fills `box`.
    static QSize scaledSize(QSize picture, QSize band, QSize box);
    // `length` pixels of a band `from` pixels long, in a box `to` pixels long.
    static int scaledLength(int length, int to, int from);

    bool isFor(const ScaleRequest& request) const {
        return file == request.file && band == request.band && box == request.box &&
               night == request.night;
    }
};
