#pragma once
// The seam between a program and its desktop presentation. Qt's libraries are
// large and most runs are on the console over SSH, so the desktop presentation
// lives in a module of its own that a program loads only when it shows a window.
// The module holds no copy of the window layer: its references to forms,
// controls and the application resolve to the running program's own, which the
// program exports for it.
#include "ui/presentation.h"

extern "C" {

// Creates the desktop presentation; argv0 is the program's name for the toolkit,
// platform the toolkit's platform ("xcb"; empty: the toolkit chooses).
// The caller owns the result and destroys it through Presentation's virtual
// destructor: the module stays loaded for the life of the process and shares
// the program's heap, so an ordinary delete is the matching release.
ui::Presentation* ui_make_qt_presentation(const char* argv0, const char* platform);

}  // extern "C"

namespace ui {

using DesktopFactory = decltype(&ui_make_qt_presentation);
inline constexpr const char* kDesktopFactoryName = "ui_make_qt_presentation";

}  // namespace ui
