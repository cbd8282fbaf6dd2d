#pragma once
// A copy of a built program in a directory of its own, beside a settings file of the
// test's choosing: the programs read maintenance.cnf from their own directory, so
// this is how a test runs one with another account or character set.
#include <filesystem>
#include <string>

namespace testing_support {

class ProgramCopy {
public:
    // settings: the whole text of the copy's maintenance.cnf (saved with mode 0600).
    ProgramCopy(const std::string& name, const std::string& settings);
    ~ProgramCopy();  // removes the directory
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    std::string path() const { return (directory_ / name_).string(); }

private:
    std::string name_;
    std::filesystem::path directory_;
};

}  // namespace testing_support
