#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

// What the reader's page flow asks of its window: two scroll bars, the picture
// box with its clip and the title. The window owns the controls; the session
// only sets and reads them.
//
// The bars keep the rule the page flow relies on: setting a bar's value that
// differs from the present one runs the bar's change handler at once, before
// the setter returns; setting the value it has runs nothing.
class ReaderView {
public:
    // Held while the session awaits a download, released when it has ended.
    class DownloadHold {
    public:
        virtual ~DownloadHold() = default;
    };

    virtual ~ReaderView() = default;

    // The page bar (VScroll2).
    virtual int pageBarValue() const = 0;
    virtual void setPageBarValue(int value) = 0;
    virtual int pageBarMinimum() const = 0;
    virtual int pageBarMaximum() const = 0;
    virtual void setPageBarMaximum(int maximum) = 0;

    // The band bar (VScroll): the band's top row.
    virtual int bandBarValue() const = 0;
    virtual void setBandBarValue(int value) = 0;

    virtual void setTitle(const QString& title) = 0;
    // The page and band now shown, title set: what follows them (the page's
    // text as assistive technologies read it) catches up.
    virtual void pageShown() = 0;

    // Image1: emptied, then the whole page read from `path`; a file that is
    // missing or no picture leaves it empty.
    virtual void clearPicture() = 0;
    virtual void loadPicture(const QString& path) = 0;
    // PictureClip1: takes the picture the box holds and puts the part inside
    // `band` (pixels of the page) into the box in its place. No picture, or a
    // band outside it, leaves the box as it is.
    virtual void showBand(const QRect& band) = 0;

    // The page files next to the one shown, to decode from the page folder.
    virtual void decodeAhead(const QStringList& paths, QSize band) = 0;

    // The window's state while a download is awaited (busy, Esc giving it up).
    virtual std::unique_ptr<DownloadHold> holdForDownload() = 0;
};
