#pragma once
// Text from outside (a server's error message, table text quoted in it) shown on a
// terminal or written to the log: its control characters are shown escaped, so
// that an ESC sequence cannot recolour the terminal or retitle its window, a BEL
// ring, a CR overwrite what was written before, or a line break start a log entry
// of its own. The JSON summary escapes in its own way and keeps the text as it is.
#include <string>
#include <string_view>

namespace rtl {

// Every byte below 0x20 and DEL as "\x1b"; with keepLineBreaks, LF and CR LF stay
// as one LF (a message of several lines on the terminal). Bytes from 0x80 up are
// text in any of the programs' character sets and stay.
std::string escapedControls(std::string_view text, bool keepLineBreaks = false);

// A log entry of at most about 1 KiB of UTF-8, as syslog daemons keep whole: a
// longer one keeps its beginning and its end (where the advice stands) with
// " [...] " between, cut at character boundaries.
std::string cappedLogEntry(std::string_view utf8);

}  // namespace rtl
