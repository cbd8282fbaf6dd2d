/*
 * Supplies the program's side of the desktop host: one object, created on first use and returned
 * by ProgramDesktopHost from then on. It forwards each window event to the form, its application
 * or the noted signal.
 */
#include "ui/desktop_host.h"

#include "rtl/interruption.h"
#include "ui/application.h"
#include "ui/argument_secrets.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace ui {
namespace {

class ProgramHost final : public DesktopHost {
public:
    void Activate(Form& form) override { form.HandleActivation(); }
    void Close(Form& form) override { form.Close(); }
    // The click runs through the application's RunHandler, so an error escaping the button's
    // handler is treated as in any other handler.
    void Click(Button& button) override {
        button.Owner().App().RunHandler([&button] { button.Click(); });
    }
    void RestartOnConsole() override { ui::RestartOnConsole(); }
    [[noreturn]] void EndWithoutDisplay(Form& form) override { form.App().EndWithoutDisplay(); }
    bool DisplaySilent(Form& form, std::chrono::milliseconds silentFor) override {
        return form.App().DisplaySilent(silentFor);
    }
    bool Interrupted() override { return rtl::notedSignal() != 0; }
};

}  // namespace

DesktopHost& ProgramDesktopHost() {
    static ProgramHost host;
    return host;
}

}  // namespace ui
