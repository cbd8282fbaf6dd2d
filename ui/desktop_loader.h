#pragma once
// Finds and loads the desktop presentation's module. Only a run that shows a
// window pays for Qt: a console run never maps its libraries.
#include <memory>
#include <string>

#include "ui/presentation.h"

namespace ui {

struct DesktopLoad {
    std::unique_ptr<Presentation> presentation;  // null when the module is unusable
    std::string error;                           // then: why, as the loader says it
};

// Loads the module and creates the desktop presentation with it. The module is
// looked for beside the running executable (its real file, links resolved),
// then in ../lib/maintenance/ relative to it. platform names the toolkit's
// platform ("xcb"), empty for the toolkit's own choice.
DesktopLoad LoadDesktopPresentation(const char* argv0, const std::string& platform);

}  // namespace ui
