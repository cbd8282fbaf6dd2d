#pragma once
// A form shown as a Qt top-level window: its geometry scaled from the design,
// one child widget per control, and the window events that reach the form (the
// first activation, close requests). What the controls say comes as copies of
// the form's state: the job changes the form on a thread of its own.
#include <QWidget>
#include <map>
#include <vector>

#include "ui/form_state.h"
#include "ui/qt_style.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;

namespace ui {

class Control;
class DesktopHost;
class Form;
class Label;
class ProgressBar;

class QtFormWindow : public QWidget {
public:
    // host: where the window sends its activations, closing and clicks.
    QtFormWindow(Form& form, DesktopHost& host);

    Form& ShownForm() const { return form_; }
    const Scaling& Scale() const { return scale_; }
    QWidget* WidgetOf(const Control& control) const;

    // Copies the form's state into the widgets. Returns the widgets whose look
    // changed (for a bar: its filled width in pixels).
    std::vector<QWidget*> Show(const FormState& state);
    // Shows the window as defined (normal or minimised) and places it.
    void ShowAsDefined();
    // How long a window shown may stay off the screen before it is mapped again.
    static constexpr int kMapAgainAfter = 2000;  // ms
    // Runs the form's activation when the window is shown, not minimised and
    // drawn on the screen.
    void TryActivation();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyLook();
    void MapAgainUntilExposed();
    void CreateControlWidgets();
    QWidget* CreateWidget(Control& control);
    void Place();
    bool ShowControl(const Control& control, const ControlState& state, QWidget& widget);
    void PlaceLabel(QLabel& widget, const Label& label);
    static int FilledWidth(const ControlState& bar, int width);

    Form& form_;
    DesktopHost& host_;
    Scaling scale_;
    std::map<const Control*, QWidget*> widgets_;  // children, owned by Qt's parent chain
    std::vector<QWidget*> widgetList_;            // the same, in the order of the form's controls
    std::map<const Control*, int> filledWidths_;   // of the bars, in pixels, as last drawn
    bool exposed_ = false;                         // the window has been on the screen
};

}  // namespace ui
