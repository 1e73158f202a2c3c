#include "windows/Menu.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "app/NumberText.h"
#include "forms/BusyState.h"
#include "forms/FormWidget.h"
#include "forms/FullScreen.h"
#include "forms/Twips.h"
#include "net/HttpClient.h"
#include "pages/PageCache.h"
#include "pages/SiteLayout.h"
#include "windows/CoverPicture.h"
#include "windows/Dati.h"
#include "windows/DownloadFailureText.h"
#include "windows/FrmSplash.h"
#include "windows/KeyHelp.h"
#include "windows/Link.h"
#include "windows/WindowFlow.h"

#include <QGroupBox>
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

QPushButton* makeButton(QWidget* window, const QString& caption, const QString& toolTip) {
    auto* button = new QPushButton(caption, window);
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    return button;
}

// The pages of a book found not available go; a page that stays no longer
// lets the book count as cached, so the verdict stands either way.
void deleteOpeningPages(const BookPages& pages) {
    try {
        DeleteOpeningPages(pages);
    } catch (const PageFileError&) {
    }
}

}  // namespace

Menu::Menu() : Form(QStringLiteral("menu"), QSizeF(7455, 5385)) {}

Menu::~Menu() = default;

void Menu::createControls(FormWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(
        QStringLiteral("Menu Paginora: clicca sulla copertina del libro che vuoi visualizzare"));
    window->setWindowIcon(QIcon(Installation::assetPath(QStringLiteral("paginora.png"))));
    FullScreen::addTo(window);
    Image1_.clear();
    for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
        auto* cover =
            addControl(new CoverPicture(coverFile(i), window), QStringLiteral("Image1(%1)").arg(i));
        setTwipsGeometry(cover, coverPlace(i));
        connect(cover, &CoverPicture::clicked, this, [this, i] { image1_click(i); });
        connect(cover, &CoverPicture::keyMoved, this,
                [this, i](int key) { focusCover(coverAfterKey(i, key)); });
        Image1_.append(cover);
    }
    // The grid is one stop of the tab order: the place last focused.
    Image1_.front()->setFocusPolicy(Qt::TabFocus);

    Frame1_ =
        addControl(new QGroupBox(QStringLiteral("Avviso:"), window), QStringLiteral("Frame1"));
    setTwipsGeometry(Frame1_, kFrame1);
    Label1_ = addControl(new QLabel(Frame1_), QStringLiteral("Label1"));
    Label1_->setWordWrap(true);
    Label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTwipsGeometry(Label1_, kLabel1);
    ProgressBar1_ = addControl(new QProgressBar(Frame1_), QStringLiteral("ProgressBar1"));
    ProgressBar1_->setTextVisible(false);
    ProgressBar1_->hide();
    setTwipsGeometry(ProgressBar1_, kProgressBar1);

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

    Inet1_ = addControl(new HttpClient(window), QStringLiteral("Inet1"));
}

void Menu::Form_Load() {
    Resizer.start(*this, kScreenPercent, kOuterWidth, kOuterHeight);
    BookCatalogue_.Fill();
    for (int i = 1; i <= BookCatalogue::kBooks; ++i) {
        Image1_.at(i - 1)->setToolTip(coverToolTip(BookCatalogue_.row(i).Title));
        Image1_.at(i - 1)->setAccessibleName(BookCatalogue_.row(i).Title);
    }
}

void Menu::focusCover(int index) {
    CoverPicture* target = Image1_.at(index - 1);
    target->setFocusPolicy(Qt::TabFocus);
    target->setFocus(Qt::TabFocusReason);
    for (CoverPicture* cover : std::as_const(Image1_)) {
        if (cover != target) {
            cover->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void Menu::Form_Resize() {
    Resizer.resizeControls();
}

void Menu::Form_Unload() {
    Resizer.stop();
}

QCoro::Task<> Menu::image1_click(int Index) {
    // A reader still loaded would go on with the book it opened on under the
    // new book's state: it goes, as its "&menu" button would have let it go,
    // and opens afresh on the new book at the next click on the title screen.
    dati().unload();
    appState().RemoteFolder.clear();
    SetCurrentBook(BookCatalogue_.row(Index));
    const BookPages pages = BookPages::ofCurrentBook();
    if (!OpeningPagesCached(pages)) {
        const LoadWatch stillLoaded(*this);
        const BatchOutcome outcome = co_await downloadOpeningPages(pages);
        // Whatever came of the batch, the chosen book is the current one: its
        // remote folder and message title follow it.
        InitAppTexts();
        if (!stillLoaded) {
            co_return;
        }
        if (const auto* failure = std::get_if<QString>(&outcome)) {
            showMessage(*failure);
            co_return;
        }
        if (!std::get<bool>(outcome)) {
            deleteOpeningPages(pages);
            showMessage(notAvailableText());
            co_return;
        }
    }
    InitAppTexts();
    frmSplash().show();
}

void Menu::compralibro_Click() {
    Link(Installation::siteBase() + QLatin1String(SiteLayout::kShopPage));
}

void Menu::esci_Click() {
    UnloadAllWindows();
}

QCoro::Task<Menu::BatchOutcome> Menu::downloadOpeningPages(BookPages pages) {
    // The bar counts the pages stored, none to all of 0 to OpeningPages.
    ProgressBar1_->setRange(0, pages.openingPages() + 1);
    ProgressBar1_->setValue(0);
    ProgressBar1_->show();
    const Busy busy(Inet1_->giveUpAction());
    try {
        co_return co_await FetchOpeningPages(*Inet1_, std::move(pages),
                                             [this](int page) { showProgress(page); });
    } catch (const TransferError& error) {
        co_return downloadFailureText(error);
    } catch (const OpeningPagesMissing& missing) {
        co_return downloadFailureText(missing);
    } catch (const PageFileError& error) {
        co_return downloadFailureText(error);
    }
}

// Painted at once: the next request may keep the window busy for a while.
// Nothing when the window was unloaded meanwhile.
void Menu::showProgress(int page) {
    if (!isLoaded()) {
        return;
    }
    Label1_->setText(progressText(page));
    ProgressBar1_->setValue(page + 1);
    Label1_->repaint();
    ProgressBar1_->repaint();
}

void Menu::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::Critical, appState().MessageTitle, text, QMessageBox::Ok,
                    widget());
    box.exec();
}

// F1 lists the window's keys.
bool Menu::previewKeyPress(QKeyEvent* event) {
    return KeyHelp::pressed(KeyHelp::Window::Library, event, widget());
}

Menu& menu() {
    static auto* window = new Menu;
    return *window;
}
