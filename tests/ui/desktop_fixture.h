#pragma once
// The desktop tests' shared parts: a form made from a scenario, and a fixture
// that runs it in a real message loop on Qt's offscreen platform, with timers
// playing the user. The job runs on a thread of its own: what it asks of the
// window it asks through OnWindow, which runs on the window's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "demo_forms.h"
#include "ui/application.h"
#include "ui/desktop_host.h"
#include "ui/qt_form_window.h"
#include "ui/qt_presentation.h"

namespace uitest {

inline const ui::LabelDef kLabel{.name = "Label1", .left = 456, .top = 8, .caption = "Label1"};
inline const ui::ProgressBarDef kBar{
    .name = "bar", .left = 24, .top = 48, .width = 513, .height = 17, .max = 6979};
inline const ui::ButtonDef kButton{
    .name = "Button2",
    .left = 224,
    .top = 8,
    .width = 97,
    .height = 25,
    .caption = "\xD2\xC0\xD0\xC8\xD4\xC0 2020",
    .parentFont = false,
    .font = {.name = "Tahoma", .height = -13, .bold = true, .color = ui::Color::Navy},
    .visible = false};

// What the next DesktopForm is made of and does when first activated.
struct Scenario {
    ui::FormDef form = kBorderless;
    std::function<void(class DesktopForm&)> job;
    std::function<void()> beforeJob;
    bool failAtStart = false;
};
inline Scenario scenario;
inline int activations = 0;

class DesktopForm : public ui::Form {
public:
    explicit DesktopForm(ui::Application& app)
        : Form(app, scenario.form),
          label(AddLabel(kLabel)),
          bar(AddProgressBar(kBar)),
          button(AddButton(kButton)) {
        if (scenario.failAtStart) throw EDemoError("Unknown database 'baza'");
        OnActivate = [this] {
            ++activations;
            if (scenario.beforeJob) scenario.beforeJob();
            if (scenario.job) scenario.job(*this);
        };
    }
    ui::Label& label;
    ui::ProgressBar& bar;
    ui::Button& button;
};

inline char programName[] = "ui_desktop_tests";
inline char* argv[] = {programName, nullptr};

class Desktop : public testing::Test {
protected:
    void SetUp() override {
        scenario = Scenario{};
        activations = 0;
        scenario.beforeJob = [this] { OnWindow([this] { textHeight = qt->MainWindow()->Scale().TextHeight(); }); };
        auto presentation = std::make_unique<ui::QtPresentation>(programName, nullptr,
                                                                 ui::ProgramDesktopHost());
        qt = presentation.get();
        app = std::make_unique<ui::Application>(1, argv, ui::ProgramInfo{"t", "", "1", ""},
                                                std::move(presentation));
        // Whatever happens, the loop ends: a hanging test fails instead.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    }
    void TearDown() override { app.reset(); }

    QWidget* Window() const { return qt->MainWindow(); }
    // Design pixels as scaled on the window shown (recorded at its activation).
    int Scaled(int pixels) const { return ui::Scaling(textHeight)(pixels); }
    static bool OnWindowThread() { return QThread::currentThread() == qApp->thread(); }
    // Runs f from the loop after the given delay; from any thread.
    static void Later(int milliseconds, std::function<void()> f) {
        if (OnWindowThread()) return QTimer::singleShot(milliseconds, qApp, std::move(f));
        QMetaObject::invokeMethod(
            qApp, [milliseconds, f = std::move(f)] { QTimer::singleShot(milliseconds, qApp, f); },
            Qt::QueuedConnection);
    }
    // From the job: runs f on the window's thread and waits for it. What the job
    // changed before is shown by then (the window takes its messages in order).
    static void OnWindow(const std::function<void()>& f) {
        QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
    }
    // From the job: asks the window until it says yes, for at most 10 s.
    static bool UntilWindow(const std::function<bool()>& asked) {
        for (int i = 0; i < 1000; ++i) {
            bool yes = false;
            OnWindow([&] { yes = asked(); });
            if (yes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The user switches to another program and back.
    void Reactivate() const {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(Window(), &activate);
    }
    // Answers the next modal box: records it and presses OK.
    void AnswerNextBox() {
        Later(50, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return AnswerNextBox();
            boxTitle = box->windowTitle();
            boxText = box->text();
            boxIcon = box->icon();
            boxModality = box->windowModality();
            boxOk = box->button(QMessageBox::Ok) != nullptr;
            box->button(QMessageBox::Ok)->click();
        });
    }

    ui::QtPresentation* qt = nullptr;
    int textHeight = 0;
    std::unique_ptr<ui::Application> app;
    QString boxTitle;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    Qt::WindowModality boxModality = Qt::NonModal;
    bool boxOk = false;
};

}  // namespace uitest
