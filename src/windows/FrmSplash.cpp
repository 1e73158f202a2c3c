#include "windows/FrmSplash.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "forms/ClickFilter.h"
#include "forms/FormWidget.h"
#include "forms/PictureBox.h"
#include "forms/RectangleShape.h"
#include "forms/Twips.h"
#include "media/TunePlayer.h"
#include "windows/KeyHelp.h"
#include "windows/WindowFlow.h"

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

    label_.clear();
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
        label_.insert(design.index, label);
    }

    Image1_ = addControl(new PictureBox(window), QStringLiteral("Image1"));
    place(Image1_, kImage1.x(), kImage1.y(), kImage1.width(), kImage1.height());
    Image1_->loadPicture(Installation::assetPath(QStringLiteral("logo.bmp")));
    connect(Image1_, &PictureBox::clicked, this, &FrmSplash::image1_click);

    // Over the edition line, so that its frame shows whole.
    Shape1_ = addControl(new RectangleShape(window), QStringLiteral("Shape1"));
    place(Shape1_, kShape1.x(), kShape1.y(), kShape1.width(), kShape1.height());
    Shape1_->setBorderColor(kYellow);

    MMControl1_ = addControl(new TunePlayer(window), QStringLiteral("MMControl1"));
}

void FrmSplash::Form_Load() {
    MMControl1_->setFileName(Installation::pageFolderFile(QStringLiteral("Internet.mid")));
    MMControl1_->setCommand(QStringLiteral("open"));
    MMControl1_->setCommand(QStringLiteral("play"));
    InitAppTexts();
    const AppState& s = appState();
    label_[3]->setText(s.BookTitle);
    if (s.BookTitle.isEmpty()) {
        label_[3]->setText(QStringLiteral("Paginora"));
        label_[4]->setText(QStringLiteral("per la lettura dei libri di Morvani"));
    } else {
        if (label_[3]->text().size() > 16) {
            label_[3]->setText(label_[3]->text().left(16) + QStringLiteral("..."));
        }
        label_[4]->setText(s.Subtitle);
    }
    label_[5]->setText(QStringLiteral("EDIZIONE PROFESSIONALE - VERSIONE ") + s.VersionText);
}

void FrmSplash::Form_Click() {
    MMControl1_->setCommand(QStringLiteral("pause"));
    ShowReader();
}

void FrmSplash::label_click(int) {
    Form_Click();
}

void FrmSplash::image1_click() {
    Form_Click();
}

void FrmSplash::Form_KeyPress() {
    MMControl1_->setCommand(QStringLiteral("close"));
    unload();
}

bool FrmSplash::previewKeyPress(QKeyEvent* event) {
    if (KeyHelp::pressed(KeyHelp::Window::Title, event, widget())) {
        return true;
    }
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
