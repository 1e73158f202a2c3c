#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <optional>

#include "forms/FormWidget.h"
class QKeyEvent;
class QWidget;

// A long-lived window object. It is either loaded (its on-screen window and
// controls exist) or not loaded; its own data members survive unloading.
//
// load() builds the controls and runs Form_Load; show() loads when needed and
// brings the window forward; unload() runs Form_Unload and destroys the widget
// later, so a window may unload itself inside one of its own handlers. The
// close box unloads. When the last loaded form unloads, FormRegistry says so.
class Form : public QObject {
    Q_OBJECT

public:
    Form(const QString& name, QSizeF designClientTwips);
    ~Form() override;

    const QString& name() const { return name_; }
    bool isLoaded() const { return widget_ != nullptr; }

    void load();
    void show();
    void unload();

    // The on-screen window; loads the form first when it is not loaded.
    FormWidget* widget();

    // The control collection, in creation order; includes non-visual components.
    const QList<QObject*>& controls() const { return controls_; }

    // Outer geometry in twips (frame and caption included). A hidden window has
    // no frame yet: an outer size set then is made good when it is shown.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void setLeft(double twips);
    void setTop(double twips);
    void setWidth(double twips);
    void setHeight(double twips);

    // Client size in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;

    bool isMinimized() const;

protected:
    // Builds the controls as children of `window`, in collection order.
    virtual void createControls(FormWidget* window) = 0;
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    virtual void Form_Resize() {}
    // Every key press made while the window is active, whichever control has the
    // focus. Returns true when the key was used.
    virtual bool previewKeyPress(QKeyEvent* event);

    // Adds a control to the collection under a name such as "label(3)".
    template <typename T>
    T* addControl(T* control, const QString& controlName) {
        control->setObjectName(controlName);
        controls_.append(control);
        return control;
    }
    // Places a widget at a design position in twips.
    static void place(QWidget* control, double left, double top, double width, double height);

private:
    friend class FormWidget;

    void applyOuterSizeSetWhileHidden();

    QString name_;
    QSizeF designClientTwips_;
    QPointer<FormWidget> widget_;
    QList<QObject*> controls_;
    std::optional<double> widthSetWhileHidden_;
    std::optional<double> heightSetWhileHidden_;
};

// Counts the loaded forms and reports when the last one unloads.
class FormRegistry : public QObject {
    Q_OBJECT

public:
    static FormRegistry& instance();
    int loadedCount() const { return loaded_; }

signals:
    void lastFormUnloaded();

private:
    friend class Form;
    void formLoaded() { ++loaded_; }
    void formUnloaded();

    int loaded_ = 0;
};
