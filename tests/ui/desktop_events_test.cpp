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
    int labelPaintsAfterTheChange = -1;
    int shownPosition = -1;
    scenario.job = [&](DesktopForm& form) {
        QWidget* barWidget = qt->MainWindow()->WidgetOf(form.bar);
        barWidth = barWidget->width();
        barWidget->installEventFilter(&bar);
        qt->MainWindow()->WidgetOf(form.label)->installEventFilter(&label);
        form.bar.SetStep(1);
        for (int row = 0; row < form.bar.Max(); ++row) form.bar.StepIt();
        labelPaintsBeforeTheChange = label.paints;
        form.label.SetCaption("2");
        labelPaintsAfterTheChange = label.paints;
        shownPosition = qobject_cast<QProgressBar*>(barWidget)->value();
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    EXPECT_GT(bar.paints, 0);
    EXPECT_LE(bar.paints, barWidth) << "at most once per pixel of the bar";
    EXPECT_EQ(shownPosition, 6979);
    EXPECT_GT(labelPaintsAfterTheChange, labelPaintsBeforeTheChange) << "painted before the job goes on";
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
