/*
 * Shared parts of both programs' run reports: one-line text forms of a duration and a server
 * message, the head and failure fields of the JSON summary, and sending a finished summary to
 * standard output and the system log.
 */
#include "rtl/run_report.h"

#include <cstdio>

#include "rtl/control_text.h"
#include "rtl/interruption.h"

namespace rtl {

// printf rounds to one decimal, so 2.44 gives "2.4 s".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string oneLine(std::string_view message) {
    std::string line;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // A CR right before an LF is dropped so the pair yields one space: "a\r\nb" gives "a b",
        // while "a\r\rb" gives "a  b".
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return escapedControls(line);
}

JsonWriter& beginRunJson(JsonWriter& json, std::string_view program, bool ok, bool changed, bool dryRun) {
    return json.beginObject()
        .key("program")
        .value(program)
        .key("ok")
        .value(ok)
        .key("changed")
        .value(changed)
        .key("dry_run")
        .value(dryRun)
        .key("display_lost")
        .value(displayLost())
        .key("databases")
        .beginArray();
}

JsonWriter& failureJson(JsonWriter& json, const std::optional<std::string>& error, std::string_view stoppedAt,
                        const Advice& advice, std::string_view adviceText) {
    // Without an error the same four keys are still written, each as null.
    if (!error) return json.key("stopped_at").null().key("error").null().key("remedy").null().key("advice").null();
    return json.key("stopped_at")
        .value(stoppedAt)
        .key("error")
        .value(*error)
        .key("remedy")
        .value(remedyName(advice.remedy))
        .key("advice")
        .value(adviceText);
}

namespace {

constexpr const char* kDisplayLostText =
    "the display stopped answering or went away; the run went on without its window";

}  // namespace

std::string displayLostLine() { return displayLost() ? std::string("display: ") + kDisplayLostText + "\n" : ""; }

void publishRun(const std::string& program, const std::string& summary, const std::vector<SystemLogLine>& logLines) {
    // The summary is flushed to standard output before the log is written.
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    std::fflush(stdout);
    // When the display was lost, a copy of the lines gets one more informational line about it.
    if (!displayLost()) return writeSystemLog(program, logLines);
    std::vector<SystemLogLine> lines = logLines;
    lines.push_back({.error = false, .text = kDisplayLostText});
    writeSystemLog(program, lines);
}

}  // namespace rtl
