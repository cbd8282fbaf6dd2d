// The desktop presentation's events: the first activation, the error boxes,
// closing while a job runs.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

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
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        QApplication::postEvent(Window(), new QEvent(QEvent::WindowActivate));
        form.bar.SetPosition(5);  // the window answers the desktop on each change
        timerRanDuringJob = timerRan;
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
