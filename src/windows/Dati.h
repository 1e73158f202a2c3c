#pragma once

#include "forms/Form.h"
#include "forms/FormResizer.h"
#include "pages/ReaderPageState.h"
#include "reader/ReaderSession.h"

#include <QCoroTask>
#include <QMap>
#include <memory>

class HttpClient;
class PageBox;
class PagePicture;
class PageTextActions;
class QPushButton;
class QScrollBar;
class ReaderWindowView;
class ReaderKeys;

// The reader: one page of the current book at a time, as a band that two
// scroll bars move, with four bookmarks.
//
// The page flow and its state (CurrentPage, PageText, PagePath, PageFetched,
// FetchedPagePath) are the window object's ReaderSession, which survives
// unloading; each handler forwards to it and the window keeps the controls.
// The reader opens on the book that is current when it loads, and keeps it
// until it unloads.
//
// A page change after the opening pages awaits its download; the change
// handler runs as the page bar's value changes, from code too, and a handler
// that sets the bar awaits the change it set off (pageChange()).
class Dati : public Form {
    Q_OBJECT

public:
    Dati();
    ~Dati() override;

    const ReaderPageState& pageState() const { return Session.pageState(); }
    ReaderSession& session() { return Session; }
    // The resizer, which exists from Form_Load to Form_Unload.
    const clsResize* resizer() const { return Resizer.get(); }

    // Controls; touching one loads the window.
    PageBox* Image1() { return loaded(Image1_); }
    QPushButton* seg(int index) { return loaded(seg_).value(index); }
    QPushButton* rich(int index) { return loaded(rich_).value(index); }
    QScrollBar* VScroll() { return loaded(VScroll_); }
    QScrollBar* VScroll2() { return loaded(VScroll2_); }
    QPushButton* indietro() { return loaded(indietro_); }
    QPushButton* esci() { return loaded(esci_); }
    PagePicture* PictureClip1() { return loaded(PictureClip1_); }
    HttpClient* Inet1() { return loaded(Inet1_); }

    // The page change under way, if one awaits its download; done otherwise.
    QCoro::Task<>& pageChange() { return Session.pageChange(); }

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload() override;
    bool previewKeyPress(QKeyEvent* event) override;

private:
    void VScroll2_Change();
    void VScroll_change();
    void seg_Click(qint16 Index);
    QCoro::Task<> rich_Click(qint16 Index);
    void indietro_Click();
    void esci_Click();

    FormResizer Resizer;
    ReaderSession Session;
    // The controls as the session sees them, from Form_Load to Form_Unload.
    std::unique_ptr<ReaderWindowView> View;

    PageBox* Image1_ = nullptr;
    QMap<int, QPushButton*> seg_;
    QMap<int, QPushButton*> rich_;
    QScrollBar* VScroll_ = nullptr;
    QScrollBar* VScroll2_ = nullptr;
    QPushButton* indietro_ = nullptr;
    QPushButton* esci_ = nullptr;
    PagePicture* PictureClip1_ = nullptr;
    HttpClient* Inet1_ = nullptr;
    PageTextActions* textActions_ = nullptr;
    ReaderKeys* keys_ = nullptr;
};

Dati& dati();
