#include "ui/qt_messages.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ui {
namespace {

struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
bool toolkitStarting = false;
std::vector<HeldMessage> heldMessages;

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void Forward(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

std::vector<std::string> OwnCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        arguments.push_back(all.substr(at, end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return arguments;
}

// Nothing has happened yet (the toolkit starts before any form exists), so
// starting the program again on the console loses nothing. Returns only when
// the program cannot be started again; Qt then aborts.
void RestartOnConsole(const QString& fatal) {
    const std::string line = "desktop presentation unavailable (" +
                             fatal.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString() +
                             "); using the console\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
    std::vector<std::string> arguments = OwnCommandLine();
    if (arguments.empty()) return;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::setenv("MAINT_CONSOLE", "1", 1);
    ::execv("/proc/self/exe", argv.data());
}

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (!toolkitStarting) return Forward(type, context, text);
    if (type == QtFatalMsg) return RestartOnConsole(text);
    heldMessages.push_back({type, context.file != nullptr ? context.file : "", context.line,
                            context.function != nullptr ? context.function : "",
                            context.category != nullptr ? context.category : "", text});
}

}  // namespace

void InstallQtMessageFilter() {
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(Filter);
        return true;
    }();
    (void)installed;
}

ToolkitStart::ToolkitStart() { toolkitStarting = true; }

ToolkitStart::~ToolkitStart() {
    toolkitStarting = false;
    std::vector<HeldMessage> held;
    held.swap(heldMessages);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(OrNull(message.file), message.line,
                                         OrNull(message.function), OrNull(message.category));
        Forward(message.type, context, message.text);
    }
}

}  // namespace ui
