#pragma once
// Whether the display that the environment names answers at all. The desktop
// toolkit ends the program when it cannot reach its display, so an administrator
// whose SSH session carries a stale DISPLAY gets the console instead.
#include "ui/presentation_choice.h"

namespace ui {

// X11 (DISPLAY: local socket or host:port 6000+n) or Wayland (WAYLAND_DISPLAY under
// XDG_RUNTIME_DIR). True when one of the named displays accepts a connection.
bool DisplayReachable(const EnvironmentLookup& environment);

}  // namespace ui
