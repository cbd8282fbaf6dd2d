// The desktop presentation draws the window as defined: geometry, scaling, look.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "desktop_fixture.h"

namespace {

using uitest::activations;
using uitest::Desktop;
using uitest::DesktopForm;
using uitest::scenario;

// The job reads the window inside OnWindow, on the window's thread, and the comparisons wait until
// Run returns. Centring follows max(0, (desktop - client) / 2): a desktop 1024 wide and a client
// 563 wide give a left of (1024 - 563) / 2 = 230.
TEST_F(Desktop, BorderlessWindowIsCentredWithScaledClientSize) {
    QRect geometry;
    QSize desktop;
    scenario.job = [&](DesktopForm& form) {
        OnWindow([&] {
            geometry = Window()->geometry();
            desktop = Window()->screen()->virtualGeometry().size();
            EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_EQ(Window()->windowTitle(),
                      QString::fromUtf8("\xD0\xA6\xD0\x90\xD0\xA0\xD0\x98\xD0\x9D"
                                        "\xD0\xA1\xD0\x9A\xD0\x90 \xD0\xA2\xD0\x90\xD0\xA0\xD0\x98\xD0\xA4\xD0\x90 2020"));
            EXPECT_DOUBLE_EQ(Window()->windowOpacity(), 1.0);
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    // Scaled uses the text height that beforeJob recorded at activation, so it only means
    // something once the window has been activated.
    const QSize client(Scaled(563), Scaled(375));
    EXPECT_EQ(geometry.size(), client);
    EXPECT_EQ(geometry.topLeft(), QPoint(std::max(0, (desktop.width() - client.width()) / 2),
                                         std::max(0, (desktop.height() - client.height()) / 2)));
}

TEST_F(Desktop, WindowLargerThanTheDesktopStartsAtItsCorner) {
    // Large enough that (desktop - client) / 2 is negative on both axes on the screen used, so
    // both terms clamp to 0.
    scenario.form.width = 5000;
    scenario.form.height = 4000;
    QPoint corner(-1, -1);
    scenario.job = [&](DesktopForm& form) {
        OnWindow([&] {
            corner = Window()->pos();
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    EXPECT_EQ(corner, QPoint(0, 0));
}

// Unlike the borderless case, this compares frameGeometry, the outer rectangle including the
// frame, with kOrdinary's scaled left, top, width and height.
TEST_F(Desktop, OrdinaryWindowHasItsDesignedOuterGeometry) {
    scenario.form = uitest::kOrdinary;
    QRect frame;
    scenario.job = [&](DesktopForm& form) {
        OnWindow([&] {
            frame = Window()->frameGeometry();
            EXPECT_FALSE(Window()->windowFlags().testFlag(Qt::FramelessWindowHint));
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    EXPECT_EQ(frame, QRect(Scaled(192), Scaled(125), Scaled(442), Scaled(244)));
}

// Adds an int parameter to the Desktop fixture: the window font height that each instance sets.
class DesktopScaling : public Desktop, public testing::WithParamInterface<int> {};

// A taller window font on the running system scales every size and position.
TEST_P(DesktopScaling, ControlsScaleWithTheWindowFontsTextHeight) {
    // A negative height is the characters' height in pixels, which the check on textHeight below
    // relies on.
    scenario.form.font.height = GetParam();
    QRect bar;
    QPoint label;
    QRect button;
    scenario.job = [&](DesktopForm& form) {
        OnWindow([&] {
            bar = qt->MainWindow()->WidgetOf(form.bar)->geometry();
            label = qt->MainWindow()->WidgetOf(form.label)->pos();
            button = qt->MainWindow()->WidgetOf(form.button)->geometry();
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    ASSERT_EQ(app->Run(), 0);
    // The test's own formula, rounding to the nearest: at textHeight 26, scaled(513) = (13338 + 6)
    // / 13 = 1026.
    const auto scaled = [this](int pixels) { return (pixels * textHeight + 6) / 13; };
    // For -22 this requires a textHeight of at least 22.
    EXPECT_GE(textHeight, -GetParam()) << "a text line is at least as tall as its characters";
    EXPECT_EQ(bar, QRect(scaled(24), scaled(48), scaled(513), scaled(17)));
    EXPECT_EQ(label, QPoint(scaled(456), scaled(8)));
    EXPECT_EQ(button, QRect(scaled(224), scaled(8), scaled(97), scaled(25)));
}

INSTANTIATE_TEST_SUITE_P(FontHeights, DesktopScaling, testing::Values(-11, -22, -33));

TEST_F(Desktop, ControlsShowTheirDefinitions) {
    scenario.job = [&](DesktopForm& form) {
        OnWindow([&] {
            auto* button = qobject_cast<QPushButton*>(qt->MainWindow()->WidgetOf(form.button));
            // ASSERT_NE ends only the lambda given to OnWindow; the job still closes the form
            // afterwards.
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isVisible());
            EXPECT_TRUE(button->font().bold());
            // Navy is expected as RGB 0, 0, 0x80.
            EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 0x80));
            EXPECT_EQ(button->text(),
                      QString::fromUtf8("\xD0\xA2\xD0\x90\xD0\xA0\xD0\x98\xD0\xA4\xD0\x90 2020"));
            auto* bar = qobject_cast<QProgressBar*>(qt->MainWindow()->WidgetOf(form.bar));
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->maximum(), 6979);
            // The form's background takes the button colour.
            EXPECT_EQ(Window()->palette().color(QPalette::Window),
                      Window()->palette().color(QPalette::Button));
        });
        form.Close();
    };
    app->CreateForm<DesktopForm>();
    EXPECT_EQ(app->Run(), 0);
}

}  // namespace
