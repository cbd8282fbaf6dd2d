#include "ui/presentation_choice.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "ui/console_presentation.h"
#include "ui/desktop_loader.h"
#include "ui/display_probe.h"

namespace ui {
namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

// QT_QPA_PLATFORM may list platforms to try ("wayland;xcb") and give options
// after a colon; the first one decides which display must answer.
std::string RequestedPlatform(const EnvironmentLookup& environment) {
    const char* value = environment("QT_QPA_PLATFORM");
    if (value == nullptr) return "";
    const std::string_view list(value);
    return std::string(list.substr(0, list.find_first_of(";:")));
}

// Why the desktop cannot be used, empty when it can; platform becomes the
// toolkit's platform for the display that answered (empty: the toolkit's choice).
std::string DesktopProblem(const EnvironmentLookup& environment, std::string& platform) {
    const std::string requested = RequestedPlatform(environment);
    if (requested.empty()) {
        DisplayCheck check = CheckDisplays(environment);
        platform = check.platform;
        return check.problem;
    }
    // A platform without a display (offscreen, vnc) has nothing to check.
    if (requested == "xcb") return X11Problem(environment);
    if (requested.starts_with("wayland")) return WaylandProblem(environment);
    return "";
}

}  // namespace

PresentationKind ChoosePresentation(const EnvironmentLookup& environment) {
    const char* forced = environment("MAINT_CONSOLE");
    if (forced != nullptr && std::string_view(forced) == "1") return PresentationKind::Console;
    const bool display = IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY") ||
                         IsSet(environment, "QT_QPA_PLATFORM");
    return display ? PresentationKind::Desktop : PresentationKind::Console;
}

std::unique_ptr<Presentation> MakePresentation(PresentationKind kind, const char* argv0,
                                               const EnvironmentLookup& environment) {
    if (kind == PresentationKind::Desktop) {
        std::string platform;
        std::string problem = DesktopProblem(environment, platform);
        if (problem.empty()) {
            DesktopLoad desktop = LoadDesktopPresentation(argv0, platform);
            if (desktop.presentation) return std::move(desktop.presentation);
            problem = desktop.error;
        }
        // The job still runs: a machine without Qt or a display that refuses
        // the program gets the console instead.
        std::fprintf(stderr, "desktop presentation unavailable (%s); using the console\n",
                     problem.c_str());
    }
    return std::make_unique<ConsolePresentation>();
}

}  // namespace ui
