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
    Refresh(nullptr);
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
        Refresh(control.get());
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

QWidget* QtFormWindow::Refresh(const Control* control) {
    if (control == nullptr) {
        setWindowTitle(FromCp1251(form_.Caption()));
        return nullptr;  // the title is drawn by the window manager, if at all
    }
    QWidget* widget = WidgetOf(*control);
    if (widget == nullptr) return nullptr;
    bool drawnDifferently = widget->isEnabled() != control->Enabled();
    if (const auto* label = dynamic_cast<const Label*>(control)) {
        auto* text = static_cast<QLabel*>(widget);
        const QString caption = FromCp1251(label->Caption());
        if (text->text() != caption) {
            text->setText(caption);
            PlaceLabel(*text, *label);
            drawnDifferently = true;
        }
    } else if (const auto* bar = dynamic_cast<const ProgressBar*>(control)) {
        auto* progress = static_cast<QProgressBar*>(widget);
        progress->setRange(bar->Min(), bar->Max());
        progress->setValue(bar->Position());
        // Most steps of a long job move the bar by less than a pixel.
        const int filled = FilledWidth(*bar, progress->width());
        int& drawn = filledWidths_[control];
        drawnDifferently = drawnDifferently || drawn != filled;
        drawn = filled;
    } else if (const auto* button = dynamic_cast<const Button*>(control)) {
        auto* push = static_cast<QPushButton*>(widget);
        const QString caption = FromCp1251(button->Caption());
        drawnDifferently = drawnDifferently || push->text() != caption;
        push->setText(caption);
    }
    widget->setEnabled(control->Enabled());
    widget->setVisible(control->Visible());  // a change repaints by itself
    return drawnDifferently ? widget : nullptr;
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

int QtFormWindow::FilledWidth(const ProgressBar& bar, int width) {
    const long long range = static_cast<long long>(bar.Max()) - bar.Min();
    if (range <= 0) return 0;
    return static_cast<int>((static_cast<long long>(bar.Position()) - bar.Min()) * width / range);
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
}

void QtFormWindow::TryActivation() {
    // A window started minimised runs its job when first restored. The job
    // keeps the loop from painting, so the window is first drawn on the screen.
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
    // The job runs on this thread and cannot be interrupted halfway.
    if (form_.App().Busy()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!form_.Closed()) host_.Close(form_);
}

}  // namespace ui
