#include "ui/qt_presentation.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPoint>
#include <QRect>
#include <QShowEvent>
#include <QString>
#include <QTimer>

#include "ui/application.h"
#include "ui/desktop_host.h"
#include "ui/form.h"
#include "ui/qt_form_window.h"
#include "ui/qt_messages.h"
#include "ui/qt_x11.h"

namespace ui {
namespace {

QString ForDisplay(const std::string& cp1251) {
    QString text = FromCp1251(cp1251);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A box over the window it belongs to. Qt centres a dialog on where the X server
// says its parent is at that moment, which a window manager still placing the
// window may report as the screen's corner; the window's own geometry is the
// position it was given.
class BoxOverItsWindow : public QMessageBox {
public:
    BoxOverItsWindow(const QString& title, const QString& text, QWidget* window)
        : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, window) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // the box has its final size now
        if (parentWidget() == nullptr) return;
        // The client area: the frame's geometry may still be unknown (1x1).
        const QRect over = parentWidget()->window()->geometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
};

}  // namespace

QtPresentation::QtPresentation(const char* argv0, const char* platform, DesktopHost& host)
    : host_(host),
      argv0_(argv0 != nullptr ? argv0 : ""), platform_(platform != nullptr ? platform : "") {
    argv_[argc_++] = argv0_.data();
    if (!platform_.empty()) {
        argv_[argc_++] = platformOption_.data();
        argv_[argc_++] = platform_.data();
    }
    InstallQtMessageFilter(host);
    {
        const ToolkitStart starting;
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // The loop ends when the main form closes, not when some window (an error
    // box) happens to be the last one.
    QApplication::setQuitOnLastWindowClosed(false);
    OnDisplayLost([this] {
        if (window_) host_.EndWithoutDisplay(window_->ShownForm());
    });
}

QtPresentation::~QtPresentation() {
    OnDisplayLost({});
    window_.reset();
    application_.reset();
}

void QtPresentation::ShowForm(Form& form) {
    window_ = std::make_unique<QtFormWindow>(form, host_);
    window_->ShowAsDefined();
}

void QtPresentation::FormChanged(Form& form, Control* control) {
    if (!window_ || &window_->ShownForm() != &form) return;
    if (DisplayBroken()) {
        // Nothing is drawn any more; the run stops at its next step on the server
        // and unwinds, so that its summary says where. Qt's own events are not
        // processed meanwhile: Qt would end the process on the broken connection.
        if (form.App().Busy()) host_.NoteDisplayLost();
        return;
    }
    QWidget* changed = window_->Refresh(control);
    if (!form.App().Busy()) {
        if (changed != nullptr) changed->update();  // the loop paints it
        return;
    }
    // The job runs on this thread: the window answers the desktop now and then
    // (no user input, no second activation meanwhile), and what looks
    // different is painted. A bar moves a pixel every few milliseconds of a
    // long merge: it is painted with the next answer. A label changes rarely,
    // perhaps right before a long wait: it is painted at once.
    const auto now = std::chrono::steady_clock::now();
    const bool answerDue = now - lastAnswered_ >= kAnswerInterval;
    if (changed != nullptr && changed->isVisible()) {
        if (answerDue || qobject_cast<QProgressBar*>(changed) != nullptr) {
            changed->update();
        } else {
            changed->repaint();
            FlushDisplay();
        }
    }
    if (!answerDue) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FlushDisplay();
    lastAnswered_ = std::chrono::steady_clock::now();
}

void QtPresentation::RunLoop() { QApplication::exec(); }

void QtPresentation::Quit() {
    // Posted: the handler that closes the form returns first.
    QMetaObject::invokeMethod(
        application_.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// The signal's handler may do nothing but note it: the box looks now and then.
void QtPresentation::ShowUntilClosedOrInterrupted(QMessageBox& box) {
    QTimer signalWatch;
    QObject::connect(&signalWatch, &QTimer::timeout, &box, [this, &box] {
        if (host_.Interrupted()) box.reject();
    });
    signalWatch.start(100);
    box.exec();
}

void QtPresentation::ShowError(const std::string& title, const std::string& message) {
    BoxOverItsWindow box(FromCp1251(title), ForDisplay(message), window_.get());
    ShowUntilClosedOrInterrupted(box);
}

void QtPresentation::ShowStartupError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), ForDisplay(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    ShowUntilClosedOrInterrupted(box);
}

void QtPresentation::ForgetForms() { window_.reset(); }

}  // namespace ui
