#include "ui/qt_form_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/application.h"
#include "ui/form.h"

namespace ui {

QtFormWindow::QtFormWindow(Form& form)
    : QWidget(nullptr, form.Definition().border == BorderStyle::None
                           ? Qt::Window | Qt::FramelessWindowHint
                           : Qt::Window),
      form_(form),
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
                     [this, &button] { form_.App().RunHandler([&button] { button.Click(); }); });
    return widget;
}

void QtFormWindow::Refresh(const Control* control) {
    if (control == nullptr) {
        setWindowTitle(FromCp1251(form_.Caption()));
        return;
    }
    QWidget* widget = WidgetOf(*control);
    if (widget == nullptr) return;
    if (const auto* label = dynamic_cast<const Label*>(control)) {
        auto* text = static_cast<QLabel*>(widget);
        text->setText(FromCp1251(label->Caption()));
        text->adjustSize();  // a label is sized to its text
    } else if (const auto* bar = dynamic_cast<const ProgressBar*>(control)) {
        auto* progress = static_cast<QProgressBar*>(widget);
        progress->setRange(bar->Min(), bar->Max());
        progress->setValue(bar->Position());
    } else if (const auto* button = dynamic_cast<const Button*>(control)) {
        static_cast<QPushButton*>(widget)->setText(FromCp1251(button->Caption()));
    }
    widget->setEnabled(control->Enabled());
    widget->setVisible(control->Visible());
}

// Before the window manager has framed the window its frame is unknown (zero);
// placing again once shown corrects an outer size that includes the frame.
void QtFormWindow::Place() {
    const FormDef& def = form_.Definition();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize client(scale_(def.width), scale_(def.height));
    if (!def.clientSized) client -= frameSize;
    resize(client.expandedTo(QSize(1, 1)));
    const QSize outer = size() + frameSize;
    QPoint topLeft(scale_(def.left), scale_(def.top));
    if (def.placement == Placement::DesktopCenter) {
        const QRect desktop = screen()->virtualGeometry();
        topLeft = QPoint(std::max(0, (desktop.width() - outer.width()) / 2),
                         std::max(0, (desktop.height() - outer.height()) / 2));
    }
    move(topLeft);  // a window's position is that of its frame
}

void QtFormWindow::ShowAsDefined() {
    winId();  // the native window exists now, and with it the frame margins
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
    // A window started minimised runs its job when first restored.
    if (!isVisible() || isMinimized()) return;
    form_.HandleActivation();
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
    if (!form_.Closed()) form_.Close();
}

}  // namespace ui
