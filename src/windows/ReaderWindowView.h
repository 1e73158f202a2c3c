#pragma once

#include "reader/ReaderView.h"

class HttpClient;
class PageBox;
class PagePicture;
class PageTextActions;
class QScrollBar;
class QWidget;

// The reader window's controls as its page flow sees them. Setting a bar goes
// through QScrollBar::setValue, whose valueChanged runs the window's change
// handler at once and only for a new value.
class ReaderWindowView final : public ReaderView {
public:
    struct Controls {
        QWidget* window = nullptr;
        PageBox* Image1 = nullptr;
        PagePicture* PictureClip1 = nullptr;
        QScrollBar* VScroll = nullptr;
        QScrollBar* VScroll2 = nullptr;
        HttpClient* Inet1 = nullptr;
        PageTextActions* textActions = nullptr;
    };

    explicit ReaderWindowView(const Controls& controls) : c_(controls) {}

    int pageBarValue() const override;
    void setPageBarValue(int value) override;
    int pageBarMinimum() const override;
    int pageBarMaximum() const override;
    void setPageBarMaximum(int maximum) override;
    int bandBarValue() const override;
    void setBandBarValue(int value) override;
    void setTitle(const QString& title) override;
    void pageShown() override;
    void clearPicture() override;
    void loadPicture(const QString& path) override;
    void showBand(const QRect& band) override;
    void decodeAhead(const QStringList& paths, QSize band) override;
    std::unique_ptr<DownloadHold> holdForDownload() override;

private:
    Controls c_;
};
