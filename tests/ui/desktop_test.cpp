// The desktop presentation on Qt's offscreen platform: geometry and scaling,
// the first activation, the error boxes and closing while a job runs. Each test
// runs a real message loop; timers play the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "rtl/exception.h"
#include "ui/application.h"
#include "ui/qt_form_window.h"
#include "ui/qt_presentation.h"

namespace {

// Gives the exception the class name EDemoError, which the startup error box prints after
// "Exception "; the constructors are rtl::Exception's.
class EDemoError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
    std::string_view className() const noexcept override { return "EDemoError"; }
};

// The default form: borderless, client-sized to 563 by 375 design pixels and centred. The tests
// expect no frame, a scaled client area and an opacity of 1.0 even though alphaBlend is set.
const ui::FormDef kBorderless{.name = "Form1",
                              .caption = "\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0 2020",
                              .border = ui::BorderStyle::None,
                              .alphaBlend = true,
                              .clientSized = true,
                              .width = 563,
                              .height = 375,
                              .placement = ui::Placement::DesktopCenter};
// A bordered form placed by left, top, width and height; the geometry test compares its outer
// frame with these values after scaling.
const ui::FormDef kOrdinary{
    .name = "fGlavna", .caption = "Alter Norvel", .left = 192, .top = 125, .width = 442, .height = 244};
const ui::LabelDef kLabel{.name = "Label1", .left = 456, .top = 8, .caption = "Label1"};
const ui::ProgressBarDef kBar{.name = "bar", .left = 24, .top = 48, .width = 513, .height = 17, .max = 6979};
// A hidden button with its own bold font in Navy, which applies because parentFont is false; the
// controls test checks each of these on the QPushButton.
const ui::ButtonDef kButton{.name = "Button2",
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
    // Defaults to kBorderless; tests change it before CreateForm, because the form reads it in its
    // constructor.
    ui::FormDef form = kBorderless;
    // Runs inside OnActivate, on the window's thread; a job that returns without Close leaves the
    // window open for timers to drive.
    std::function<void(class DesktopForm&)> job;
    // SetUp fills this so that the text height is taken before each job.
    std::function<void()> beforeJob;
    // Makes the constructor throw after the controls are added and before OnActivate is set.
    bool failAtStart = false;
};
// Global because CreateForm builds DesktopForm from an Application reference alone; SetUp resets
// it and activations for each test.
Scenario scenario;
// Counts calls of OnActivate; the tests expect 1 despite reactivation, minimising and restoring.
int activations = 0;

class DesktopForm : public ui::Form {
public:
    explicit DesktopForm(ui::Application& app)
        : Form(app, scenario.form), label(AddLabel(kLabel)), bar(AddProgressBar(kBar)),
          button(AddButton(kButton)) {
        // Checked before OnActivate is assigned, so a form that fails at start never runs a job;
        // CreateForm then yields nullptr and an error box follows.
        if (scenario.failAtStart) throw EDemoError("Unknown database 'baza'");
        // The tests rely on this running once per form: later WindowActivate events and restores
        // must not call it again.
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

// Writable storage for argv; this name is also the title of the job's error box and the module
// named in the startup box text.
char programName[] = "ui_desktop_tests";
char* argv[] = {programName, nullptr};

class Desktop : public testing::Test {
protected:
    void SetUp() override {
        // Resets the shared globals first, because each test changes them and the previous test's
        // values would otherwise carry over.
        scenario = Scenario{};
        activations = 0;
        // Records the window's text height at activation, before the job closes the window, so
        // that Scaled can use it after Run returns.
        scenario.beforeJob = [this] { textHeight = qt->MainWindow()->Scale().TextHeight(); };
        // The presentation is moved into the Application below; qt keeps a raw pointer to it,
        // which lasts until TearDown resets app.
        auto presentation = std::make_unique<ui::QtPresentation>(programName);
        qt = presentation.get();
        app = std::make_unique<ui::Application>(1, argv, ui::ProgramInfo{"t", "", "1", ""},
                                                std::move(presentation));
        // Whatever happens, the loop ends: a hanging test fails instead.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    }
    // Destroys the Application, and the presentation it owns, within the test, before the next
    // SetUp builds new ones.
    void TearDown() override { app.reset(); }

    // Null when the form failed at start, as the startup test checks.
    QWidget* Window() const { return qt->MainWindow(); }
    // Design pixels as scaled on the window shown (recorded at its activation).
    int Scaled(int pixels) const { return ui::Scaling(textHeight)(pixels); }
    // Runs f from the loop after the given delay.
    static void Later(int milliseconds, std::function<void()> f) {
        // With qApp as context, the functor runs on the application's thread and is dropped if
        // qApp is destroyed first.
        QTimer::singleShot(milliseconds, qApp, std::move(f));
    }
    // The user switches to another program and back.
    void Reactivate() const {
        QEvent activate(QEvent::WindowActivate);
        // sendEvent delivers WindowActivate at once, outside the queue, as the desktop would on
        // switching back.
        QApplication::sendEvent(Window(), &activate);
    }
    // Answers the next modal box: records it and presses OK.
    void AnswerNextBox() {
        // Polls every 50 ms until a QMessageBox is the active modal widget, so the box may come up
        // later than the first try.
        Later(50, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box yet: another try follows 50 ms later; if no box ever comes up, this goes on
            // until the 10-second exit.
            if (box == nullptr) return AnswerNextBox();
            boxTitle = box->windowTitle();
            boxText = box->text();
            boxIcon = box->icon();
            boxModality = box->windowModality();
            // Records whether an OK button exists before clicking it.
            boxOk = box->button(QMessageBox::Ok) != nullptr;
            box->button(QMessageBox::Ok)->click();
        });
    }

    // Points into the presentation that app owns.
    ui::QtPresentation* qt = nullptr;
    // Zero until beforeJob runs, and it stays zero in tests where the window is never activated.
    int textHeight = 0;
    std::unique_ptr<ui::Application> app;
    QString boxTitle;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    Qt::WindowModality boxModality = Qt::NonModal;
    bool boxOk = false;
};

// The job reads the window directly, since it runs on the window's thread inside OnActivate.
// Centring follows max(0, (desktop - client) / 2): a desktop 1024 wide and a client 563 wide give
// a left of 230.
TEST_F(Desktop, BorderlessWindowIsCentredWithScaledClientSize) {
    QRect geometry;
    QSize desktop;
    scenario.job = [&](DesktopForm& form) {
        geometry = Window()->geometry();
        desktop = Window()->screen()->virtualGeometry().size();
        EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(Window()->windowTitle(), QString::fromUtf8("\xD0\xA6\xD0\x90\xD0\xA0\xD0\x98\xD0\x9D"
                                                             "\xD0\xA1\xD0\x9A\xD0\x90 2020"));
        EXPECT_DOUBLE_EQ(Window()->windowOpacity(), 1.0);
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    // Computed after Run, from the text height recorded at activation.
    const QSize client(Scaled(563), Scaled(375));
    EXPECT_EQ(geometry.size(), client);
    EXPECT_EQ(geometry.topLeft(), QPoint(std::max(0, (desktop.width() - client.width()) / 2),
                                         std::max(0, (desktop.height() - client.height()) / 2)));
}

TEST_F(Desktop, WindowLargerThanTheDesktopStartsAtItsCorner) {
    // Large enough that (desktop - client) / 2 is negative on both axes on the screen used, so the
    // clamp puts the window at 0, 0.
    scenario.form.width = 5000;
    scenario.form.height = 4000;
    QPoint corner(-1, -1);
    scenario.job = [&](DesktopForm& form) {
        corner = Window()->pos();
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    EXPECT_EQ(corner, QPoint(0, 0));
}

TEST_F(Desktop, OrdinaryWindowHasItsDesignedOuterGeometry) {
    // Replaces the whole definition, so the form has a border and is placed by left and top
    // instead of being centred.
    scenario.form = kOrdinary;
    QRect frame;
    scenario.job = [&](DesktopForm& form) {
        frame = Window()->frameGeometry();
        EXPECT_FALSE(Window()->windowFlags().testFlag(Qt::FramelessWindowHint));
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    // frameGeometry includes the frame, so the designed size is the outer one, not the client
    // size.
    EXPECT_EQ(frame, QRect(Scaled(192), Scaled(125), Scaled(442), Scaled(244)));
}

class DesktopScaling : public Desktop, public testing::WithParamInterface<int> {};

// A taller window font on the running system scales every size and position.
TEST_P(DesktopScaling, ControlsScaleWithTheWindowFontsTextHeight) {
    // A negative font height is the characters' height in pixels, which the check on textHeight
    // below relies on.
    scenario.form.font.height = GetParam();
    QRect bar;
    QPoint label;
    QRect button;
    scenario.job = [&](DesktopForm& form) {
        bar = qt->MainWindow()->WidgetOf(form.bar)->geometry();
        label = qt->MainWindow()->WidgetOf(form.label)->pos();
        button = qt->MainWindow()->WidgetOf(form.button)->geometry();
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    // Rounds to the nearest: at textHeight 26, scaled(513) = (13338 + 6) / 13 = 1026.
    const auto scaled = [this](int pixels) { return (pixels * textHeight + 6) / 13; };
    EXPECT_GE(textHeight, -GetParam()) << "a text line is at least as tall as its characters";
    EXPECT_EQ(bar, QRect(scaled(24), scaled(48), scaled(513), scaled(17)));
    EXPECT_EQ(label, QPoint(scaled(456), scaled(8)));
    EXPECT_EQ(button, QRect(scaled(224), scaled(8), scaled(97), scaled(25)));
}

// Three font heights, each run as a separate test instance.
INSTANTIATE_TEST_SUITE_P(FontHeights, DesktopScaling, testing::Values(-11, -22, -33));

TEST_F(Desktop, ControlsShowTheirDefinitions) {
    scenario.job = [&](DesktopForm& form) {
        auto* button = qobject_cast<QPushButton*>(qt->MainWindow()->WidgetOf(form.button));
        // ASSERT_NE returns from the job alone and skips form.Close(); the loop then ends only at
        // the 10-second exit with 99, so the check on Run fails as well.
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible());
        EXPECT_TRUE(button->font().bold());
        // Navy is expected as RGB 0, 0, 0x80.
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 0x80));
        EXPECT_EQ(button->text(), QString::fromUtf8("\xD0\xA2\xD0\x90\xD0\xA0\xD0\x98\xD0\xA4\xD0\x90 2020"));
        auto* bar = qobject_cast<QProgressBar*>(qt->MainWindow()->WidgetOf(form.bar));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->maximum(), 6979);
        // The form's background takes the button colour.
        EXPECT_EQ(Window()->palette().color(QPalette::Window),
                  Window()->palette().color(QPalette::Button));
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
}

TEST_F(Desktop, ActivationFiresOnceDespiteReactivationAndRestore) {
    // The job returns at once and leaves the window open. The timers then act as the user from the
    // loop: reactivate at 50 ms, minimise at 100, restore and activate at 150, close at 250. None
    // of these may raise activations above 1.
    scenario.job = [&](DesktopForm& form) {
        Later(50, [this] { Reactivate(); });
        Later(100, [this] { Window()->showMinimized(); });
        Later(150, [this] { Window()->showNormal(); Window()->activateWindow(); });
        // form is captured by reference and stays alive until this close, the last of the timers.
        Later(250, [&form] { form.Close(); });
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(activations, 1);
}

TEST_F(Desktop, WindowStartedMinimisedActivatesWhenFirstRestored) {
    // Starting minimised means no activation happens until the first restore.
    scenario.form.windowState = ui::WindowState::Minimized;
    int beforeRestore = -1;
    scenario.job = [](DesktopForm& form) { form.Close(); };
    // Scheduled before CreateForm and Run. At 200 ms it records activations, which must still be
    // 0, then restores the window; that activation runs the job, which closes the window.
    Later(200, [&] {
        beforeRestore = activations;
        Window()->showNormal();
    });
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(beforeRestore, 0);
    EXPECT_EQ(activations, 1);
}

TEST_F(Desktop, FailedJobShowsStopBoxThenWindowStaysUntilClosed) {
    bool visibleAfterBox = false;
    scenario.job = [&](DesktopForm& form) {
        form.bar.SetPosition(20);
        // Scheduled before the throw, so a timer is already pending to answer the box that the
        // exception brings up.
        AnswerNextBox();
        // After the box, reactivating, minimising and restoring must not start a second job, and
        // the window must stay until the user closes it at 500 ms.
        Later(300, [this] { Reactivate(); });
        Later(350, [this] { Window()->showMinimized(); });
        Later(400, [this] { Window()->showNormal(); });
        Later(500, [&] {
            visibleAfterBox = Window()->isVisible();
            Window()->close();  // the user closes the window
        });
        // The box shows this message with a full stop added and the program name as its title; Run
        // then returns 1.
        throw EDemoError("Table 'baza.tarifi' doesn't exist");
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 1);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(visibleAfterBox);
    EXPECT_EQ(boxTitle, "ui_desktop_tests");
    EXPECT_EQ(boxText, "Table 'baza.tarifi' doesn't exist.");
    EXPECT_EQ(boxIcon, QMessageBox::Critical);
    EXPECT_TRUE(boxOk);
}

TEST_F(Desktop, CloseRequestIsRefusedWhileTheJobRuns) {
    bool closedDuringJob = true;
    bool timerRanDuringJob = false;
    int shownPosition = -1;
    scenario.job = [&](DesktopForm& form) {
        // The job runs on the window's thread, so the timer and the event below are only handled
        // if a call inside the job processes events.
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        // A second WindowActivate, queued so that it is handled during the job; activations must
        // still end at 1.
        QApplication::postEvent(Window(), new QEvent(QEvent::WindowActivate));
        form.bar.SetPosition(5);  // the window answers the desktop on each change
        // Reads true only if SetPosition has handled the queued zero-delay timer.
        timerRanDuringJob = timerRan;
        // Expected to return false, because the window refuses to close while the job runs;
        // form.Close() below ends it.
        closedDuringJob = Window()->close();
        shownPosition = qobject_cast<QProgressBar*>(qt->MainWindow()->WidgetOf(form.bar))->value();
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(closedDuringJob);
    EXPECT_TRUE(timerRanDuringJob);
    EXPECT_EQ(shownPosition, 5);
    EXPECT_EQ(activations, 1);
}

TEST_F(Desktop, StartupFailureShowsApplicationErrorBoxAndNoWindow) {
    scenario.failAtStart = true;
    // Scheduled before CreateForm, so the answering timer is pending whenever the box comes up.
    AnswerNextBox();
    // The constructor throws, so CreateForm yields nullptr and no window exists.
    EXPECT_EQ(app->CreateForm<DesktopForm>(), nullptr);
    EXPECT_EQ(app->Run(), 1);
    EXPECT_EQ(qt->MainWindow(), nullptr);
    EXPECT_EQ(boxTitle, "Application Error");
    EXPECT_EQ(boxIcon, QMessageBox::Critical);
    EXPECT_EQ(boxModality, Qt::ApplicationModal);
    // Built from className() and the program name; the text between "at " and the message is not
    // compared.
    EXPECT_TRUE(boxText.startsWith("Exception EDemoError in module ui_desktop_tests at ")) << boxText.toStdString();
    // The message gains a full stop and a trailing newline.
    EXPECT_TRUE(boxText.endsWith(".\nUnknown database 'baza'.\n")) << boxText.toStdString();
}

}  // namespace

// The variable is set before InitGoogleTest and before any test builds a presentation, because Qt
// chooses its platform when the application object is constructed.
int main(int argc, char** argv) {
    // No display is needed: the windows are drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
