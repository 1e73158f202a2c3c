/*
 * Shows a number box held to the page bar's range and passes the chosen number on as the bar's new
 * value, so the page turn is left to whatever follows the bar.
 */
#include "windows/GoToPage.h"

#include <QInputDialog>
#include <QPointer>
#include <QScrollBar>

namespace GoToPage {

void open(QWidget* parent, QScrollBar* pageBar) {
    auto* box = new QInputDialog(parent);
    box->setObjectName(QStringLiteral("goToPage"));
    // The box outlives this call, so it is made on the heap and deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Vai alla pagina"));
    box->setInputMode(QInputDialog::IntInput);
    // Range before value: the box fits a value into the range it has at that moment.
    box->setIntRange(pageBar->minimum(), pageBar->maximum());
    box->setIntValue(pageBar->value());
    box->setLabelText(
        QStringLiteral("Pagina (da %1 a %2):").arg(pageBar->minimum()).arg(pageBar->maximum()));
    box->setOkButtonText(QStringLiteral("Vai"));
    box->setCancelButtonText(QStringLiteral("Annulla"));
    // The bar may be gone by the time the box is answered (the reader unloaded).
    QObject::connect(box, &QInputDialog::intValueSelected, pageBar,
                     [bar = QPointer<QScrollBar>(pageBar)](int page) {
                         if (bar) {
                             bar->setValue(page);
                         }
                     });
    box->open();
}

}  // namespace GoToPage
