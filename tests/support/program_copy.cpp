/*
 * Copies a built program into a fresh temporary directory together with a maintenance.cnf holding
 * the given text, and removes the directory when the copy goes.
 */
#include "tests/support/program_copy.h"

#include <unistd.h>

#include <fstream>

#include "tests/support/program_run.h"

namespace testing_support {

ProgramCopy::ProgramCopy(const std::string& name, const std::string& settings) : name_(name) {
    static int copies = 0;
    // The process id keeps parallel test processes apart, and the per-process counter keeps
    // several copies in one process apart.
    directory_ = std::filesystem::temp_directory_path() /
                 (name + "_copy_" + std::to_string(::getpid()) + "_" + std::to_string(copies++));
    std::filesystem::create_directories(directory_);
    std::filesystem::copy_file(builtProgram(name), directory_ / name, std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path file = directory_ / "maintenance.cnf";
    // The temporary stream writes and closes the file before its mode is narrowed to owner read
    // and write.
    std::ofstream(file) << settings;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

ProgramCopy::~ProgramCopy() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace testing_support
