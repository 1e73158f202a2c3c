#pragma once

#include "forms/Form.h"
#include "forms/FormResizer.h"
#include "library/BookCatalogue.h"
#include "pages/BookPages.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <variant>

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
    CoverPicture* Image1(int index) { return loaded(Image1_).at(index - 1); }
    QGroupBox* Frame1() { return loaded(Frame1_); }
    QLabel* Label1() { return loaded(Label1_); }
    QProgressBar* ProgressBar1() { return loaded(ProgressBar1_); }
    QPushButton* compralibro() { return loaded(compralibro_); }
    QPushButton* esci() { return loaded(esci_); }
    HttpClient* Inet1() { return loaded(Inet1_); }

    // Opens the book of catalogue row `Index` (1 to 31). A book whose opening
    // pages must be downloaded ends when they have come, or failed.
    QCoro::Task<> image1_click(int Index);

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload() override;
    bool previewKeyPress(QKeyEvent* event) override;

private:
    void compralibro_Click();
    void esci_Click();
    // Moves the keyboard focus, and the grid's stop in the tab order, to the
    // cover place `index`.
    void focusCover(int index);

    // What came of an opening batch: whether the book is on the site, or why
    // the batch failed, in the user's words.
    using BatchOutcome = std::variant<bool, QString>;
    // The opening batch with its progress shown.
    QCoro::Task<BatchOutcome> downloadOpeningPages(BookPages pages);
    void showProgress(int page);
    void showMessage(const QString& text);

    BookCatalogue BookCatalogue_;
    FormResizer Resizer;

    QList<CoverPicture*> Image1_;  // Image1(1) at index 0
    QGroupBox* Frame1_ = nullptr;
    QLabel* Label1_ = nullptr;
    QProgressBar* ProgressBar1_ = nullptr;
    QPushButton* compralibro_ = nullptr;
    QPushButton* esci_ = nullptr;
    HttpClient* Inet1_ = nullptr;
};

Menu& menu();
