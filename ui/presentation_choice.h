#pragma once
// Which presentation a program starts with: the desktop when a display is
// available, the console otherwise; MAINT_CONSOLE=1 forces the console.
#include <functional>
#include <memory>

#include "ui/presentation.h"

namespace ui {

enum class PresentationKind { Desktop, Console };

using EnvironmentLookup = std::function<const char*(const char* name)>;

PresentationKind ChoosePresentation(const EnvironmentLookup& environment);

// argv0 is handed to the desktop toolkit as the program's name. The desktop is
// used only when its display takes a client (see display_probe.h) and its module
// loads; otherwise says why in one line on stderr and returns the console.
std::unique_ptr<Presentation> MakePresentation(PresentationKind kind, const char* argv0,
                                               const EnvironmentLookup& environment);

}  // namespace ui
