#include "windows/FrmSplash.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "app/WindowFlow.h"
#include "forms/ClickFilter.h"
#include "forms/FormWidget.h"
#include "forms/PictureBox.h"
#include "forms/RectangleShape.h"
#include "forms/Twips.h"
#include "media/TunePlayer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <cmath>

namespace {

const QColor kYellow(255, 255, 0);
const QColor kBlack(0, 0, 0);

// The faces the window was designed with.
enum class Face { MsSansSerif, Arial, ArialBlack };

struct DesignFont {
    Face face;
    double points;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

// The window's own font, used by the labels that name none.
constexpr DesignFont kWindowFont{Face::MsSansSerif, 8.25};

struct LabelDesign {
    int index;
    QRectF twips;
    const char* text;
    DesignFont font;
    Qt::Alignment alignment;
    bool edgeBar;   // yellow background, part of the frame
    bool autoSize;  // fits its caption
};

// clang-format off
const LabelDesign kLabels[] = {
    {0,  {0, 0, 8775, 255},      "", kWindowFont, Qt::AlignLeft, true, false},
    {11, {0, 255, 255, 5175},    "", kWindowFont, Qt::AlignLeft, true, false},
    {10, {8520, 255, 255, 5175}, "", kWindowFont, Qt::AlignLeft, true, false},
    {9,  {240, 5160, 8295, 255}, "", kWindowFont, Qt::AlignLeft, true, false},
    {1,  {2880, 480, 5520, 525}, "software VELMORA",
         {Face::Arial, 21.75, QFont::Bold, true}, Qt::AlignHCenter, false, true},
    {2,  {3840, 1200, 3855, 375}, "                        presenta",
         {Face::MsSansSerif, 12}, Qt::AlignLeft, false, false},
    {3,  {5535, 1560, 225, 780}, " ",
         {Face::ArialBlack, 27.75, QFont::Black}, Qt::AlignHCenter, false, true},
    {4,  {3000, 2640, 5415, 375}, " ", {Face::MsSansSerif, 12}, Qt::AlignHCenter, false, false},
    {5,  {3840, 3070, 3855, 375}, "", kWindowFont, Qt::AlignLeft, false, false},
    {7,  {480, 4080, 7935, 195},  "", {Face::Arial, 8.25}, Qt::AlignLeft, false, false},
    {8,  {3960, 4800, 4455, 255},
         "(cliccare sulla finestra per iniziare; premere un tasto per uscire)",
         kWindowFont, Qt::AlignLeft, false, false},
};
// clang-format on

constexpr QRectF kImage1{480, 600, 2295, 3225};
constexpr QRectF kShape1{3720, 3000, 4050, 350};

// The machine's stand-ins for the design's faces, sized in pixels at 96 dots
// an inch (15 twips a pixel). Liberation Sans has Arial's metrics. MS Sans
// Serif, a narrow bitmap face, is drawn a tenth smaller so that its texts keep
// their designed widths; Arial Black becomes the heaviest weight there is.
QFont screenFont(const DesignFont& design) {
    const double pixels = design.points * 96.0 / 72.0;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(
        static_cast<int>(std::lround(design.face == Face::MsSansSerif ? pixels * 0.9 : pixels)));
    font.setWeight(design.weight);
    font.setItalic(design.italic);
    return font;
}

void paintLabel(ClickableLabel* label, bool edgeBar) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, edgeBar ? kYellow : kBlack);
    palette.setColor(QPalette::WindowText, kYellow);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

// Centred on the screen, as the window opens.
void centreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->geometry().center() - window->rect().center());
    }
}

}  // namespace

FrmSplash::FrmSplash() : Form(QStringLiteral("frmSplash"), QSizeF(8790, 5415)) {}

ClickableLabel* FrmSplash::label(int index) {
    load();
    return labels_.value(index);
}

PictureBox* FrmSplash::Image1() {
    load();
    return image1_;
}

RectangleShape* FrmSplash::Shape1() {
    load();
    return shape1_;
}

TunePlayer* FrmSplash::MMControl1() {
    load();
    return player_;
}

void FrmSplash::createControls(FormWidget* window) {
    // No title bar and no task bar entry; a fixed size. A normal window, not a
    // tool window: window managers keep a tool window above the program's
    // other windows, and the reader must open in front of this one.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    keepOutOfTaskBar();
    window->setFixedSize(window->size());
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kBlack);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    centreOnScreen(window);
    connect(new ClickFilter(window), &ClickFilter::clicked, this, &FrmSplash::Form_Click);

    labels_.clear();
    for (const LabelDesign& design : kLabels) {
        auto* label =
            addControl(new ClickableLabel(window), QStringLiteral("label(%1)").arg(design.index));
        place(label, design.twips.x(), design.twips.y(), design.twips.width(),
              design.twips.height());
        paintLabel(label, design.edgeBar);
        label->setFont(screenFont(design.font));
        label->setAlignment(design.alignment | Qt::AlignTop);
        label->setText(QString::fromLatin1(design.text));
        label->setAutoSize(design.autoSize);
        connect(label, &ClickableLabel::clicked, this,
                [this, index = design.index] { label_click(index); });
        labels_.insert(design.index, label);
    }

    image1_ = addControl(new PictureBox(window), QStringLiteral("Image1"));
    place(image1_, kImage1.x(), kImage1.y(), kImage1.width(), kImage1.height());
    image1_->loadPicture(Installation::assetPath(QStringLiteral("logo.bmp")));
    connect(image1_, &PictureBox::clicked, this, &FrmSplash::image1_click);

    // Over the edition line, so that its frame shows whole.
    shape1_ = addControl(new RectangleShape(window), QStringLiteral("Shape1"));
    place(shape1_, kShape1.x(), kShape1.y(), kShape1.width(), kShape1.height());
    shape1_->setBorderColor(kYellow);

    player_ = addControl(new TunePlayer(window), QStringLiteral("MMControl1"));
}

void FrmSplash::Form_Load() {
    player_->setFileName(QStringLiteral("Internet.mid"));
    player_->setCommand(QStringLiteral("open"));
    player_->setCommand(QStringLiteral("play"));
    InitAppTexts();
    InitAppState();
    const AppState& s = appState();
    labels_[3]->setText(s.BookTitle);
    if (s.BookTitle.isEmpty()) {
        labels_[3]->setText(QStringLiteral("Paginora"));
        labels_[4]->setText(QStringLiteral("per la lettura dei libri di Morvani"));
    } else {
        if (labels_[3]->text().size() > 16) {
            labels_[3]->setText(labels_[3]->text().left(16) + QStringLiteral("..."));
        }
        labels_[4]->setText(s.Subtitle);
    }
    labels_[5]->setText(QStringLiteral("EDIZIONE PROFESSIONALE - VERSIONE ") + s.VersionText);
}

void FrmSplash::Form_Click() {
    player_->setCommand(QStringLiteral("pause"));
    ShowReader();
}

void FrmSplash::label_click(int) {
    Form_Click();
}

void FrmSplash::image1_click() {
    Form_Click();
}

void FrmSplash::Form_KeyPress() {
    player_->setCommand(QStringLiteral("close"));
    unload();
}

bool FrmSplash::previewKeyPress(QKeyEvent* event) {
    // Only keys that produce a character raise KeyPress.
    if (event->text().isEmpty()) {
        return false;
    }
    Form_KeyPress();
    return true;
}

FrmSplash& frmSplash() {
    static auto* window = new FrmSplash;
    return *window;
}
