#pragma once

#include "forms/Form.h"
#include "library/BookCatalogue.h"

// The library: a grid of 31 covers; a click on one opens that book.
class Menu : public Form {
    Q_OBJECT

public:
    Menu();

    const BookCatalogue& catalogue() const { return BookCatalogue_; }

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;

private:
    BookCatalogue BookCatalogue_;
};

Menu& menu();
