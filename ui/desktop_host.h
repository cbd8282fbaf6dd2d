#pragma once
// What the desktop module asks of the program that loaded it. The module links
// Qt and nothing of the program: it reads forms and controls through their inline
// accessors and hands the window's events back through this interface, whose
// calls go through the program's own object and need no exported symbol.
#include <chrono>

namespace ui {

class Button;
class Form;

class DesktopHost {
public:
    // Every activation of the form's window; the form runs its job on the first.
    virtual void Activate(Form& form) = 0;
    // The window was closed by the user or the desktop.
    virtual void Close(Form& form) = 0;
    // A click on the button's widget, run as the application runs its handlers:
    // an error escaping it goes to the error box.
    virtual void Click(Button& button) = 0;
    // The toolkit could not start: the program starts again on the console with the
    // arguments it was given. Returns only when that cannot be done.
    virtual void RestartOnConsole() = 0;
    // The toolkit is about to end the process on the lost display: the program
    // ends the form's run first (a running job unwinds as if interrupted), with
    // its summary. Never returns.
    [[noreturn]] virtual void EndWithoutDisplay(Form& form) = 0;
    // The window's thread has not answered for this long (its display stopped
    // answering); asked from a thread that watches it. True once the program
    // gave the display up (Application::DisplaySilent).
    virtual bool DisplaySilent(Form& form, std::chrono::milliseconds silentFor) = 0;
    // A signal asked the program to end: an error box shown closes, and once no
    // job runs the window's loop ends.
    virtual bool Interrupted() = 0;

protected:
    ~DesktopHost() = default;
};

// The program's side of the interface: forwards to the form, the button and
// their application.
DesktopHost& ProgramDesktopHost();

}  // namespace ui
