#include "ui/qt_form_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/application.h"
#include "ui/desktop_host.h"
#include "ui/form.h"
#include "ui/qt_x11.h"

namespace ui {

QtFormWindow::QtFormWindow(Form& form, DesktopHost& host)
    : QWidget(nullptr, form.Definition().border == BorderStyle::None
                           ? Qt::Window | Qt::FramelessWindowHint
                           : Qt::Window),
      form_(form),
      host_(host),
      scale_(Scaling::ForFont(MakeFont(form.Definition().font))) {
    setObjectName(QString::fromStdString(form.Name()));
    ApplyLook();
    CreateControlWidgets();
    Show(StateOf(form));  // no job runs yet
}

QWidget* QtFormWindow::WidgetOf(const Control& control) const {
    const auto found = widgets_.find(&control);
    return found == widgets_.end() ? nullptr : found->second;
}

void QtFormWindow::ApplyLook() {
    const FormDef& def = form_.Definition();
    setFont(MakeFont(def.font));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, MakeColor(def.color, colours));
    colours.setColor(QPalette::WindowText, MakeColor(def.font.color, colours));
    setPalette(colours);
    setAutoFillBackground(true);
    if (def.alphaBlend) setWindowOpacity(def.alphaBlendValue / 255.0);
}

void QtFormWindow::CreateControlWidgets() {
    for (const auto& control : form_.Controls()) {
        QWidget* widget = CreateWidget(*control);
        widget->setObjectName(QString::fromStdString(control->Name()));
        widgets_[control.get()] = widget;
        widgetList_.push_back(widget);
    }
}

QWidget* QtFormWindow::CreateWidget(Control& control) {
    if (auto* label = dynamic_cast<Label*>(&control)) {
        auto* widget = new QLabel(this);  // owned by this window
        widget->move(scale_(label->Definition().left), scale_(label->Definition().top));
        return widget;
    }
    if (auto* bar = dynamic_cast<ProgressBar*>(&control)) {
        const ProgressBarDef& def = bar->Definition();
        auto* widget = new QProgressBar(this);
        widget->setTextVisible(false);
        widget->setGeometry(scale_(def.left), scale_(def.top), scale_(def.width),
                            scale_(def.height));
        return widget;
    }
    auto& button = dynamic_cast<Button&>(control);
    const ButtonDef& def = button.Definition();
    auto* widget = new QPushButton(this);
    widget->setGeometry(scale_(def.left), scale_(def.top), scale_(def.width), scale_(def.height));
    if (!def.parentFont) {
        widget->setFont(MakeFont(def.font));
        QPalette colours = widget->palette();
        colours.setColor(QPalette::ButtonText, MakeColor(def.font.color, colours));
        widget->setPalette(colours);
    }
    QObject::connect(widget, &QPushButton::clicked, widget,
                     [this, &button] { host_.Click(button); });
    return widget;
}

std::vector<QWidget*> QtFormWindow::Show(const FormState& state) {
    setWindowTitle(FromCp1251(state.caption));  // drawn by the window manager, if at all
    std::vector<QWidget*> changed;
    const auto& controls = form_.Controls();  // their definitions only: fixed
    for (std::size_t i = 0; i < controls.size() && i < state.controls.size() && i < widgetList_.size(); ++i) {
        if (ShowControl(*controls[i], state.controls[i], *widgetList_[i])) changed.push_back(widgetList_[i]);
    }
    return changed;
}

bool QtFormWindow::ShowControl(const Control& control, const ControlState& state, QWidget& widget) {
    bool drawnDifferently = widget.isEnabled() != state.enabled;
    if (const auto* label = dynamic_cast<const Label*>(&control)) {
        auto& text = static_cast<QLabel&>(widget);
        const QString caption = FromCp1251(state.caption);
        if (text.text() != caption) {
            text.setText(caption);
            PlaceLabel(text, *label);
            drawnDifferently = true;
        }
    } else if (dynamic_cast<const ProgressBar*>(&control) != nullptr) {
        auto& progress = static_cast<QProgressBar&>(widget);
        progress.setRange(state.min, state.max);
        progress.setValue(state.position);
        // Most steps of a long job move the bar by less than a pixel.
        const int filled = FilledWidth(state, progress.width());
        int& drawn = filledWidths_[&control];
        drawnDifferently = drawnDifferently || drawn != filled;
        drawn = filled;
    } else if (dynamic_cast<const Button*>(&control) != nullptr) {
        auto& push = static_cast<QPushButton&>(widget);
        const QString caption = FromCp1251(state.caption);
        drawnDifferently = drawnDifferently || push.text() != caption;
        push.setText(caption);
    }
    widget.setEnabled(state.enabled);
    widget.setVisible(state.visible);  // a change repaints by itself
    return drawnDifferently;
}

// A label is sized to its text at its defined place. A text longer than the room
// to the shown window's right edge (a wait the run shows in place of a short caption)
// moves left as far as it must, and wraps when the window's width is not enough,
// so that all of it is seen; a caption that fits is back at its place.
void QtFormWindow::PlaceLabel(QLabel& widget, const Label& label) {
    const int left = scale_(label.Definition().left);
    const int top = scale_(label.Definition().top);
    const int margin = scale_(8);
    widget.setWordWrap(false);
    widget.adjustSize();
    // Before the window is shown its width is not yet the defined one.
    if (!isVisible() || left + widget.width() <= width() || width() <= 2 * margin) {
        widget.move(left, top);
        return;
    }
    const int room = width() - 2 * margin;
    if (widget.width() > room) {
        widget.setWordWrap(true);
        widget.resize(room, widget.heightForWidth(room));
    }
    widget.move(std::max(margin, width() - margin - widget.width()), top);
}

int QtFormWindow::FilledWidth(const ControlState& bar, int width) {
    const long long range = static_cast<long long>(bar.max) - bar.min;
    if (range <= 0) return 0;
    return static_cast<int>((static_cast<long long>(bar.position) - bar.min) * width / range);
}

// Before the window manager has framed the window its frame is unknown (zero);
// placing it again when it first appears on the screen corrects both.
void QtFormWindow::Place() {
    const FormDef& def = form_.Definition();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize client(scale_(def.width), scale_(def.height));
    if (!def.clientSized) client -= frameSize;
    client = client.expandedTo(QSize(1, 1));
    // the window manager's size hints: no resizing
    if (def.border == BorderStyle::None) setFixedSize(client);
    const QSize outer = client + frameSize;
    QPoint topLeft(scale_(def.left), scale_(def.top));
    if (def.placement == Placement::DesktopCenter) {
        const QRect desktop = screen()->virtualGeometry();
        topLeft = QPoint(std::max(0, (desktop.width() - outer.width()) / 2),
                         std::max(0, (desktop.height() - outer.height()) / 2));
    }
    // The defined position is the frame's; the client area lies inside it.
    setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), client));
}

void QtFormWindow::ShowAsDefined() {
    winId();  // the native window exists now, and with it the frame margins
    windowHandle()->installEventFilter(this);
    if (form_.Definition().border == BorderStyle::None) ForbidMoveAndResize(*this);
    Place();
    if (form_.Definition().windowState == WindowState::Minimized) {
        showMinimized();
    } else {
        show();
    }
    Place();
    // A desktop without a window manager never gives the window the focus; the
    // first pass of the loop then counts as the activation.
    QTimer::singleShot(0, this, [this] { TryActivation(); });
    MapAgainUntilExposed();
}

// A window manager that is still starting (a session's programs start beside it)
// may let the request to map the window drop: the window would never be shown
// and its job never run. Until the window is on the screen it is asked for again.
void QtFormWindow::MapAgainUntilExposed() {
    QTimer::singleShot(kMapAgainAfter, this, [this] {
        if (exposed_ || !isVisible() || isMinimized()) return;
        hide();
        show();
        MapAgainUntilExposed();
    });
}

void QtFormWindow::TryActivation() {
    // A window started minimised runs its job when first restored. The window is
    // first drawn on the screen: what the job shows follows it.
    if (!isVisible() || isMinimized() || !exposed_) return;
    if (!form_.Activated()) FlushDisplay();
    host_.Activate(form_);
}

bool QtFormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && !exposed_ &&
        windowHandle()->isExposed()) {
        exposed_ = true;
        // The window manager has framed the window by now: its outer size and
        // position can be set right. Qt draws the window while handling this
        // expose; the activation comes after it.
        Place();
        QTimer::singleShot(0, this, [this] { TryActivation(); });
    }
    return QWidget::eventFilter(watched, event);
}

void QtFormWindow::keyPressEvent(QKeyEvent* event) {
    // Without a window manager a window without a frame could not be closed at
    // all once its job has stopped at an error: Escape closes it, as it closes
    // the error box before it.
    if (event->key() == Qt::Key_Escape && form_.Activated() && !form_.App().Busy()) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool QtFormWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowStateChange) {
        TryActivation();
    }
    return handled;
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
    // The job cannot be interrupted halfway: the window closes when it has ended.
    if (form_.App().Busy()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!form_.Closed()) host_.Close(form_);
}

}  // namespace ui
