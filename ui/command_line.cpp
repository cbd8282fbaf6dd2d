#include "ui/command_line.h"

#include "ui/application.h"

namespace ui {

CommandLineAction ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return CommandLineAction::RunJob;
    if (arguments.size() == 1 && arguments[0] == "--help") return CommandLineAction::Help;
    if (arguments.size() == 1 && arguments[0] == "--version") return CommandLineAction::Version;
    return CommandLineAction::Invalid;
}

namespace {

std::string WithNewline(std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// Built with append: GCC 12 reports a false overlap for chains of "literal" + string.
std::string UsageLine(const ProgramInfo& info) {
    std::string line("Usage: ");
    line.append(info.name).append(" [--help | --version]\n");
    return line;
}

}  // namespace

std::string HelpText(const ProgramInfo& info) {
    std::string text = UsageLine(info);
    text.append("\n").append(WithNewline(info.summary));
    text.append("\nStarted without arguments, it does its job at once and closes by itself.\n");
    if (!info.settingsHelp.empty()) text.append("\n").append(WithNewline(info.settingsHelp));
    text.append("MAINT_CONSOLE=1 runs it in the terminal even when a display is available.\n");
    text.append("\n").append(VersionText(info));
    return text;
}

std::string VersionText(const ProgramInfo& info) {
    std::string text = info.name;
    text.append(" ").append(info.version).append("\n");
    return text;
}

std::string UsageText(const ProgramInfo& info, const std::string& badArgument) {
    std::string text = info.name;
    text.append(": unknown argument '").append(badArgument).append("'\n");
    text.append(UsageLine(info));
    return text;
}

}  // namespace ui
