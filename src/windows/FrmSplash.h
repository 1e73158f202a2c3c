#pragma once

#include "forms/Form.h"

#include <QMap>

class QLabel;
class TunePlayer;

// The title screen: publisher, logo, the program's or the book's title, and
// the tune. A click opens the reader, a key closes the screen.
class FrmSplash : public Form {
    Q_OBJECT

public:
    FrmSplash();

    // Controls; touching one loads the window.
    QLabel* label(int index);
    TunePlayer* MMControl1();

protected:
    void createControls(FormWidget* window) override;
    void Form_Load() override;
    bool previewKeyPress(QKeyEvent* event) override;

private:
    void Form_Click();
    void Form_KeyPress();

    QMap<int, QLabel*> labels_;
    TunePlayer* player_ = nullptr;
};

FrmSplash& frmSplash();
