#pragma once

#include "layout/LayoutForm.h"

class Form;

// A Form as the resizer sees it: its control collection (Form::controls()),
// client and outer geometry in twips, whether it is minimised, redrawing
// frozen with setUpdatesEnabled, and the primary screen's whole size in twips.
class FormView : public LayoutForm {
public:
    explicit FormView(Form& form);

    int ControlCount() const override;
    std::shared_ptr<LayoutControl> Control(int index) const override;

    double ScaleWidth() const override;
    double ScaleHeight() const override;

    void setLeft(double twips) override;
    void setTop(double twips) override;
    void setWidth(double twips) override;
    void setHeight(double twips) override;

    int WindowState() const override;

    void lockRedraw() override;
    void unlockRedraw() override;

    double ScreenWidth() const override;
    double ScreenHeight() const override;

private:
    Form& form_;
};
