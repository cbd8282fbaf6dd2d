// The desktop presentation's events: the first activation, the error boxes,
// closing while a job runs, the window answering while the job waits.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "desktop_fixture.h"

namespace {

using uitest::activations;
using uitest::Desktop;
using uitest::DesktopForm;
using uitest::EDemoError;
using uitest::scenario;

TEST_F(Desktop, ActivationFiresOnceDespiteReactivationAndRestore) {
    scenario.job = [&](DesktopForm& form) {
        Later(50, [this] { Reactivate(); });
        Later(100, [this] { Window()->showMinimized(); });
        Later(150, [this] {
            Window()->showNormal();
            Window()->activateWindow();
        });
        Later(250, [&form] { form.Close(); });
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(activations, 1);
}

TEST_F(Desktop, WindowStartedMinimisedActivatesWhenFirstRestored) {
    scenario.form.windowState = ui::WindowState::Minimized;
    int beforeRestore = -1;
    scenario.job = [](DesktopForm& form) { form.Close(); };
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
        AnswerNextBox();
        Later(300, [this] { Reactivate(); });
        Later(350, [this] { Window()->showMinimized(); });
        Later(400, [this] { Window()->showNormal(); });
        Later(500, [&] {
            visibleAfterBox = Window()->isVisible();
            Window()->close();  // the user closes the window
        });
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
        // The job waits (as for the server) and asks nothing of the window: the
        // window's loop goes on meanwhile.
        std::atomic<bool> timerRan{false};
        Later(0, [&timerRan] { timerRan = true; });
        for (int i = 0; i < 1000 && !timerRan; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        timerRanDuringJob = timerRan;
        form.bar.SetPosition(5);
        OnWindow([&] {
            Reactivate();  // the desktop activates the window again: no second job
            closedDuringJob = Window()->close();
            shownPosition = qobject_cast<QProgressBar*>(qt->MainWindow()->WidgetOf(form.bar))->value();
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(closedDuringJob);
    EXPECT_TRUE(timerRanDuringJob);
    EXPECT_EQ(shownPosition, 5);
    EXPECT_EQ(activations, 1);
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A merge steps its bar thousands of times; painting each step made the
// desktop run several times slower than the console run.
TEST_F(Desktop, LongJobPaintsItsBarByThePixelAtMostAndItsLabelAtOnce) {
    PaintCounter bar;
    PaintCounter label;
    int barWidth = 0;
    int labelPaintsBeforeTheChange = -1;
    bool labelPaintedWhileTheJobWaits = false;
    bool barPainted = false;
    int shownPosition = -1;
    scenario.job = [&](DesktopForm& form) {
        OnWindow([&] {
            QWidget* barWidget = qt->MainWindow()->WidgetOf(form.bar);
            barWidth = barWidget->width();
            barWidget->installEventFilter(&bar);
            qt->MainWindow()->WidgetOf(form.label)->installEventFilter(&label);
        });
        form.bar.SetStep(1);
        for (int row = 0; row < form.bar.Max(); ++row) form.bar.StepIt();
        OnWindow([&] {
            labelPaintsBeforeTheChange = label.paints;
            shownPosition = qobject_cast<QProgressBar*>(qt->MainWindow()->WidgetOf(form.bar))->value();
        });
        barPainted = UntilWindow([&] { return bar.paints > 0; });
        form.label.SetCaption("2");
        // The job now waits (for the server, say): the label is painted meanwhile.
        labelPaintedWhileTheJobWaits = UntilWindow([&] { return label.paints > labelPaintsBeforeTheChange; });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    EXPECT_TRUE(barPainted);
    EXPECT_LE(bar.paints, barWidth) << "at most once per pixel of the bar";
    EXPECT_EQ(shownPosition, 6979);
    EXPECT_TRUE(labelPaintedWhileTheJobWaits);
}

// The job changes the form on its thread while the window shows it on its own:
// each change the window takes is a whole state of the form, the last one shown
// in the end.
TEST_F(Desktop, WindowShowsTheJobsChangesAsTheJobGoesOn) {
    QString shownCaption;
    QString shownLabel;
    int shownPosition = -1;
    bool buttonEnabled = true;
    scenario.job = [&](DesktopForm& form) {
        for (int i = 0; i < 2000; ++i) {
            form.label.SetCaption(std::to_string(i));
            form.bar.SetPosition(i);
        }
        form.button.SetEnabled(false);
        form.SetCaption("done");
        OnWindow([&] {
            shownCaption = Window()->windowTitle();
            shownLabel = qobject_cast<QLabel*>(qt->MainWindow()->WidgetOf(form.label))->text();
            shownPosition = qobject_cast<QProgressBar*>(qt->MainWindow()->WidgetOf(form.bar))->value();
            buttonEnabled = qt->MainWindow()->WidgetOf(form.button)->isEnabled();
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    EXPECT_EQ(shownCaption, "done");
    EXPECT_EQ(shownLabel, "1999");
    EXPECT_EQ(shownPosition, 1999);
    EXPECT_FALSE(buttonEnabled);
}

TEST_F(Desktop, StartupFailureShowsApplicationErrorBoxAndNoWindow) {
    scenario.failAtStart = true;
    AnswerNextBox();
    EXPECT_EQ(app->CreateForm<DesktopForm>(), nullptr);
    EXPECT_EQ(app->Run(), 1);
    EXPECT_EQ(qt->MainWindow(), nullptr);
    EXPECT_EQ(boxTitle, "Application Error");
    EXPECT_EQ(boxIcon, QMessageBox::Critical);
    EXPECT_EQ(boxModality, Qt::ApplicationModal);
    EXPECT_TRUE(boxText.startsWith("Exception EDemoError in module ui_desktop_tests at "))
        << boxText.toStdString();
    EXPECT_TRUE(boxText.endsWith(".\nUnknown database 'baza'.\n")) << boxText.toStdString();
}

}  // namespace
