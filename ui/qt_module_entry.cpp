// The desktop module's only entry point; everything else in the module is the
// Qt presentation itself, hidden from the loading program.
#include <memory>

#include "ui/desktop_module.h"
#include "ui/qt_presentation.h"

extern "C" __attribute__((visibility("default"))) ui::Presentation* ui_make_qt_presentation(const char* argv0,
                                                                                            const char* platform,
                                                                                            ui::DesktopHost* host) {
    // Ownership passes to the caller, which holds it in a unique_ptr at once.
    return std::make_unique<ui::QtPresentation>(argv0, platform, *host).release();
}
