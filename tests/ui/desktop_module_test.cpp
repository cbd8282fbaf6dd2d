// The demo program finds the desktop module where an installation puts it and
// falls back to the console, saying why, when the module cannot be used. Runs on
// Qt's offscreen platform, so no display is needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// Where Place puts the module: a link in bin, a link in lib/maintenance, nothing at all, or a
// zero-byte file in bin under the module's name.
enum class Module { Beside, InLibMaintenance, Missing, Empty };

struct LayoutCase {
    const char* name;
    Module module;
    bool startedThroughLink;  // from another directory, through a symbolic link
    // Passed to the program as UI_DEMO_JOB; in the cases below "ok" ends with exit code 0 and
    // "fail" with exit code 1.
    const char* job;
    int exitCode;
    const char* loaderError;  // null: the module loads, the desktop runs the job
    // Expected on stderr after the fallback line: empty when the job succeeds, the failing job's
    // message otherwise.
    const char* consoleError;
};

// Lets gtest print a case by its name in failure messages rather than by its bytes.
void PrintTo(const LayoutCase& layoutCase, std::ostream* out) { *out << layoutCase.name; }

// An installation in a directory of its own: bin/demo_program, the module where
// the case puts it.
class ModuleLayout : public testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override {
        // The process id and the case name keep runs and cases apart; remove_all clears whatever
        // an earlier run left behind.
        root_ = fs::temp_directory_path() /
                ("ui-module-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(root_);
        fs::create_directories(bin());
        // A copy, not a link, so the program's own location lies inside root_ and it must find the
        // module there.
        fs::copy_file(DEMO_PROGRAM, bin() / "demo_program");
        Place(GetParam().module);
        program_ = bin() / "demo_program";
        // The link sits in another directory, so the module is only found by following the link
        // back to bin; the case still expects the desktop.
        if (GetParam().startedThroughLink) {
            fs::create_directories(root_ / "elsewhere");
            fs::create_symlink(program_, root_ / "elsewhere" / "demo_program");
            program_ = root_ / "elsewhere" / "demo_program";
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path bin() const { return root_ / "bin"; }
    static fs::path ModuleName() { return fs::path(DESKTOP_MODULE).filename(); }

    void Place(Module module) const {
        // Both linked layouts point at the real built module, so it loads.
        if (module == Module::Beside) fs::create_symlink(DESKTOP_MODULE, bin() / ModuleName());
        if (module == Module::InLibMaintenance) {
            fs::create_directories(root_ / "lib" / "maintenance");
            fs::create_symlink(DESKTOP_MODULE, root_ / "lib" / "maintenance" / ModuleName());
        }
        // A zero-byte file with the module's name, which the loader rejects with "file too short".
        if (module == Module::Empty) std::ofstream(bin() / ModuleName()).flush();
    }

    fs::path root_;
    fs::path program_;
};

TEST_P(ModuleLayout, DesktopWhenTheModuleLoadsElseTheConsoleWithTheReason) {
    testing_support::RunOptions options;
    options.program = program_.string();
    options.stdinStaysOpen = true;
    options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                              {"UI_DEMO_JOB", GetParam().job},
                              {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}};
    // Removes outer variables that could choose the presentation or a display, so only the
    // module's layout decides.
    options.unsetEnvironment = {"MAINT_CONSOLE", "DISPLAY", "WAYLAND_DISPLAY"};
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    // Neither presentation writes to stdout in these cases.
    EXPECT_EQ(result.out, "");
    // A module that loads must produce no fallback line; the exit code alone checks the job.
    if (GetParam().loaderError == nullptr) {
        EXPECT_EQ(result.err.find("desktop presentation unavailable"), std::string::npos)
            << result.err;
        return;
    }
    // The package to install is named, not only the module's path.
    const std::string reason =
        GetParam().module == Module::Missing
            ? "the desktop module is not installed: install the package customs-maintenance-desktop (looked for " +
                  (bin() / ModuleName()).string() + ")"
            : (bin() / ModuleName()).string() + ": " + GetParam().loaderError +
                  "; reinstall the package customs-maintenance-desktop, which brings the Qt libraries the module needs";
    // The whole of stderr is compared. For NoModuleJobFails it is the fallback line naming the
    // missing module under bin, then a newline and "demo_program: Table missing.". Only the bin
    // path is named, although the program also finds the module in lib/maintenance.
    EXPECT_EQ(result.err, "desktop presentation unavailable (" + reason + "); using the console\n" +
                              GetParam().consoleError);
}

// The loader's text for a missing file. In the Missing cases it only marks that loading fails,
// since their reason leaves loaderError out.
const char* const kNotFound = "cannot open shared object file: No such file or directory";

// The name generator uses each case's name as the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLayout,
    testing::Values(
        LayoutCase{"ModuleBesideTheProgram", Module::Beside, false, "ok", 0, nullptr, ""},
        LayoutCase{"ModuleInLibMaintenance", Module::InLibMaintenance, false, "ok", 0, nullptr, ""},
        LayoutCase{"ProgramStartedThroughALink", Module::Beside, true, "ok", 0, nullptr, ""},
        LayoutCase{"NoModuleJobSucceeds", Module::Missing, false, "ok", 0, kNotFound, ""},
        LayoutCase{"NoModuleJobFails", Module::Missing, false, "fail", 1, kNotFound,
                   "demo_program: Table missing.\n"},
        LayoutCase{"UnloadableModule", Module::Empty, false, "fail", 1, "file too short",
                   "demo_program: Table missing.\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
