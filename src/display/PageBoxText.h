#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// Where a page's text lies against its picture. The text carries no positions,
// so its lines are taken as spread evenly down the page: line i of n stands at
// row (i + 1/2) * rows / n.
struct PageTextLines {
    // The lines of `text`, each with the offset of its first character.
    explicit PageTextLines(const QString& text);

    int count() const { return static_cast<int>(starts_.size()); }
    int start(int line) const { return starts_.value(line); }
    // One past the line's last character (its line break excluded).
    int end(int line) const { return starts_.value(line) + lengths_.value(line); }
    // The line whose character `offset` is, -1 when none.
    int lineAt(int offset) const;
    // The page row at the middle of a line, for a page `pageRows` high.
    double row(int line, int pageRows) const;
    // The first line whose middle is within rows [top, top + height), and one
    // past the last; equal when the band shows none.
    std::pair<int, int> inBand(int top, int height, int pageRows) const;

private:
    QList<int> starts_;
    QList<int> lengths_;
};

// What the reader's picture box tells assistive technologies: the page it
// shows, by name, and that page's text, with the band shown as the visible
// lines. Lives as a child of the box; the box's accessible object reads it.
class PageBoxText : public QObject {
    Q_OBJECT

public:
    // The box's own, made on first use.
    static PageBoxText* of(QWidget* box);

    QWidget* box() const;
    const QString& name() const { return name_; }
    const QString& text() const { return text_; }
    // Whether the text is the page's own (false until it has come).
    bool hasText() const { return hasText_; }
    const PageTextLines& lines() const { return lines_; }
    int bandTop() const { return bandTop_; }
    int bandHeight() const { return bandHeight_; }
    int pageRows() const { return pageRows_; }
    // The visible lines as character offsets: the first visible character and
    // one past the last.
    std::pair<int, int> visibleRange() const;

    // A new page: named, its text not known yet. Announced as a new document.
    void showPage(const QString& name);
    // The page's text has come. When the page took the place of another while
    // the box had the focus, the box's accessible object is made anew and
    // takes the focus, as a browser's document does for each page it loads:
    // a screen reader presents a newly focused document, its name and the
    // line at its caret, and not a name change of the one it is on.
    void setText(const QString& text);
    // The band shown, in page rows; the caret moves to its first line.
    void setBand(int top, int height, int pageRows);
    // Asked by the accessible object when a client reads a text not known yet;
    // emits textWanted once per page.
    void want();

signals:
    void textWanted();

private:
    explicit PageBoxText(QWidget* box);
    void announceText(const QString& before);
    void announceCaret();
    // False, and nothing done, unless an assistive technology is at work and
    // the box has the focus.
    bool announceNewDocument();

    QString name_;
    QString text_;
    bool hasText_ = false;
    bool wanted_ = false;
    // The page took the place of another in the focused box: announced as a
    // new document once its text has come.
    bool newDocument_ = false;
    PageTextLines lines_{QString()};
    int bandTop_ = 0;
    int bandHeight_ = 0;
    int pageRows_ = 0;
};
