#include "ui/command_line.h"

#include "ui/application.h"

namespace ui {

CommandLineAction ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return CommandLineAction::RunJob;
    if (arguments.size() == 1 && arguments[0] == "--help") return CommandLineAction::Help;
    if (arguments.size() == 1 && arguments[0] == "--version") return CommandLineAction::Version;
    return CommandLineAction::Invalid;
}

static std::string WithNewline(std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

std::string HelpText(const ProgramInfo& info) {
    std::string text = "Usage: " + info.name + " [--help | --version]\n\n";
    text += WithNewline(info.summary);
    text += "\nStarted without arguments, it does its job at once and closes by itself.\n";
    if (!info.settingsHelp.empty()) text += "\n" + WithNewline(info.settingsHelp);
    text += "\n" + VersionText(info);
    return text;
}

std::string VersionText(const ProgramInfo& info) { return info.name + " " + info.version + "\n"; }

std::string UsageText(const ProgramInfo& info, const std::string& badArgument) {
    return info.name + ": unknown argument '" + badArgument + "'\nUsage: " + info.name +
           " [--help | --version]\n";
}

}  // namespace ui
