#include "ui/desktop_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "ui/desktop_host.h"
#include "ui/desktop_module.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// The running executable's real file: a program started through a link finds
// the module beside the file it was installed as.
fs::path RunningExecutable() {
    std::error_code error;
    fs::path executable = fs::canonical("/proc/self/exe", error);
    return error ? fs::path() : executable;
}

std::string LastLoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

// Beside the executable first (the build tree keeps it in bin/ with the
// programs), then in ../lib/maintenance/ relative to it, then where it was installed.
std::vector<fs::path> DesktopModuleCandidates(const fs::path& executable) {
    const fs::path directory = executable.parent_path();
    const fs::path library = directory / ".." / "lib" / "maintenance" / MAINT_UI_QT_MODULE_FILE;
    std::vector<fs::path> candidates{directory / MAINT_UI_QT_MODULE_FILE, library.lexically_normal()};
#ifdef MAINT_UI_MODULE_DIR
    // Where cmake --install put it (a multiarch library directory under /usr).
    candidates.push_back(fs::path(MAINT_UI_MODULE_DIR) / MAINT_UI_QT_MODULE_FILE);
#endif
    return candidates;
}

// The first candidate that exists decides: a module that is present but cannot
// be loaded (Qt's libraries missing) is reported as it is, not as "not found".
// Either way the administrator is told which package to install, not only a path.
void* OpenModule(std::string& error) {
    const fs::path executable = RunningExecutable();
    if (executable.empty()) {
        error = "the running executable cannot be located";
        return nullptr;
    }
    const std::vector<fs::path> candidates = DesktopModuleCandidates(executable);
    for (const fs::path& candidate : candidates) {
        // Never closed: Qt registers exit handlers and thread-local destructors
        // that must outlive the module.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) return module;
        const std::string reason = LastLoaderError();
        std::error_code ignored;
        if (fs::exists(candidate, ignored)) {
            error = reason + "; reinstall the package " MAINT_DESKTOP_PACKAGE
                    ", which brings the Qt libraries the module needs";
            return nullptr;
        }
    }
    error = "the desktop module is not installed: install the package " MAINT_DESKTOP_PACKAGE " (looked for " +
            candidates.front().string() + ")";
    return nullptr;
}

}  // namespace

DesktopLoad LoadDesktopPresentation(const char* argv0, const std::string& platform) {
    DesktopLoad load;
    void* module = OpenModule(load.error);
    if (module == nullptr) return load;
    auto* factory = reinterpret_cast<DesktopFactory>(dlsym(module, kDesktopFactoryName));
    if (factory == nullptr) {
        load.error = LastLoaderError();
        return load;
    }
    load.presentation.reset(factory(argv0, platform.c_str(), &ProgramDesktopHost()));
    return load;
}

}  // namespace ui
