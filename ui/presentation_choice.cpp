#include "ui/presentation_choice.h"

#include <cstdio>
#include <string_view>

#include "ui/console_presentation.h"
#include "ui/desktop_loader.h"

namespace ui {
namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

PresentationKind ChoosePresentation(const EnvironmentLookup& environment) {
    const char* forced = environment("MAINT_CONSOLE");
    if (forced != nullptr && std::string_view(forced) == "1") return PresentationKind::Console;
    const bool display = IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY") ||
                         IsSet(environment, "QT_QPA_PLATFORM");
    return display ? PresentationKind::Desktop : PresentationKind::Console;
}

std::unique_ptr<Presentation> MakePresentation(PresentationKind kind, const char* argv0) {
    if (kind == PresentationKind::Desktop) {
        DesktopLoad desktop = LoadDesktopPresentation(argv0);
        if (desktop.presentation) return std::move(desktop.presentation);
        // The job still runs: a machine without Qt gets the console instead.
        std::fprintf(stderr, "desktop presentation unavailable (%s); using the console\n",
                     desktop.error.c_str());
    }
    return std::make_unique<ConsolePresentation>();
}

}  // namespace ui
