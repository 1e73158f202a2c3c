#pragma once

#include <QLabel>

// A form's label: its caption starts at the top edge, a click raises
// clicked(), and with auto-size on it fits its text whenever the text or the
// font changes. An auto-sized label keeps its top, and its left edge, centre
// or right edge according to its alignment, so a centred caption stays
// centred where it was designed.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    // Hides QLabel::setText so that an auto-sized label fits its new text: set
    // the caption through a ClickableLabel pointer.
    void setText(const QString& text);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

signals:
    void clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitToText();

    bool autoSize_ = false;
};
