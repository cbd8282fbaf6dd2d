#pragma once
// What a failed run tells the administrator to do next: start it again (the cause
// passes by itself: a lost connection, an interruption, a lock held too long, a full
// disk), fix something first (every new start would fail the same way: access,
// privileges, a read-only server, the packet size, the character set), or remove
// the cause the error names (an error the programs cannot judge).
#include <string>
#include <string_view>

namespace rtl {

enum class Remedy { StartAgain, FixFirst, RemoveCause };

struct Advice {
    Remedy remedy = Remedy::RemoveCause;
    // StartAgain: when a new start goes through ("once the server is reachable
    // again"), may be empty; FixFirst: what to fix ("the account's privileges").
    std::string detail;
};

// "start-again", "fix-first", "remove-cause": the JSON summary's "remedy".
std::string_view remedyName(Remedy remedy);

// The advice worded for a summary line, after what the run left behind:
// finishes: a new start would finish an update begun (else it does the whole job);
// job: "update", "job".
std::string adviceText(const Advice& advice, bool finishes, std::string_view job);

}  // namespace rtl
