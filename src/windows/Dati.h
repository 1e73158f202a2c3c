#pragma once

#include "forms/Form.h"
#include "pages/ReaderPageState.h"

#include <QMap>
#include <memory>

class HttpClient;
class PageBox;
class PagePicture;
class QPushButton;
class QScrollBar;
class clsResize;

// The reader: one page of the current book at a time, as a band that two
// scroll bars move, with four bookmarks.
//
// The page state (CurrentPage, PageText, PagePath, PageFetched,
// FetchedPagePath) is part of the window object and survives unloading; the
// handlers use its fields as the window's own.
class Dati : public Form, private ReaderPageState {
    Q_OBJECT

public:
    Dati();
    ~Dati() override;

    const ReaderPageState& pageState() const { return *this; }
    // The resizer, which exists from Form_Load to Form_Unload.
    const clsResize* resizer() const { return Resizer.get(); }

    // Controls; touching one loads the window.
    PageBox* Image1();
    QPushButton* seg(int index);
    QPushButton* rich(int index);
    QScrollBar* VScroll();
    QScrollBar* VScroll2();
    QPushButton* indietro();
    QPushButton* esci();
    PagePicture* PictureClip1();
    HttpClient* Inet1();

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload() override;
    bool previewKeyPress(QKeyEvent* event) override;

private:
    void VScroll2_Change();
    void VScroll_change();
    void ShowPage();
    void seg_Click(qint16 Index);
    void rich_Click(qint16 Index);
    void indietro_Click();
    void esci_Click();

    std::unique_ptr<clsResize> Resizer;

    PageBox* Image1_ = nullptr;
    QMap<int, QPushButton*> seg_;
    QMap<int, QPushButton*> rich_;
    QScrollBar* VScroll_ = nullptr;
    QScrollBar* VScroll2_ = nullptr;
    QPushButton* indietro_ = nullptr;
    QPushButton* esci_ = nullptr;
    PagePicture* PictureClip1_ = nullptr;
    HttpClient* Inet1_ = nullptr;
};

Dati& dati();
