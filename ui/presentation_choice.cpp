#include "ui/presentation_choice.h"

#include <string_view>

#include "ui/console_presentation.h"
#include "ui/qt_presentation.h"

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
    if (kind == PresentationKind::Console) return std::make_unique<ConsolePresentation>();
    return std::make_unique<QtPresentation>(argv0);
}

}  // namespace ui
