/*
 * Holds the name, text and visible band of the page in the box and turns their changes into
 * accessibility events. showPage() empties the text, want() asks for the new one through
 * textWanted, and setText() fills it in and rebuilds the lines. The caret is derived from lines
 * and band, so both must be stored before it is announced.
 */
#include "display/PageBoxText.h"

#include <QAccessible>
#include <QWidget>
#include <algorithm>
#include <utility>

// A line break at the very end opens no further line, while an empty line inside counts: "a", two
// breaks and "b" give starts 0, 2, 3 and lengths 1, 0, 1.
PageTextLines::PageTextLines(const QString& text) {
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0) {
            to = text.size();
        }
        starts_.append(static_cast<int>(from));
        lengths_.append(static_cast<int>(to - from));
        from = to + 1;
    }
}

int PageTextLines::lineAt(int offset) const {
    const auto after = std::upper_bound(starts_.cbegin(), starts_.cend(), offset);
    if (after == starts_.cbegin()) {
        return -1;
    }
    return static_cast<int>(after - starts_.cbegin()) - 1;
}

double PageTextLines::row(int line, int pageRows) const {
    return (line + 0.5) * pageRows / std::max(count(), 1);
}

std::pair<int, int> PageTextLines::inBand(int top, int height, int pageRows) const {
    int first = 0;
    while (first < count() && row(first, pageRows) < top) {
        ++first;
    }
    int last = first;
    while (last < count() && row(last, pageRows) < top + height) {
        ++last;
    }
    return {first, last};
}

PageBoxText* PageBoxText::of(QWidget* box) {
    auto* own = box->findChild<PageBoxText*>(QString(), Qt::FindDirectChildrenOnly);
    return own ? own : new PageBoxText(box);
}

PageBoxText::PageBoxText(QWidget* box) : QObject(box) {}

QWidget* PageBoxText::box() const {
    return static_cast<QWidget*>(parent());
}

std::pair<int, int> PageBoxText::visibleRange() const {
    const auto [first, last] = lines_.inBand(bandTop_, bandHeight_, pageRows_);
    if (first == last) {
        return {0, 0};
    }
    return {lines_.start(first), lines_.end(last - 1)};
}

void PageBoxText::showPage(const QString& name) {
    const QString before = text_;
    // Worked out before name_ changes; the first page, or the same name again, is no new document.
    newDocument_ = !name_.isEmpty() && name != name_ && box()->hasFocus();
    name_ = name;
    text_.clear();
    lines_ = PageTextLines(text_);
    hasText_ = false;
    wanted_ = false;
    QAccessibleEvent named(box(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    announceText(before);
}

void PageBoxText::setText(const QString& text) {
    const QString before = text_;
    text_ = text;
    lines_ = PageTextLines(text_);
    hasText_ = true;
    // The flag is cleared whichever way the page is announced, so a further text for the same page
    // goes out as a plain change.
    if (std::exchange(newDocument_, false) && announceNewDocument()) {
        return;
    }
    announceText(before);
    announceCaret();
}

void PageBoxText::setBand(int top, int height, int pageRows) {
    if (top == bandTop_ && height == bandHeight_ && pageRows == pageRows_) {
        return;
    }
    bandTop_ = top;
    bandHeight_ = height;
    pageRows_ = pageRows;
    announceCaret();
}

void PageBoxText::want() {
    if (hasText_ || wanted_) {
        return;
    }
    // Set before the signal, so that a slot that reads the text again does not ask twice.
    wanted_ = true;
    emit textWanted();
}

void PageBoxText::announceText(const QString& before) {
    if (before == text_) {
        return;
    }
    QAccessibleTextUpdateEvent changed(box(), 0, before, text_);
    QAccessible::updateAccessibility(&changed);
}

// Qt's bridge sends a name change without the name, and a screen reader keeps
// presenting the object it is on; a new object gets the focus anew.
bool PageBoxText::announceNewDocument() {
    if (!QAccessible::isActive() || !box()->hasFocus()) {
        return false;
    }
    if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(box())) {
        // Qt caches the interface of an object; the old one must be gone before the focus event,
        // which then leads to a new one.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    }
    QAccessibleEvent focused(box(), QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
    return true;
}

void PageBoxText::announceCaret() {
    QAccessibleTextCursorEvent moved(box(), visibleRange().first);
    QAccessible::updateAccessibility(&moved);
}
