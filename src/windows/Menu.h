#pragma once

#include "forms/Form.h"
#include "library/BookCatalogue.h"

#include <QList>
#include <memory>
#include <optional>

class clsResize;
class CoverPicture;
class HttpClient;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The library: a grid of 31 covers; a click on one opens that book, fetching
// its opening pages with a progress text in the frame below the grid.
class Menu : public Form {
    Q_OBJECT

public:
    Menu();
    ~Menu() override;

    const BookCatalogue& catalogue() const { return BookCatalogue_; }

    // Controls; touching one loads the window.
    CoverPicture* Image1(int index);
    QGroupBox* Frame1();
    QLabel* Label1();
    QProgressBar* ProgressBar1();
    QPushButton* compralibro();
    QPushButton* esci();
    HttpClient* Inet1();

    // Opens the book of catalogue row `Index` (1 to 31).
    void image1_click(int Index);

    // True while a book's opening pages are being fetched.
    bool isOpeningBook() const { return openingBook_; }

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void compralibro_Click();
    void esci_Click();
    // Moves the keyboard focus, and the grid's stop in the tab order, to the
    // cover place `index`.
    void focusCover(int index);

    // The opening batch with its progress shown; true when the book is on the
    // site, nothing when a request or a page file failed.
    std::optional<bool> downloadOpeningPages();
    void showProgress(int page);
    void showMessage(const QString& text);

    BookCatalogue BookCatalogue_;
    std::unique_ptr<clsResize> Resizer;
    bool openingBook_ = false;

    QList<CoverPicture*> covers_;  // Image1(1) at index 0
    QGroupBox* frame_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* compralibro_ = nullptr;
    QPushButton* esci_ = nullptr;
    HttpClient* inet_ = nullptr;
};

Menu& menu();
