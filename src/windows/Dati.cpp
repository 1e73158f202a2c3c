#include "windows/Dati.h"

#include "app/AppState.h"
#include "app/NumberText.h"
#include "display/PageBox.h"
#include "display/PagePicture.h"
#include "forms/BusyState.h"
#include "forms/FormWidget.h"
#include "forms/FullScreen.h"
#include "forms/ScrollBarStyle.h"
#include "net/HttpClient.h"
#include "pages/PageCache.h"
#include "windows/BookmarkFile.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <utility>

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
constexpr double kBookmarkButtonSize = 255;

// Page images are this many pixel rows high; the band moves down to the last.
constexpr int kPageRows = 1754;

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

Dati::~Dati() = default;

void Dati::createControls(FormWidget* window) {
    window->setWindowTitle(QStringLiteral("Paginora"));
    FullScreen::addTo(window);

    Image1_ = addControl(new PageBox(window), QStringLiteral("Image1"));
    place(Image1_, 120, 120, 7815, 6135);
    connect(Image1_, &PageBox::wheelTurned, this,
            [this](QWheelEvent* event) { QCoreApplication::sendEvent(VScroll_, event); });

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
    barStyle->setParent(window);
    VScroll_ =
        addControl(makeScrollBar(window, barStyle, kPageRows - appState().ViewHeight, 40, 120),
                   QStringLiteral("VScroll"));
    place(VScroll_, 8040, 1080, 255, 4095);
    VScroll_->setAccessibleName(QStringLiteral("parte della pagina"));
    connect(VScroll_, &QScrollBar::valueChanged, this, &Dati::VScroll_change);

    VScroll2_ = addControl(makeScrollBar(window, barStyle, 0, 1, 5), QStringLiteral("VScroll2"));
    place(VScroll2_, 8280, 1080, 255, 4095);
    VScroll2_->setAccessibleName(QStringLiteral("pagina"));
    connect(VScroll2_, &QScrollBar::valueChanged, this,
            [this] { pageChange_ = VScroll2_Change(); });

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
}

void Dati::Form_Load() {
    PageText = QString();
    CurrentPage = 0;
    for (qint16 n = 1; n <= 4; ++n) {
        seg_[n]->setToolTip(QStringLiteral("memorizza la pagina corrente con il segnalibro n.") +
                            NumberText(n));
        rich_[n]->setToolTip(QStringLiteral("richiama la pagina memorizzata con il segnalibro n.") +
                             NumberText(n));
    }
    Pages = BookPages::ofCurrentBook();
    VScroll2_->setMaximum(appState().PageCount);
    VScroll2_->setValue(0);
    pageChange_ = VScroll2_Change();
    Resizer.start(*this, kScreenPercent, kOuterWidth, kOuterHeight);
}

void Dati::Form_Resize() {
    Resizer.resizeControls();
}

void Dati::Form_Unload() {
    Resizer.stop();
}

// Page change. Pages after the opening ones are downloaded at every visit;
// the change goes on once the download has ended, whatever its outcome.
QCoro::Task<> Dati::VScroll2_Change() {
    CurrentPage = static_cast<qint16>(VScroll2_->value());
    PageText = NumberText(CurrentPage);
    if (CurrentPage > Pages.openingPages()) {
        const LoadWatch stillLoaded(*this);
        {
            const Busy busy(Inet1_->giveUpAction());
            co_await FetchPage(*Inet1_, Pages, *this);
        }
        if (!stillLoaded) {
            co_return;
        }
    }
    VScroll_->setValue(0);
    VScroll_change();
    // The cached files of the neighbouring pages are decoded in the background;
    // nothing is downloaded ahead.
    const AppState& s = appState();
    QStringList neighbours;
    for (const int page : {CurrentPage + 1, CurrentPage - 1}) {
        if (page >= 0 && page <= s.PageCount) {
            neighbours << Pages.filePath(page);
        }
    }
    Image1_->decodeAhead(neighbours, QSize(s.ViewWidth, s.ViewHeight));
}

// Band move and redisplay of the current page.
void Dati::VScroll_change() {
    const AppState& s = appState();
    if (PageText.isEmpty()) {
        PageText = QStringLiteral(" 0");
    }
    ShowPage();
    // From here on a failure ends the handler; what was done stays.
    widget()->setWindowTitle(s.BookTitle + QStringLiteral(" - romanzo di Morvani (pag.") +
                             PageText + QStringLiteral(" di ") + NumberText(s.PageCount) +
                             QStringLiteral(")"));
    // The band is cut from the picture ShowPage has just read.
    if (!Image1_->picture()) {
        return;
    }
    PictureClip1_->take(*Image1_->picture());
    const std::optional<PageRegion> band =
        PictureClip1_->clip(QRect(0, VScroll_->value(), s.ViewWidth, s.ViewHeight));
    if (!band) {
        return;
    }
    Image1_->setPicture(*band);
}

// Puts the whole page into the box; a file that is missing or no picture
// leaves the box empty.
void Dati::ShowPage() {
    PagePath = Pages.filePath(PageText);
    if (PageFetched == 1) {
        PagePath = FetchedPagePath;
        PageFetched = 0;
    }
    Image1_->clear();
    Image1_->loadPicture(PagePath);
}

void Dati::seg_Click(qint16 Index) {
    BookmarkFile::store(Index, CurrentPage);
}

// The page is changed twice: by setting the bar (when its value changes) and
// once more; each change ends before the next begins.
QCoro::Task<> Dati::rich_Click(qint16 Index) {
    const std::optional<qint16> page = BookmarkFile::recall(Index);
    // The page bar refuses a page the book does not have.
    if (!page || *page < VScroll2_->minimum() || *page > VScroll2_->maximum()) {
        co_return;
    }
    const LoadWatch stillLoaded(*this);
    VScroll2_->setValue(*page);
    co_await std::exchange(pageChange_, QCoro::Task<>());
    if (!stillLoaded) {
        co_return;
    }
    pageChange_ = VScroll2_Change();
    co_await pageChange_;
}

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

// Page Down and Page Up turn the page, the arrow keys move the band; each
// through its scroll bar, as a click on the bar would. A focused scroll bar
// keeps its own keys: the arrows step by its small change, Page Up and Page
// Down by its large change.
bool Dati::previewKeyPress(QKeyEvent* event) {
    if (qobject_cast<QScrollBar*>(widget()->focusWidget())) {
        return false;
    }
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        return false;
    }
    switch (event->key()) {
        case Qt::Key_PageDown:
            VScroll2_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_PageUp:
            VScroll2_->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_Down:
            VScroll_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_Up:
            VScroll_->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        default:
            return false;
    }
}

Dati& dati() {
    static auto* window = new Dati;
    return *window;
}
