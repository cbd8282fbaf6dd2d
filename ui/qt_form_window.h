#pragma once
// A form shown as a Qt top-level window: its geometry scaled from the design,
// one child widget per control, and the window events that reach the form (the
// first activation, close requests).
#include <QWidget>
#include <map>

#include "ui/qt_style.h"

class QCloseEvent;

namespace ui {

class Control;
class Form;

class QtFormWindow : public QWidget {
public:
    explicit QtFormWindow(Form& form);

    Form& ShownForm() const { return form_; }
    const Scaling& Scale() const { return scale_; }
    QWidget* WidgetOf(const Control& control) const;

    // Copies the control's state (or, for null, the caption) into the widgets.
    void Refresh(const Control* control);
    // Shows the window as defined (normal or minimised) and places it.
    void ShowAsDefined();
    // Runs the form's activation when the window is shown and not minimised.
    void TryActivation();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyLook();
    void CreateControlWidgets();
    QWidget* CreateWidget(Control& control);
    void Place();

    Form& form_;
    Scaling scale_;
    std::map<const Control*, QWidget*> widgets_;  // children, owned by Qt's parent chain
};

}  // namespace ui
