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
    ClickableLabel* label(int index);
    PictureBox* Image1();
    RectangleShape* Shape1();
    TunePlayer* MMControl1();

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    bool previewKeyPress(QKeyEvent* event) override;

private:
    void Form_Click();
    void label_click(int Index);
    void image1_click();
    void Form_KeyPress();

    QMap<int, ClickableLabel*> labels_;
    PictureBox* image1_ = nullptr;
    RectangleShape* shape1_ = nullptr;
    TunePlayer* player_ = nullptr;
};

FrmSplash& frmSplash();
