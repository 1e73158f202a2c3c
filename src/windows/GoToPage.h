#pragma once

class QScrollBar;
class QWidget;

// The small box Ctrl+G opens, "Vai alla pagina": a page number from the page
// bar's minimum to its maximum; Enter sets the page bar to it, as the user
// moving the bar does. The box does not wait: the program goes on meanwhile.
namespace GoToPage {

void open(QWidget* parent, QScrollBar* pageBar);

}  // namespace GoToPage
