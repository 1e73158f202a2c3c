#include "windows/Menu.h"

#include "forms/FormWidget.h"

Menu::Menu() : Form(QStringLiteral("menu"), QSizeF(7455, 5385)) {}

void Menu::createControls(FormWidget* window) {
    window->setWindowTitle(
        QStringLiteral("Menu Paginora: clicca sulla copertina del libro che vuoi visualizzare"));
}

void Menu::Form_Load() { BookCatalogue_.Fill(); }

Menu& menu() {
    static auto* window = new Menu;
    return *window;
}
