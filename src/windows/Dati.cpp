#include "windows/Dati.h"

#include "forms/FormWidget.h"

Dati::Dati() : Form(QStringLiteral("dati"), QSizeF(8580, 6315)) {}

void Dati::createControls(FormWidget* window) { window->setWindowTitle(QStringLiteral("Paginora")); }

Dati& dati() {
    static auto* window = new Dati;
    return *window;
}
