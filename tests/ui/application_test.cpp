// The logic behind the window, with no widget: a scripted presentation reports
// activations the way a desktop does (several times) and records what the
// application asks it to show.
#include "ui/application.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/exception.h"
#include "demo_forms.h"
#include "ui/error_text.h"

namespace {

// Tallies of every call the application makes on the presentation; the fixture owns one and each
// ScriptedPresentation writes into it by reference, so a test reads the counts after Run has
// returned.
struct Shown {
    int formsShown = 0;
    int quits = 0;
    int jobsEnded = 0;
    int changes = 0;
    std::vector<std::string> errors;  // "title|message"
    // Texts given to ShowStartupError, used in place of ShowError when a form throws while it is
    // being built.
    std::vector<std::string> startupErrors;
};

// Activates the form as often as a desktop may: on showing, on switching back
// to it, after restoring it. A closed form ends the loop.
class ScriptedPresentation : public ui::Presentation {
public:
    // activations caps how many times RunLoop activates the form; Make passes 3 unless a test asks
    // for 0.
    ScriptedPresentation(Shown& shown, int activations)
        : shown_(shown), activations_(activations) {}
    // Keeping the form is what lets RunLoop and ShowError activate it later; formsShown stays 0
    // when the form's constructor throws.
    void ShowForm(ui::Form& form) override {
        form_ = &form;
        ++shown_.formsShown;
    }
    // Counts each repaint request; the progress bar test compares this count before and after its
    // calls.
    void FormChanged(ui::Form&, ui::Control*) override { ++shown_.changes; }
    // Checking quits on every pass stops the loop as soon as a job closes the form, so a job that
    // closes on its first activation gets no further ones.
    void RunLoop() override {
        for (int i = 0; i < activations_ && shown_.quits == 0; ++i) form_->HandleActivation();
    }
    void Quit() override { ++shown_.quits; }
    void JobEnded() override { ++shown_.jobsEnded; }
    // Joining with '|' lets a test compare one string, e.g. "ui_tests|foreign.".
    void ShowError(const std::string& title, const std::string& message) override {
        shown_.errors.push_back(title + "|" + message);
        // Closing the error box gives the window the focus again.
        if (form_ != nullptr) form_->HandleActivation();
    }
    void ShowStartupError(const std::string& text) override {
        shown_.startupErrors.push_back(text);
    }
    // After this, ShowError no longer activates anything.
    void ForgetForms() override { form_ = nullptr; }

private:
    // Refers to the fixture's Shown, which lives longer than any application a test makes.
    Shown& shown_;
    int activations_;
    ui::Form* form_ = nullptr;
};

using uitest::EDemoError;

// Settings for the next TestForm or FailingForm, plus the count of job runs; it is global because
// the forms' constructors take only the application.
struct Job {
    int activations = 0;
    std::string fail;  // message of an error to raise, empty for none
    bool close = true;
    // Checked before fail in TestForm::Run, so it wins when both are set; it throws a
    // std::runtime_error rather than an rtl error.
    bool throwForeign = false;
};

// SetUp resets it before each test, since tests change it.
Job job;  // what the next TestForm does

const ui::FormDef kForm{.name = "TestForm", .caption = "Test"};
// Invisible and disabled, yet the tests expect Click still to run OnClick.
const ui::ButtonDef kHidden{.name = "Button1", .visible = false, .enabled = false};
// Steps of 4 against Max 10: three StepIt calls give 4, 8, then 12 clamped to 10.
const ui::ProgressBarDef kBar{.name = "bar", .max = 10, .step = 4};

class TestForm : public ui::Form {
public:
    // Every activation clicks the hidden button, so Run sees Button1 as sender however the form
    // was activated.
    explicit TestForm(ui::Application& app)
        : Form(app, kForm), Button1(AddButton(kHidden)), bar(AddProgressBar(kBar)) {
        OnActivate = [this] { Button1.Click(); };
        Button1.OnClick = [this](ui::Object& sender) { Run(sender); };
    }

    ui::Button& Button1;
    ui::ProgressBar& bar;
    ui::Object* lastSender = nullptr;

private:
    // Throwing comes before Close, so a failed job leaves the form open.
    void Run(ui::Object& from) {
        lastSender = &from;
        ++job.activations;
        if (job.throwForeign) throw std::runtime_error("foreign");
        if (!job.fail.empty()) throw EDemoError(job.fail);
        if (job.close) Close();
    }
};

// Its constructor always throws, so CreateForm never gets a form; throwForeign only chooses which
// kind of error.
class FailingForm : public ui::Form {
public:
    explicit FailingForm(ui::Application& app) : Form(app, kForm) {
        if (job.throwForeign) throw std::runtime_error("Out of memory");
        throw EDemoError("Unknown database 'baza'");
    }
};

// argv holds one entry and a terminating null, matching the argc of 1 that Make passes.
char programName[] = "/opt/maint/ui_tests";
char* argv[] = {programName, nullptr};

class ApplicationLogic : public testing::Test {
protected:
    void SetUp() override { job = Job{}; }
    // The default 3 activations are more than the one that runs the job, so the tests can see that
    // repeated activations do not run it again.
    std::unique_ptr<ui::Application> Make(int activations = 3) {
        return std::make_unique<ui::Application>(
            1, argv, ui::ProgramInfo{"test", "", "1", ""},
            std::make_unique<ScriptedPresentation>(shown, activations));
    }
    Shown shown;
};

TEST_F(ApplicationLogic, FirstActivationRunsTheJobOnceAndClosingEndsWithZero) {
    auto app = Make();
    TestForm* form = app->CreateForm<TestForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(job.activations, 1);
    EXPECT_EQ(form->lastSender, &form->Button1) << "the hidden, disabled button is the sender";
    EXPECT_EQ(shown.quits, 1);
    EXPECT_EQ(shown.jobsEnded, 1);
    EXPECT_TRUE(shown.errors.empty());
}

TEST_F(ApplicationLogic, ErrorEscapingTheJobIsShownOnceAndEndsWithOne) {
    job.fail = "Table 'baza.tarifi' doesn't exist";
    auto app = Make();
    TestForm* form = app->CreateForm<TestForm>();
    EXPECT_EQ(app->Run(), 1);
    EXPECT_EQ(job.activations, 1) << "neither re-activation nor the error box starts it again";
    ASSERT_EQ(shown.errors.size(), 1u);
    EXPECT_EQ(shown.errors[0], "ui_tests|Table 'baza.tarifi' doesn't exist.");
    EXPECT_FALSE(form->Closed());
    EXPECT_EQ(shown.quits, 0);
    EXPECT_FALSE(app->Busy()) << "the window may be closed after the error box";
}

TEST_F(ApplicationLogic, ForeignErrorShowsItsText) {
    job.throwForeign = true;
    auto app = Make();
    app->CreateForm<TestForm>();
    EXPECT_EQ(app->Run(), 1);
    ASSERT_EQ(shown.errors.size(), 1u);
    EXPECT_EQ(shown.errors[0], "ui_tests|foreign.");
}

TEST_F(ApplicationLogic, JobThatDoesNotCloseLeavesTheLoopToTheUser) {
    job.close = false;
    auto app = Make();
    app->CreateForm<TestForm>();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(shown.quits, 0);
}

// CreateForm reports the failure by returning null, not by throwing.
TEST_F(ApplicationLogic, StartupFailureShowsTheStartupBoxAndNeverTheWindow) {
    auto app = Make();
    EXPECT_EQ(app->CreateForm<FailingForm>(), nullptr);
    EXPECT_EQ(app->CreateForm<TestForm>(), nullptr) << "nothing is created after the failure";
    EXPECT_EQ(app->Run(), 1);
    EXPECT_EQ(shown.formsShown, 0);
    ASSERT_EQ(shown.startupErrors.size(), 1u);
    const std::string& text = shown.startupErrors[0];
    // The module is this test program, whatever argv[0] says.
    const std::string prefix = "Exception EDemoError in module ui_tests at ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    // These eight characters must not all be zeros for an rtl error, whereas a foreign error gets
    // exactly 00000000 in the next test.
    EXPECT_NE(text.substr(prefix.size(), 8), "00000000");
    EXPECT_EQ(text.substr(prefix.size() + 8), ".\r\nUnknown database 'baza'.\r\n");
}

TEST_F(ApplicationLogic, ForeignStartupErrorIsNamedException) {
    job.throwForeign = true;
    auto app = Make();
    app->CreateForm<FailingForm>();
    EXPECT_EQ(app->Run(), 1);
    ASSERT_EQ(shown.startupErrors.size(), 1u);
    // A foreign exception is reported under the class name Exception, with the lines ending in CR
    // LF.
    EXPECT_EQ(shown.startupErrors[0],
              "Exception Exception in module ui_tests at 00000000.\r\nOut of memory.\r\n");
}

TEST_F(ApplicationLogic, ProgressBarKeepsWithinRangeAndReportsEveryChange) {
    job.close = false;
    // With 0 activations the job never runs, so the test drives the bar alone.
    auto app = Make(0);
    TestForm* form = app->CreateForm<TestForm>();
    // Counting from here leaves out whatever building the form reported.
    const int before = shown.changes;
    form->bar.StepIt();
    form->bar.StepIt();
    form->bar.StepIt();
    EXPECT_EQ(form->bar.Position(), 10) << "clamped at Max";
    form->bar.SetPosition(10);
    // Four changes: three StepIt calls plus the SetPosition(10) that changes nothing.
    EXPECT_EQ(shown.changes - before, 4) << "setting the same position again still repaints";
    form->bar.SetPosition(-5);
    EXPECT_EQ(form->bar.Position(), 0);
    // Lowering Max to 3 makes the later SetPosition(7) clamp to 3.
    form->bar.SetMax(3);
    form->bar.SetPosition(7);
    EXPECT_EQ(form->bar.Position(), 3);
}

}  // namespace
