/*
 * Keeps the metadata_lock_info plugin loaded for as long as a test needs it, and checks what a
 * run's progress line drew while it waited for a metadata lock. progressLines cuts the terminal
 * text into redraws. shownWaitFault scans those redraws for the wait text, its holder and the
 * pause between tries.
 */
#include "tests/support/shown_wait.h"

namespace testing_support {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool showsAWait(const std::string& line) { return contains(line, "waiting ") || contains(line, "waited "); }

}  // namespace

MetadataLockList::MetadataLockList(const SqlClient& sql) : sql_(sql) {
    // Installs the plugin only when it is absent and remembers doing so, so a plugin already
    // present is left in place.
    if (sql_.value("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME='METADATA_LOCK_INFO'") == "0") {
        sql_.run("INSTALL SONAME 'metadata_lock_info'");
        installed_ = true;
    }
}

MetadataLockList::~MetadataLockList() {
    // Errors are swallowed because a destructor that throws during stack unwinding ends the
    // program.
    try {
        if (installed_) sql_.run("UNINSTALL SONAME 'metadata_lock_info'");
    } catch (...) {
    }
}

std::vector<std::string> progressLines(const std::string& terminal) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // A redraw runs from a CR to the next ESC [K. For example, "\rA\x1b[K\rB\x1b[K" gives
    // {"A","B"}. A CR with no ESC [K after it ends the scan.
    while ((at = terminal.find('\r', at)) != std::string::npos) {
        const std::size_t end = terminal.find("\x1b[K", at);
        if (end == std::string::npos) break;
        lines.push_back(terminal.substr(at + 1, end - at - 1));
        at = end;
    }
    return lines;
}

std::string shownWaitFault(const std::string& terminal, const std::string& table, const std::string& holderId,
                           bool known) {
    const std::vector<std::string> lines = progressLines(terminal);
    const std::string waitState = "Waiting for table metadata lock (" + table + ")";
    const std::string holder = std::string(known ? "; held by" : "; possibly held by") + " connection " + holderId + " ";
    bool named = false;
    bool paused = false;
    std::size_t lastWait = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!showsAWait(lines[i])) continue;
        lastWait = i;
        named = named || (contains(lines[i], waitState) && contains(lines[i], holder));
        paused = paused || contains(lines[i], "in all for the table " + table + ", ");
    }
    if (!named) return "no line said \"" + waitState + holder + "...\"";
    if (!paused) return "no line showed the pause between two tries";
    // Some redraw must follow the last wait line: {progress, wait, progress} gives lastWait 1, and
    // 2 < 3 passes, while {progress, wait} fails.
    if (lastWait + 1 >= lines.size()) return "the line did not go back to the progress after the wait";
    return {};
}

}  // namespace testing_support
