#pragma once

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class PageBoxText;

// The reader's picture box as assistive technologies see it: a document named
// after the page, whose text is the page's text. The band shown is the visible
// part: the caret stands at its first line (where a screen reader's reading
// starts), and only its lines have a place on the screen. Until the page's
// text has come, reading the text asks for it.
class PageBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageBoxAccessible(QWidget* box);

    // Makes every page box answer with this interface; once is enough.
    static void install();

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    PageBoxText* pageText() const;
    // The page's text, asked for when it has not come.
    const QString& wantedText() const;
};
