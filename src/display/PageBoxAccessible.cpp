/*
 * Answers an assistive technology's questions about the picture box from the PageBoxText that
 * belongs to the box, and holds no state of its own. After install(), Qt gets one of these for a
 * PageBox from the factory. Reading the text or its length goes through wantedText(), which also
 * asks for a text that has not come; the caret and the geometry use the lines and band known at
 * that moment.
 */
#include "display/PageBoxAccessible.h"

#include "display/PageBoxText.h"

#include <QWidget>
#include <algorithm>

namespace {

QAccessibleInterface* pageBoxFactory(const QString& className, QObject* object) {
    // Qt also tries the names of an object's base classes, so a class derived from PageBox matches
    // as well.
    if (className == QLatin1String("PageBox") && object && object->isWidgetType()) {
        return new PageBoxAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

PageBoxAccessible::PageBoxAccessible(QWidget* box)
    : QAccessibleWidget(box, QAccessible::Document) {}

void PageBoxAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(pageBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PageBoxText* PageBoxAccessible::pageText() const {
    return PageBoxText::of(widget());
}

const QString& PageBoxAccessible::wantedText() const {
    PageBoxText* page = pageText();
    page->want();
    return page->text();
}

QString PageBoxAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        return pageText()->name();
    }
    return QAccessibleWidget::text(t);
}

void* PageBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The text interface is a second base class with its own address inside the object, so the
    // cast must come before the pointer turns into void*.
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// The text is read, not edited: nothing is selected and nothing can be.
void PageBoxAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

int PageBoxAccessible::selectionCount() const {
    return 0;
}

void PageBoxAccessible::addSelection(int, int) {}

void PageBoxAccessible::removeSelection(int) {}

void PageBoxAccessible::setSelection(int, int, int) {}

int PageBoxAccessible::cursorPosition() const {
    return pageText()->visibleRange().first;
}

// The caret follows the band; a client cannot move the band through it.
void PageBoxAccessible::setCursorPosition(int) {}

QString PageBoxAccessible::text(int startOffset, int endOffset) const {
    const QString& all = wantedText();
    const auto from = std::clamp<qsizetype>(startOffset, 0, all.size());
    // A negative end means the end of the text, and an end before the start gives an empty string:
    // of 10 characters, (8, 99) gives the last two and (6, 2) none.
    const auto to = endOffset < 0 ? all.size() : std::clamp<qsizetype>(endOffset, from, all.size());
    return all.mid(from, to - from);
}

int PageBoxAccessible::characterCount() const {
    return static_cast<int>(wantedText().size());
}

// A character of a line in the band lies on that line's strip of the box;
// any other has no place on the screen.
QRect PageBoxAccessible::characterRect(int offset) const {
    const PageBoxText* page = pageText();
    const auto [first, last] = page->visibleRange();
    // When the one visible line is empty, first equals last; the max still gives the caret's own
    // offset a place.
    if (offset < first || offset >= std::max(last, first + 1) || page->bandHeight() <= 0) {
        return {};
    }
    const PageTextLines& lines = page->lines();
    const int line = lines.lineAt(offset);
    const double perRow = double(widget()->height()) / page->bandHeight();
    const double lineRows = double(page->pageRows()) / std::max(lines.count(), 1);
    const double top =
        (lines.row(line, page->pageRows()) - lineRows / 2 - page->bandTop()) * perRow;
    const int length = std::max(lines.end(line) - lines.start(line), 1);
    const int width = widget()->width() / length;
    // A line cut by the band's edge keeps the part the band shows.
    const QRect local = QRect(width * (offset - lines.start(line)), int(top), width,
                              std::max(int(lineRows * perRow), 1))
                            .intersected(widget()->rect());
    return QRect(widget()->mapToGlobal(local.topLeft()), local.size());
}

int PageBoxAccessible::offsetAtPoint(const QPoint& point) const {
    const PageBoxText* page = pageText();
    const QPoint local = widget()->mapFromGlobal(point);
    if (!widget()->rect().contains(local) || page->pageRows() <= 0) {
        return -1;
    }
    const double row =
        page->bandTop() + double(local.y()) * page->bandHeight() / widget()->height();
    const int line = int(row * page->lines().count() / page->pageRows());
    if (line < 0 || line >= page->lines().count()) {
        return -1;
    }
    return page->lines().start(line);
}

void PageBoxAccessible::scrollToSubstring(int, int) {}

QString PageBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}
