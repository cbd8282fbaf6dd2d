#pragma once
// Which presentation a program starts with: the desktop when a display is
// available, the console otherwise; MAINT_CONSOLE=1 forces the console. The
// environment's display settings are read here and nowhere else.
#include <functional>
#include <memory>
#include <string>

#include "ui/presentation.h"

namespace ui {

enum class PresentationKind { Desktop, Console };

using EnvironmentLookup = std::function<const char*(const char* name)>;

struct ChosenPresentation {
    PresentationKind kind = PresentationKind::Console;
    // The toolkit's platform that QT_QPA_PLATFORM asks for first ("xcb",
    // "offscreen"), empty when it names none: then the display that answers decides.
    std::string platform;
};

ChosenPresentation ChoosePresentation(const EnvironmentLookup& environment);

// argv0 is handed to the desktop toolkit as the program's name. The desktop is
// used only when its display takes a client (see display_probe.h) and its module
// loads; otherwise says why in one line on stderr and returns the console.
std::unique_ptr<Presentation> MakePresentation(const ChosenPresentation& choice, const char* argv0,
                                               const EnvironmentLookup& environment);

}  // namespace ui
