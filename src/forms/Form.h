#pragma once

#include <QList>
#include <QMargins>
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

    // Taken by a handler before it awaits a download: true afterwards while
    // the window is still in the load the handler began in, so that a handler
    // whose window was unloaded meanwhile ends instead of touching controls
    // that are gone.
    class LoadWatch {
    public:
        explicit LoadWatch(const Form& form) : form_(form), load_(form.loads_) {}
        explicit operator bool() const { return form_.isLoaded() && form_.loads_ == load_; }

    private:
        const Form& form_;
        quint64 load_;
    };

    void load();
    void show();
    void unload();

    // The on-screen window; loads the form first when it is not loaded.
    FormWidget* widget();

    // The control collection, in creation order; includes non-visual components.
    const QList<QObject*>& controls() const { return controls_; }

    // Outer geometry in twips (frame and caption included), placed from the
    // primary screen's corner. A window manager
    // makes the frame known only around the time the window is mapped: an
    // outer place and size set are held, and the client area gives way
    // whenever the frame turns out different, until someone else moves or
    // resizes the window.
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

    // A control (or a control array), the window loaded first: what touching
    // a control does.
    template <typename T>
    const T& loaded(const T& control) {
        load();
        return control;
    }

    // Adds a control to the collection under a name such as "label(3)".
    template <typename T>
    T* addControl(T* control, const QString& controlName) {
        control->setObjectName(controlName);
        controls_.append(control);
        return control;
    }
    // Places a widget at a design position in twips.
    static void place(QWidget* control, double left, double top, double width, double height);
    // The window gets no task bar or pager entry (call from createControls).
    void keepOutOfTaskBar() { outOfTaskBar_ = true; }

private:
    friend class FormWidget;

    // The frame around the client area: as the window manager announced it,
    // else as Qt knows it (nothing before the window is shown).
    QMarginsF frame() const;
    QRect outerGeometry() const;
    static QPoint screenOrigin();
    // The client geometry that makes the outer geometry asked for with the
    // frame of now, and setting it.
    QRect clientForOuterGeometry() const;
    void placeForOuterGeometry();
    // From FormWidget, whenever the window is shown, moved or resized.
    void holdOuterGeometry();
    void nameButtonsForScreenReaders();

    QString name_;
    QSizeF designClientTwips_;
    quint64 loads_ = 0;
    QPointer<FormWidget> widget_;
    QList<QObject*> controls_;
    // The outer geometry asked for (the frame's corner in pixels, the size in
    // twips), and the corner and client geometry that came of it.
    std::optional<QPoint> outerPosition_;
    std::optional<double> outerWidth_;
    std::optional<double> outerHeight_;
    QMarginsF keptFrame_;
    QPoint keptCorner_;
    QPoint keptClientPosition_;
    QSize keptClientSize_;
    bool placing_ = false;
    bool outOfTaskBar_ = false;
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
