#pragma once
// The seam between a program and its desktop presentation. Qt's libraries are
// large and most runs are on the console over SSH, so the desktop presentation
// lives in a module of its own that a program loads only when it shows a window.
// The module exports this one function and takes nothing from the program by
// name: what it needs of the program comes through the host it is given.
#include "ui/desktop_host.h"
#include "ui/presentation.h"

extern "C" {

// Creates the desktop presentation; argv0 is the program's name for the toolkit,
// platform the toolkit's platform ("xcb"; empty: the toolkit chooses), host the
// program's side of the window's events, which outlives the presentation.
// The caller owns the result and destroys it through Presentation's virtual
// destructor: the module stays loaded for the life of the process and shares
// the program's heap, so an ordinary delete is the matching release.
ui::Presentation* ui_make_qt_presentation(const char* argv0, const char* platform, ui::DesktopHost* host);

}  // extern "C"

namespace ui {

using DesktopFactory = decltype(&ui_make_qt_presentation);
inline constexpr const char* kDesktopFactoryName = "ui_make_qt_presentation";

}  // namespace ui
