#pragma once
// What the toolkit says on stderr. Qt announces that XDG_RUNTIME_DIR is not set
// (common under su and ssh) and then works with a directory of its own: that
// notice is dropped. A fatal message while the toolkit starts (no platform
// plugin could open the display) would abort the program before its job ran:
// instead the program says so in one line and starts again on the console.
// Once the toolkit runs, the X connection's break is announced by a warning
// right before Qt ends the process: the program ends its run first.
#include <functional>

namespace ui {

class DesktopHost;

// Installs the filter once per process; every other message goes on to the
// handler that was installed before it. The host starts the program again.
void InstallQtMessageFilter(DesktopHost& host);

// Called when Qt says the X connection broke; it should not return.
void OnDisplayLost(std::function<void()> handler);

// Lives while the QApplication is being created. Messages meanwhile are held
// back and released when it ends, unless a fatal one ends the start first.
class ToolkitStart {
public:
    ToolkitStart();
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;
};

}  // namespace ui
