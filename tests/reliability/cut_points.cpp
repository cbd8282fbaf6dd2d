/*
 * Turns a named CutPoint into the CutRule the relay acts on, using the client-packet log of a run
 * that was not cut. The helpers find logged packets by the prefix of their head. They throw
 * std::runtime_error when the run never sent the packet a point needs, so a point that no longer
 * fits fails instead of cutting elsewhere. Points at a client packet or a statement keep their
 * head for the relay to match; fraction and connection points become a fixed server packet count.
 */
#include "tests/reliability/cut_points.h"

#include <cmath>
#include <stdexcept>

namespace reliability {
namespace {

std::vector<std::size_t> anchorPositions(const std::vector<ClientPacket>& log, const std::string& head) {
    std::vector<std::size_t> positions;
    for (const ClientPacket& packet : log) {
        // rfind(head, 0) only looks at position 0, so this is a prefix test on the logged head,
        // which holds only the payload's first bytes.
        if (packet.head.rfind(head, 0) == 0) positions.push_back(packet.serverPacketsBefore);
    }
    if (positions.empty()) throw std::runtime_error("the run never sent a packet starting with: " + head);
    return positions;
}

std::size_t anchorAt(const std::vector<ClientPacket>& log, const std::string& head, int occurrence) {
    const std::vector<std::size_t> positions = anchorPositions(log, head);
    // A negative occurrence counts from the end: with 5 positions, -1 gives index 4, while -6
    // gives -1, which the check below rejects.
    const long index = occurrence < 0 ? static_cast<long>(positions.size()) + occurrence : occurrence;
    if (index < 0 || index >= static_cast<long>(positions.size())) {
        throw std::runtime_error("the run sent only " + std::to_string(positions.size()) +
                                 " packets starting with: " + head);
    }
    return positions[static_cast<std::size_t>(index)];
}

// The anchor's index among the packets with its head (a negative occurrence counts
// from the end of the logged run).
std::size_t anchorIndex(const std::vector<ClientPacket>& log, const std::string& head, int occurrence) {
    const std::size_t count = anchorPositions(log, head).size();
    const long index = occurrence < 0 ? static_cast<long>(count) + occurrence : occurrence;
    if (index < 0 || index >= static_cast<long>(count)) {
        throw std::runtime_error("the run sent only " + std::to_string(count) + " packets starting with: " + head);
    }
    return static_cast<std::size_t>(index);
}

std::size_t connectionStart(const std::vector<ClientPacket>& log, int connection) {
    for (const ClientPacket& packet : log) {
        if (static_cast<int>(packet.connection) == connection) return packet.serverPacketsBefore;
    }
    throw std::runtime_error("the run never opened connection " + std::to_string(connection));
}

}  // namespace

CutRule resolveCut(const CutPoint& point, const std::vector<ClientPacket>& log, const Span& fractionSpan) {
    if (point.atClientPacket) {
        // The result is dropped: the call only makes sure the run sent the anchor at least once,
        // throwing otherwise.
        anchorAt(log, point.anchor, 0);  // the run must send it
        return CutRule{0, point.mode, point.anchor};
    }
    std::size_t packets = point.offset;
    if (point.fraction) {
        const std::size_t from = anchorAt(log, fractionSpan.from, 0);
        const std::size_t to = anchorAt(log, fractionSpan.to, -1);
        // Example: offset 2, the first from-packet after 100 server packets, the last to-packet
        // after 300, fraction 0.25: 2 + 100 + lround(50) = 152.
        packets += from + static_cast<std::size_t>(std::lround(*point.fraction * static_cast<double>(to - from)));
    } else if (point.connection >= 0) {
        packets += connectionStart(log, point.connection);
    } else if (!point.anchor.empty()) {
        // Placed by the statement as the relay sees it go out: the packets before it
        // differ from run to run where timing shapes them (the merge's holds).
        return CutRule{point.offset, point.mode, point.anchor, anchorIndex(log, point.anchor, point.occurrence)};
    }
    return CutRule{packets, point.mode, {}};
}

}  // namespace reliability
