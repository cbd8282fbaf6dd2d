#pragma once
// What the two programs' run summaries have in common: how a time and a server
// message are written on one line, the head of the JSON summary, and where the
// finished summary goes (standard output and the system log).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/failure_advice.h"
#include "rtl/json_text.h"
#include "rtl/system_log.h"

namespace rtl {

// "2.4 s"
std::string secondsText(double seconds);

// A server message on one line of the summary or the log: its line breaks (CR LF,
// CR or LF) become single spaces, its other control characters "\x1b" and the like.
std::string oneLine(std::string_view message);

// Opens {"program": …, "ok": …, "changed": …, "dry_run": …, "display_lost": …,
// "databases": [ ; the caller writes one object per database and closes the array
// and the object. display_lost: the run's window was given up (noteDisplayLost).

JsonWriter& beginRunJson(JsonWriter& json, std::string_view program, bool ok, bool changed, bool dryRun);

// A database's "stopped_at" (the step it stopped at), "error" (the message as the
// server or the program gave it), "remedy" ("start-again", "fix-first",
// "remove-cause") and "advice" (the summary's sentence), all null when it did not fail.
JsonWriter& failureJson(JsonWriter& json, const std::optional<std::string>& error, std::string_view stoppedAt,
                        const Advice& advice, std::string_view adviceText);

// The text summary's last line when the run's window was given up, else empty.
std::string displayLostLine();

// Writes the summary (UTF-8) to standard output at once and its lines to the
// system log under the program's name.
void publishRun(const std::string& program, const std::string& summary, const std::vector<SystemLogLine>& logLines);

}  // namespace rtl
