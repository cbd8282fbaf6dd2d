#include "ui/qt_messages.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ui/desktop_host.h"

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
DesktopHost* restartingHost = nullptr;
std::function<void()> displayLost;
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

// Nothing has happened yet (the toolkit starts before any form exists), so
// starting the program again on the console loses nothing. Returns only when
// the program cannot be started again; Qt then aborts.
void RestartOnConsole(const QString& fatal) {
    const std::string line = "desktop presentation unavailable (" +
                             fatal.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString() +
                             "); using the console\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
    // The program holds the arguments as given (the passwords are no longer in
    // its command line).
    if (restartingHost != nullptr) restartingHost->RestartOnConsole();
}

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (!toolkitStarting) {
        Forward(type, context, text);
        // Qt ends the process with exit(1) as soon as this returns.
        if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) && displayLost) {
            displayLost();
        }
        return;
    }
    if (type == QtFatalMsg) return RestartOnConsole(text);
    heldMessages.push_back({type, context.file != nullptr ? context.file : "", context.line,
                            context.function != nullptr ? context.function : "",
                            context.category != nullptr ? context.category : "", text});
}

}  // namespace

void InstallQtMessageFilter(DesktopHost& host) {
    restartingHost = &host;
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(Filter);
        return true;
    }();
    (void)installed;
}

void OnDisplayLost(std::function<void()> handler) { displayLost = std::move(handler); }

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
