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
std::string FirstPlatform(const char* list) {
    if (list == nullptr) return "";
    const std::string_view platforms(list);
    return std::string(platforms.substr(0, platforms.find_first_of(";:")));
}

// Why the desktop cannot be used, empty when it can; platform becomes the
// toolkit's platform for the display that answered. With a platform requested
// it stays empty: the toolkit reads the request itself, options included.
std::string DesktopProblem(const std::string& requested, const EnvironmentLookup& environment, std::string& platform) {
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

ChosenPresentation ChoosePresentation(const EnvironmentLookup& environment) {
    ChosenPresentation choice;
    const char* forced = environment("MAINT_CONSOLE");
    if (forced != nullptr && std::string_view(forced) == "1") return choice;
    const char* platforms = environment("QT_QPA_PLATFORM");
    const bool display = IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY") ||
                         (platforms != nullptr && *platforms != '\0');
    if (!display) return choice;
    choice.kind = PresentationKind::Desktop;
    choice.platform = FirstPlatform(platforms);
    return choice;
}

std::unique_ptr<Presentation> MakePresentation(const ChosenPresentation& choice, const char* argv0,
                                               const EnvironmentLookup& environment) {
    if (choice.kind == PresentationKind::Desktop) {
        std::string platform;  // empty: the toolkit's own choice
        std::string problem = DesktopProblem(choice.platform, environment, platform);
        if (problem.empty()) {
            DesktopLoad desktop = LoadDesktopPresentation(argv0, platform);
            if (desktop.presentation) return std::move(desktop.presentation);
            problem = desktop.error;
        }
        // The job still runs: a machine without Qt or a display that refuses
        // the program gets the console instead.
        std::fprintf(stderr, "desktop presentation unavailable (%s); using the console\n", problem.c_str());
    }
    return std::make_unique<ConsolePresentation>();
}

}  // namespace ui
