#pragma once

#include "forms/ClickableLabel.h"
#include "forms/Form.h"

#include <QMap>

class PictureBox;
class RectangleShape;
class TunePlayer;

// The title screen: publisher, logo, the program's or the book's title, and
// the tune. A click opens the reader, a key closes the screen.
class FrmSplash : public Form {
    Q_OBJECT

public:
    FrmSplash();

    // Controls; touching one loads the window.
    ClickableLabel* label(int index) { return loaded(label_).value(index); }
    PictureBox* Image1() { return loaded(Image1_); }
    RectangleShape* Shape1() { return loaded(Shape1_); }
    TunePlayer* MMControl1() { return loaded(MMControl1_); }

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    bool previewKeyPress(QKeyEvent* event) override;

private:
    void Form_Click();
    void label_click(int Index);
    void image1_click();
    void Form_KeyPress();

    QMap<int, ClickableLabel*> label_;
    PictureBox* Image1_ = nullptr;
    RectangleShape* Shape1_ = nullptr;
    TunePlayer* MMControl1_ = nullptr;
};

FrmSplash& frmSplash();
