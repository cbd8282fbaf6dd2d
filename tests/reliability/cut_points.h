#pragma once
// Points of a program's conversation with the server, named by what the program is
// doing there. A point anchored on a statement is placed by the relay as that
// statement goes out (its occurrence found in the log of a run that was not cut,
// then server packets after it): the packets before it vary from run to run where
// timing shapes them, as the merge's hold sizes do. The others (the start of a
// connection, a fraction of the merge) become a server packet count from that log.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/packet_relay.h"

namespace reliability {

struct CutPoint {
    const char* name;  // the test's name: letters, digits and underscores
    // The client packet the cut is placed at, by its first bytes (command byte, then
    // text) and its occurrence (0 the first, -1 the last); empty: the start of the run.
    std::string anchor;
    int occurrence = 0;
    // Server packets after the anchor (or after the start of the run).
    std::size_t offset = 0;
    // When set, the place is this fraction of the way from the first anchor packet
    // (mergeFrom) to the second (mergeTo) instead.
    std::optional<double> fraction;
    CutMode mode = CutMode::AfterServerPacket;
    // With no anchor text: the first packet the client sent on this connection
    // (0 the first one opened), when not negative.
    int connection = -1;
    // The cut is placed by the relay at the anchor's first packet as it passes,
    // whatever the number of server packets before it.
    bool atClientPacket = false;
};

// Test names show the point's name rather than its bytes.
inline void PrintTo(const CutPoint& point, std::ostream* out) { *out << point.name; }

struct Span {
    std::string from;  // first occurrence
    std::string to;    // last occurrence
};

// The cut rule for the point; throws std::runtime_error when its anchor is not in the log.
CutRule resolveCut(const CutPoint& point, const std::vector<ClientPacket>& log, const Span& fractionSpan);

}  // namespace reliability
