#include "ui/qt_presentation.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QShowEvent>
#include <QString>
#include <QThread>
#include <QTimer>
#include <utility>

#include "ui/application.h"
#include "ui/desktop_host.h"
#include "ui/display_watch.h"
#include "ui/form.h"
#include "ui/qt_form_window.h"
#include "ui/qt_messages.h"
#include "ui/qt_x11.h"

namespace ui {
namespace {

// How often the window's thread looks for a signal the handler noted: the
// program ends well within a second of it.
constexpr int kSignalLook = 100;  // ms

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
    JoinJob();
    if (watch_) watch_->Ending(exitCode_, kTeardownGrace);
    window_.reset();
    application_.reset();
    watch_.reset();
}

bool QtPresentation::OnWindowThread() const { return QThread::currentThread() == application_->thread(); }

void QtPresentation::ShowForm(Form& form) {
    window_ = std::make_unique<QtFormWindow>(form, host_);
    window_->ShowAsDefined();
}

void QtPresentation::FormChanged(Form& form, Control* /*control*/) {
    if (!window_ || &window_->ShownForm() != &form) return;
    FormState state = StateOf(form);  // read here, where the form changes
    if (OnWindowThread()) return Show(state);
    bool post = false;
    {
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        post = !pending_;
        pending_ = std::move(state);
    }
    // One message at a time: a window that does not get to it keeps one copy.
    if (!post) return;
    QMetaObject::invokeMethod(
        window_.get(), [this] { ShowPending(); }, Qt::QueuedConnection);
}

void QtPresentation::ShowPending() {
    std::optional<FormState> state;
    {
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        state.swap(pending_);
    }
    if (state) Show(*state);
}

// A bar moves a pixel every few milliseconds of a long merge: it is painted with
// the loop's next pass. A label changes rarely, perhaps right before a long
// wait: it is painted at once.
void QtPresentation::Show(const FormState& state) {
    bool painted = false;
    for (QWidget* changed : window_->Show(state)) {
        if (qobject_cast<QLabel*>(changed) != nullptr && changed->isVisible()) {
            changed->repaint();
            painted = true;
        } else {
            changed->update();
        }
    }
    if (painted) FlushDisplay();
}

void QtPresentation::RunJob(std::function<void()> job) {
    const std::lock_guard<std::mutex> lock(jobMutex_);
    if (job_.joinable()) job_.join();  // an earlier job has ended: jobs never overlap
    job_ = std::thread(std::move(job));
}

void QtPresentation::JoinJob() {
    std::thread job;
    {
        const std::lock_guard<std::mutex> lock(jobMutex_);
        job.swap(job_);
    }
    if (job.joinable()) job.join();
}

void QtPresentation::RunLoop() {
    Form* form = window_ ? &window_->ShownForm() : nullptr;
    watch_ = std::make_unique<DisplayWatch>([this, form](std::chrono::milliseconds silentFor) {
        return form == nullptr || host_.DisplaySilent(*form, silentFor);
    });
    // The window answers when its thread gets to the timer and its X server has
    // answered the last request: a thread held up by the display, or a display
    // that has stopped (while nothing is drawn), both go silent.
    QTimer answering;
    DisplayPing ping;
    QObject::connect(&answering, &QTimer::timeout, [this, &ping] {
        if (ping.Answered()) watch_->Answered();
    });
    answering.start(DisplayWatch::kTick);
    // A signal noted while no job runs (its error box shown, or closed by the user
    // and the window left open) ends the loop: the program ends with its summary.
    // A running job ends the loop itself once it has unwound.
    QTimer signalWatch;
    QObject::connect(&signalWatch, &QTimer::timeout, [this, form] {
        if (form != nullptr && host_.Interrupted() && !form->App().Busy()) QCoreApplication::exit(0);
    });
    signalWatch.start(kSignalLook);
    QApplication::exec();
    // The loop ends once the job has ended (Application::RequestQuit): at most
    // its last lines are left.
    JoinJob();
}

void QtPresentation::RunEnded(int exitCode) {
    exitCode_ = exitCode;
    if (watch_) watch_->Ending(exitCode, kTeardownGrace);
}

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
    signalWatch.start(kSignalLook);
    box.exec();
}

void QtPresentation::ShowError(const std::string& title, const std::string& message) {
    if (!OnWindowThread()) {
        // The job has ended; the box waits for the user on the window's thread.
        QMetaObject::invokeMethod(
            application_.get(), [this, title, message] { ShowError(title, message); }, Qt::QueuedConnection);
        return;
    }
    BoxOverItsWindow box(FromCp1251(title), ForDisplay(message), window_.get());
    ShowUntilClosedOrInterrupted(box);
    // A signal closed the box: the program ends, with its summary. Shown from the
    // job's thread, the box outlives the job, which can no longer ask for that.
    if (host_.Interrupted()) Quit();
}

void QtPresentation::ShowStartupError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), ForDisplay(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    ShowUntilClosedOrInterrupted(box);
}

void QtPresentation::ForgetForms() {
    JoinJob();
    if (watch_) watch_->Ending(exitCode_, kTeardownGrace);
    window_.reset();
}

}  // namespace ui
