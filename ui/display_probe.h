#pragma once
// Whether the display that the environment names really takes a client. The
// desktop toolkit ends the program when it cannot open its display, so a display
// that is missing, refuses the login (su in a desktop terminal) or drops the
// connection (ssh -X with nothing behind it) must be found out before the toolkit
// is started: the program then runs on the console instead.
//
// The X check logs in as the toolkit will (libxcb, authorisation included); the
// Wayland check connects to the compositor's socket (libwayland-client). Both
// libraries are loaded only for the check, so the programs link neither.
#include <chrono>
#include <string>

#include "ui/presentation_choice.h"

namespace ui {

struct DisplayCheck {
    // The toolkit's platform for the display that answered ("xcb" or "wayland"),
    // empty when none did.
    std::string platform;
    // Then: why, one line for the user.
    std::string problem;
};

// Empty when the X display named by DISPLAY accepts a client, else the reason.
std::string X11Problem(const EnvironmentLookup& environment);
// Empty when the Wayland display named by WAYLAND_DISPLAY (a path, or a name
// under XDG_RUNTIME_DIR) accepts a connection, else the reason.
std::string WaylandProblem(const EnvironmentLookup& environment);

// How long each display may take to answer the check before the program goes to
// the console instead.
inline constexpr std::chrono::milliseconds kDisplayCheckLimit{5000};

// X first (its windows are placed where they are defined), then Wayland; each
// given kDisplayCheckLimit.
DisplayCheck CheckDisplays(const EnvironmentLookup& environment);

}  // namespace ui
