/*
 * Builds the reader window and passes what the user does in it to the session, which holds the
 * page flow. createControls() makes and connects the widgets; Form_Load() then wraps them in a
 * view, opens the session on the current book and shows its first page. From there the page bar
 * leads to changePage(), the band bar to moveBand() and the bookmark buttons to storing or
 * recalling a page. Form_Unload() takes the resizer, session and view down in that order.
 */
#include "windows/Dati.h"

#include "app/AppState.h"
#include "app/NumberText.h"
#include "app/ReaderSettings.h"
#include "display/PageBox.h"
#include "display/PagePicture.h"
#include "forms/FormWidget.h"
#include "forms/FullScreen.h"
#include "forms/ScrollBarStyle.h"
#include "net/HttpClient.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/PageTextActions.h"
#include "windows/ReaderKeys.h"
#include "windows/ReaderWindowView.h"
#include "windows/WindowFlow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The bookmark buttons in tab order: store (seg) in the left column, recall
// (rich) in the right one.
struct BookmarkButton {
    bool store;
    int index;
    double left;
    double top;
};
constexpr BookmarkButton kBookmarkButtons[] = {
    {true, 1, 8040, 120}, {true, 2, 8040, 360}, {false, 1, 8280, 120}, {false, 2, 8280, 360},
    {true, 3, 8040, 600}, {true, 4, 8040, 840}, {false, 3, 8280, 600}, {false, 4, 8280, 840},
};
// In twips, like the positions above. The buttons stand 240 apart, so neighbours overlap by 15,
// one pixel at 96 dots an inch.
constexpr double kBookmarkButtonSize = 255;

constexpr quint8 kScreenPercent = 75;
constexpr double kOuterWidth = 9600;
constexpr double kOuterHeight = 6825;

QScrollBar* makeScrollBar(QWidget* window, QStyle* style, int maximum, int smallChange,
                          int largeChange) {
    auto* bar = new QScrollBar(Qt::Vertical, window);
    // Fusion's bars go through Qt's painting threads at every turn of the page
    // and hold up its first picture.
    bar->setStyle(style);
    bar->setRange(0, maximum);
    bar->setSingleStep(smallChange);
    bar->setPageStep(largeChange);
    // The value changes when the thumb is let go, not at every step of a drag.
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

}  // namespace

Dati::Dati() : Form(QStringLiteral("dati"), QSizeF(8580, 6315)) {}

// Defined here because the header only forward-declares ReaderWindowView, and the unique_ptr needs
// the whole type to delete it.
Dati::~Dati() = default;

// Qt's default Tab order is the order in which widgets are created, so moving a block here also
// moves its controls in that order.
void Dati::createControls(FormWidget* window) {
    window->setWindowTitle(QStringLiteral("Paginora"));
    FullScreen::addTo(window);

    Image1_ = addControl(new PageBox(window), QStringLiteral("Image1"));
    place(Image1_, 120, 120, 7815, 6135);
    // The page is the reader's document: the first stop of the focus, where
    // the window opens and a screen reader's user lands.
    Image1_->setFocusPolicy(Qt::StrongFocus);
    // Turning the wheel over the page acts as if over the band bar. The lambda reads VScroll_ when
    // the event comes, so the bar may be created further down.
    connect(Image1_, &PageBox::wheelTurned, this,
            [this](QWheelEvent* event) { QCoreApplication::sendEvent(VScroll_, event); });

    // This object outlives its window, so the maps may still hold the buttons of an earlier load.
    seg_.clear();
    rich_.clear();
    for (const BookmarkButton& b : kBookmarkButtons) {
        const QString caption =
            (b.store ? QStringLiteral("s") : QStringLiteral("r")) + QString::number(b.index);
        const QString name =
            (b.store ? QStringLiteral("seg(%1)") : QStringLiteral("rich(%1)")).arg(b.index);
        auto* button = addControl(new QPushButton(caption, window), name);
        place(button, b.left, b.top, kBookmarkButtonSize, kBookmarkButtonSize);
        const auto index = static_cast<qint16>(b.index);
        if (b.store) {
            seg_.insert(b.index, button);
            connect(button, &QPushButton::clicked, this, [this, index] { seg_Click(index); });
        } else {
            rich_.insert(b.index, button);
            connect(button, &QPushButton::clicked, this, [this, index] { rich_Click(index); });
        }
    }

    // The window owns the style its bars share.
    auto* barStyle = new ScrollBarStyle;
    // QWidget::setStyle() takes no ownership; this parent is what frees the style.
    barStyle->setParent(window);
    VScroll_ =
        addControl(makeScrollBar(window, barStyle,
                                 ReaderSession::bandBarMaximum(appState().ViewHeight), 40, 120),
                   QStringLiteral("VScroll"));
    place(VScroll_, 8040, 1080, 255, 4095);
    VScroll_->setAccessibleName(QStringLiteral("parte della pagina"));
    connect(VScroll_, &QScrollBar::valueChanged, this, &Dati::VScroll_change);

    // With a range of 0 to 0 the bar has a single value, so it cannot set off a page change while
    // the session is not yet open.
    VScroll2_ = addControl(makeScrollBar(window, barStyle, 0, 1, 5), QStringLiteral("VScroll2"));
    place(VScroll2_, 8280, 1080, 255, 4095);
    VScroll2_->setAccessibleName(QStringLiteral("pagina"));
    connect(VScroll2_, &QScrollBar::valueChanged, this, &Dati::VScroll2_Change);

    indietro_ =
        addControl(new QPushButton(QStringLiteral("&menu"), window), QStringLiteral("indietro"));
    place(indietro_, 8040, 5520, 495, 375);
    connect(indietro_, &QPushButton::clicked, this, &Dati::indietro_Click);

    esci_ = addControl(new QPushButton(QStringLiteral("&E&SCI"), window), QStringLiteral("esci"));
    esci_->setToolTip(QStringLiteral("clicca per uscire dall'applicazione"));
    place(esci_, 8040, 5880, 495, 375);
    connect(esci_, &QPushButton::clicked, this, &Dati::esci_Click);

    PictureClip1_ = addControl(new PagePicture(window), QStringLiteral("PictureClip1"));
    Inet1_ = addControl(new HttpClient(window), QStringLiteral("Inet1"));
    // Takes the pointers as they are now, so both controls must already exist.
    textActions_ = new PageTextActions(window, Image1_, VScroll2_, Session);
    keys_ = new ReaderKeys(*this, window);
}

void Dati::Form_Load() {
    View = std::make_unique<ReaderWindowView>(ReaderWindowView::Controls{
        widget(), Image1_, PictureClip1_, VScroll_, VScroll2_, Inet1_, textActions_});
    Session.open(*View, *Inet1_, BookPages::ofCurrentBook());
    // The bounds must match the indexes in kBookmarkButtons: operator[] on a missing key would
    // insert a null button, and the next call would go through it.
    for (qint16 n = 1; n <= 4; ++n) {
        seg_[n]->setToolTip(QStringLiteral("memorizza la pagina corrente con il segnalibro n.") +
                            NumberText(n));
        rich_[n]->setToolTip(QStringLiteral("richiama la pagina memorizzata con il segnalibro n.") +
                             NumberText(n));
    }
    // Set before the first page is shown, so that the page box already knows the mode when the
    // page reaches it.
    Image1_->setNight(ReaderSettings::night());
    Session.showFirstPage();
    Resizer.start(*this, kScreenPercent, kOuterWidth, kOuterHeight);
}

void Dati::Form_Resize() {
    Resizer.resizeControls();
}

void Dati::Form_Unload() {
    Resizer.stop();
    // The session was opened on *View, so it is closed while the view still exists.
    Session.close();
    View.reset();
}

// Page change; one after the opening pages awaits its download.
void Dati::VScroll2_Change() {
    Session.changePage();
}

// Band move and redisplay of the current page.
void Dati::VScroll_change() {
    Session.moveBand();
}

// A bookmark not stored is said: the user would later be taken to the old page.
void Dati::seg_Click(qint16 Index) {
    if (const auto failure = Session.storeBookmark(Index).failure()) {
        QMessageBox box(QMessageBox::Warning, appState().MessageTitle,
                        BookmarkFile::storeFailureText(Index, *failure), QMessageBox::Ok, widget());
        box.exec();
    }
}

// The caller may await the recall through the returned task. The button's connection drops it, and
// a QCoro coroutine runs on without its task being held.
QCoro::Task<> Dati::rich_Click(qint16 Index) {
    return Session.recallBookmark(Index);
}

// unload() ends the window but not this object, which dati() never deletes, so the steps after it
// can still run.
void Dati::indietro_Click() {
    unload();
    if (frmSplash().isLoaded()) {
        frmSplash().unload();
    }
    menu().show();
}

void Dati::esci_Click() {
    ReturnToTitle();
}

bool Dati::previewKeyPress(QKeyEvent* event) {
    return keys_->press(event);
}

// Created at first use and left undeleted, so no window is destroyed during static destruction,
// when the QApplication may be gone.
Dati& dati() {
    static auto* window = new Dati;
    return *window;
}
