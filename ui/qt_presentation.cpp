#include "ui/qt_presentation.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QString>

#include "ui/application.h"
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
}

QtPresentation::~QtPresentation() {
    window_.reset();
    application_.reset();
}

void QtPresentation::ShowForm(Form& form) {
    window_ = std::make_unique<QtFormWindow>(form, host_);
    window_->ShowAsDefined();
}

void QtPresentation::FormChanged(Form& form, Control* control) {
    if (!window_ || &window_->ShownForm() != &form) return;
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

void QtPresentation::ShowError(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, FromCp1251(title), ForDisplay(message), QMessageBox::Ok,
                    window_.get());
    box.exec();
}

void QtPresentation::ShowStartupError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), ForDisplay(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void QtPresentation::ForgetForms() { window_.reset(); }

}  // namespace ui
