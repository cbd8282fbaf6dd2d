#pragma once
// The programs do their job with no arguments. --help and --version describe the
// program without touching any database; anything else is a usage error.
#include <string>
#include <vector>

namespace ui {

struct ProgramInfo;

enum class CommandLineAction { RunJob, Help, Version, Invalid };

CommandLineAction ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText(const ProgramInfo& info);
std::string VersionText(const ProgramInfo& info);
std::string UsageText(const ProgramInfo& info, const std::string& badArgument);

}  // namespace ui
