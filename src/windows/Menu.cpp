#include "windows/Menu.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "app/NumberText.h"
#include "app/WindowFlow.h"
#include "forms/FormView.h"
#include "forms/FormWidget.h"
#include "forms/Twips.h"
#include "layout/clsResize.h"
#include "net/HttpClient.h"
#include "pages/PageCache.h"
#include "windows/CoverPicture.h"
#include "windows/FrmSplash.h"
#include "windows/Link.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace {

// Design geometry in twips, in the design client area of 7455 × 5385.
// Cover places: ten a row, step 720 × 1080, so neighbours overlap by 15.
QRectF coverPlace(int index) {
    const int i = index - 1;
    return {120.0 + 720.0 * (i % 10), 120.0 + 1080.0 * (i / 10), 735.0, 1095.0};
}
constexpr QRectF kFrame1{2400, 3480, 4935, 855};
// Inside Frame1, relative to it.
constexpr QRectF kLabel1{240, 240, 4455, 495};
constexpr QRectF kProgressBar1{240, 735, 4455, 60};
constexpr QRectF kCompralibro{5880, 4680, 1455, 255};
constexpr QRectF kEsci{5880, 4920, 1455, 255};

constexpr double kOuterHeight = 6825;
constexpr double kOuterWidth = 9600;
constexpr quint8 kScreenPercent = 75;

// The cover picture of a place; the last places have none.
QString coverFile(int index) {
    if (index > BookCatalogue::kBooksWithCover) {
        return {};
    }
    return Installation::assetPath(
        QStringLiteral("covers/cover%1.jpg").arg(index, 2, 10, QLatin1Char('0')));
}

constexpr int kCoversPerRow = 10;

// The place the focus goes to from place `index` (1 to 31) with an arrow, Home
// or End: the grid read in rows of ten, stopping at its ends.
int coverAfterKey(int index, int key) {
    const int moved = [&] {
        switch (key) {
            case Qt::Key_Left:
                return index - 1;
            case Qt::Key_Right:
                return index + 1;
            case Qt::Key_Up:
                return index > kCoversPerRow ? index - kCoversPerRow : index;
            case Qt::Key_Down:
                return (index - 1) / kCoversPerRow < (BookCatalogue::kBooks - 1) / kCoversPerRow
                           ? index + kCoversPerRow
                           : index;
            case Qt::Key_Home:
                return 1;
            case Qt::Key_End:
                return BookCatalogue::kBooks;
            default:
                return index;
        }
    }();
    return std::clamp(moved, 1, BookCatalogue::kBooks);
}

QString coverToolTip(const QString& title) {
    return QStringLiteral("copertina di ") + title;
}

QString progressText(int page) {
    return QStringLiteral("Sto caricando la pagina n.") + NumberText(page) +
           QStringLiteral(" del primo capitolo dell'ebook ") + appState().BookTitle +
           QLatin1Char('.');
}

QString notAvailableText() {
    return QStringLiteral(
               "Ebook disponibile a breve: per ora scegliere un titolo diverso o contattare ") +
           Installation::contactAddress();
}

QString downloadFailedText() {
    return QStringLiteral("Impossibile scaricare le pagine dell'ebook: riprovare più tardi.");
}

QPushButton* makeButton(QWidget* window, const QString& caption, const QString& toolTip) {
    auto* button = new QPushButton(caption, window);
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    return button;
}

// The pages of a book found not available go; a page that stays no longer
// lets the book count as cached, so the verdict stands either way.
void deleteOpeningPages() {
    try {
        DeleteOpeningPages();
    } catch (const PageFileError&) {
    }
}

// For the time a batch runs: the window knows it, and the busy cursor stays
// up between requests too.
class OpeningInProgress {
public:
    explicit OpeningInProgress(bool& flag) : flag_(flag) {
        flag_ = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~OpeningInProgress() {
        QGuiApplication::restoreOverrideCursor();
        flag_ = false;
    }
    OpeningInProgress(const OpeningInProgress&) = delete;
    OpeningInProgress& operator=(const OpeningInProgress&) = delete;

private:
    bool& flag_;
};

}  // namespace

Menu::Menu() : Form(QStringLiteral("menu"), QSizeF(7455, 5385)) {}

Menu::~Menu() = default;

CoverPicture* Menu::Image1(int index) {
    load();
    return covers_.at(index - 1);
}

QGroupBox* Menu::Frame1() {
    load();
    return frame_;
}

QLabel* Menu::Label1() {
    load();
    return status_;
}

QProgressBar* Menu::ProgressBar1() {
    load();
    return progressBar_;
}

QPushButton* Menu::compralibro() {
    load();
    return compralibro_;
}

QPushButton* Menu::esci() {
    load();
    return esci_;
}

HttpClient* Menu::Inet1() {
    load();
    return inet_;
}

void Menu::createControls(FormWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(
        QStringLiteral("Menu Paginora: clicca sulla copertina del libro che vuoi visualizzare"));
    window->setWindowIcon(QIcon(Installation::assetPath(QStringLiteral("paginora.png"))));
    // The close box waits while a book's pages are being fetched.
    window->installEventFilter(this);

    covers_.clear();
    for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
        auto* cover =
            addControl(new CoverPicture(coverFile(i), window), QStringLiteral("Image1(%1)").arg(i));
        setTwipsGeometry(cover, coverPlace(i));
        connect(cover, &CoverPicture::clicked, this, [this, i] { image1_click(i); });
        connect(cover, &CoverPicture::keyMoved, this,
                [this, i](int key) { focusCover(coverAfterKey(i, key)); });
        covers_.append(cover);
    }
    // The grid is one stop of the tab order: the place last focused.
    covers_.front()->setFocusPolicy(Qt::TabFocus);

    frame_ = addControl(new QGroupBox(QStringLiteral("Avviso:"), window), QStringLiteral("Frame1"));
    setTwipsGeometry(frame_, kFrame1);
    status_ = addControl(new QLabel(frame_), QStringLiteral("Label1"));
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTwipsGeometry(status_, kLabel1);
    progressBar_ = addControl(new QProgressBar(frame_), QStringLiteral("ProgressBar1"));
    progressBar_->setTextVisible(false);
    progressBar_->hide();
    setTwipsGeometry(progressBar_, kProgressBar1);

    compralibro_ = addControl(
        makeButton(window, QStringLiteral("c&ompra un libro"),
                   QStringLiteral("clicca per visualizzare la pagina web dedicata all'acquisto "
                                  "dei libri di carta")),
        QStringLiteral("compralibro"));
    setTwipsGeometry(compralibro_, kCompralibro);
    connect(compralibro_, &QPushButton::clicked, this, &Menu::compralibro_Click);
    esci_ = addControl(makeButton(window, QStringLiteral("&E&SCI"),
                                  QStringLiteral("clicca per uscire dall'applicazione")),
                       QStringLiteral("esci"));
    setTwipsGeometry(esci_, kEsci);
    connect(esci_, &QPushButton::clicked, this, &Menu::esci_Click);
    QWidget::setTabOrder(compralibro_, esci_);

    inet_ = addControl(new HttpClient(window), QStringLiteral("Inet1"));
}

void Menu::Form_Load() {
    Resizer = std::make_unique<clsResize>();
    Resizer->setSourceForm(std::make_shared<FormView>(*this));
    Resizer->SizeFormToScreen(kScreenPercent);
    setHeight(kOuterHeight);
    setWidth(kOuterWidth);
    BookCatalogue_.Fill();
    for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
        covers_.at(i - 1)->setToolTip(coverToolTip(BookCatalogue_.row(i).Title));
        covers_.at(i - 1)->setAccessibleName(BookCatalogue_.row(i).Title);
    }
}

void Menu::focusCover(int index) {
    CoverPicture* target = covers_.at(index - 1);
    target->setFocusPolicy(Qt::TabFocus);
    target->setFocus(Qt::TabFocusReason);
    for (CoverPicture* cover : covers_) {
        if (cover != target) {
            cover->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void Menu::Form_Resize() {
    if (Resizer) {
        Resizer->ResizeControls();
    }
}

void Menu::Form_Unload() {
    Resizer.reset();
}

bool Menu::eventFilter(QObject* watched, QEvent* event) {
    if (openingBook_ && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return Form::eventFilter(watched, event);
}

void Menu::image1_click(int Index) {
    // The batch runs inside this handler; no second opening may start in it.
    if (openingBook_) {
        return;
    }
    appState().RemoteFolder.clear();
    SetCurrentBook(BookCatalogue_.row(Index));
    if (!OpeningPagesCached()) {
        const std::optional<bool> available = downloadOpeningPages();
        // Whatever came of the batch, the chosen book is the current one: its
        // remote folder and message title follow it.
        InitAppTexts();
        if (!available) {
            showMessage(downloadFailedText());
            return;
        }
        if (!*available) {
            deleteOpeningPages();
            showMessage(notAvailableText());
            return;
        }
    }
    InitAppTexts();
    frmSplash().show();
}

void Menu::compralibro_Click() {
    if (openingBook_) {
        return;
    }
    Link(Installation::siteBase() + QStringLiteral("compralibri.html"));
}

void Menu::esci_Click() {
    if (openingBook_) {
        return;
    }
    UnloadAllWindows();
}

std::optional<bool> Menu::downloadOpeningPages() {
    const OpeningInProgress inProgress(openingBook_);
    // The bar counts the pages stored, none to all of 0 to OpeningPages.
    QProgressBar* bar = ProgressBar1();
    bar->setRange(0, appState().OpeningPages + 1);
    bar->setValue(0);
    bar->show();
    try {
        return FetchOpeningPages(*Inet1(), [this](int page) { showProgress(page); });
    } catch (const TransferError&) {
    } catch (const PageFileError&) {
    }
    return std::nullopt;
}

void Menu::showProgress(int page) {
    // Painted at once: the next request may keep the window busy for a while.
    Label1()->setText(progressText(page));
    ProgressBar1()->setValue(page + 1);
    Label1()->repaint();
    ProgressBar1()->repaint();
}

void Menu::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::Critical, appState().MessageTitle, text, QMessageBox::Ok,
                    widget());
    box.exec();
}

Menu& menu() {
    static auto* window = new Menu;
    return *window;
}
