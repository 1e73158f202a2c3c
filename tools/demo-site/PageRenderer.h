#pragma once

#include "library/BookEntry.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// One page of a novel as the publisher's site serves it: a 1240 × 1754 JPEG
// with the running title, paragraphs of text and the page number; page 0 is the
// title page. The file carries the page's text (EmbeddedText). The same book
// and page always give the same bytes. Safe to call from any thread once a
// QGuiApplication exists (fonts).
inline constexpr int kPageWidth = 1240;
inline constexpr int kPageHeight = 1754;

QByteArray RenderPageJpeg(const BookEntry& book, int page);

// A page drawn, and the text drawn on it in reading order: a line for each
// line of the title page and for the running title, the chapter heading, each
// paragraph (as much of it as fits) and the page number.
struct RenderedPage {
    QImage picture;
    QString text;
};
RenderedPage RenderPage(const BookEntry& book, int page);
// The page's JPEG as the site served it before its pages carried their text:
// the picture alone, for what has to find the text in it.
QByteArray RenderPageJpegWithoutText(const BookEntry& book, int page);
