// A small program built on the window layer the way the maintenance programs are:
// a borderless window whose first activation runs a job through a hidden button.
// The environment picks the job's outcome, so the tests can drive the real
// start-up, message loop, error boxes and exit codes:
//   UI_DEMO_JOB=ok       set the label and step the bar, then close (default)
//   UI_DEMO_JOB=fail     step the bar, then raise an error with UI_DEMO_MESSAGE
//   UI_DEMO_JOB=startup  fail while the window is created
//   UI_DEMO_JOB=idle     do nothing: the window stays open
//   UI_DEMO_JOB=arguments  fail with the connection options read from the command
//                          line and the process's command line as ps shows it
// UI_DEMO_STATUS=text  the status the console's progress line names
// UI_DEMO_FORM=ordinary shows alter's kind of window (a frame, placed and sized
// as defined) instead of the borderless one.
#include <sys/prctl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "demo_forms.h"
#include "ui/application.h"

namespace {

using uitest::EDemoError;

std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// "options: --password=x --user=y; shown: demo_program -px xxxxx; dumpable: 0"
std::string ArgumentsSeen(const ui::Application& app) {
    std::string seen = "options:";
    for (const auto& option : app.Options().clientOptions) seen.append(" ").append(option);
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string shown{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (char& c : shown) c = c == '\0' ? ' ' : c;
    return seen + "; shown: " + shown + "; dumpable: " + std::to_string(::prctl(PR_GET_DUMPABLE));
}

const ui::LabelDef kLabel1{.name = "Label1", .left = 456, .top = 8, .caption = "Label1"};
const ui::ProgressBarDef kBar{.name = "bar", .left = 24, .top = 48, .width = 513, .height = 17, .max = 30, .step = 1};
const ui::ButtonDef kButton2{.name = "Button2", .caption = "Button2", .visible = false};

class TForm1 : public ui::Form {
public:
    explicit TForm1(ui::Application& app)
        : Form(app, Setting("UI_DEMO_FORM", "") == "ordinary" ? uitest::kOrdinary : uitest::kBorderless),
          Label1(AddLabel(kLabel1)),
          bar(AddProgressBar(kBar)),
          Button2(AddButton(kButton2)),
          job_(Setting("UI_DEMO_JOB", "ok")) {
        if (job_ == "startup") throw EDemoError(Setting("UI_DEMO_MESSAGE", "Access denied"));
        OnActivate = [this] { FormActivate(); };
        StatusText = [] { return Setting("UI_DEMO_STATUS", ""); };
        Button2.OnClick = [this](ui::Object& sender) { Button2Click(sender); };
    }

private:
    void FormActivate() { Button2.Click(); }

    void Button2Click(ui::Object&) {
        if (job_ == "idle") return;
        if (job_ == "arguments") throw EDemoError(ArgumentsSeen(App()));
        Label1.SetCaption("2");
        for (int row = 0; row < 20; ++row) bar.StepIt();
        if (job_ == "fail") throw EDemoError(Setting("UI_DEMO_MESSAGE", "Table missing"));
        Close();
    }

    ui::Label& Label1;
    ui::ProgressBar& bar;
    ui::Button& Button2;
    std::string job_;
};

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv,
                        {.name = "demo",
                         .summary = "Shows a window and runs a job in it.",
                         .version = "1.0.0",
                         .settingsHelp = "Settings: the environment variable UI_DEMO_JOB."});
    app.CreateForm<TForm1>();
    return app.Run();
}
