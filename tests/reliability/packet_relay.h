#pragma once
// A TCP relay between a program and the MySQL server that counts the server's
// packets and can cut every connection at a chosen packet, so that a test can
// break a real run at any point of its conversation. It listens on a loopback port
// of its own and serves any number of connections, one after the other or at once;
// packets are counted over all of them in the order they arrive.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

enum class CutMode {
    // Forwards the server's packets 1..N, then closes: the client's next request
    // never reaches the server.
    AfterServerPacket,
    // Forwards the server's packets 1..N and the client's next packet, then closes:
    // the server runs that request, but its answer never reaches the client.
    AfterNextClientPacket,
};

struct CutRule {
    std::size_t serverPackets = 0;
    CutMode mode = CutMode::AfterServerPacket;
    // When set, the cut is placed at the client's first packet whose payload starts
    // with these bytes instead of after a number of server packets: AfterServerPacket
    // never delivers that packet, AfterNextClientPacket delivers it and nothing after.
    // Where statements go out ahead of their answers, what runs before a cut depends
    // on timing, and a later run's packet count with it; the client's packets still
    // name the place.
    std::string clientHead;
    // With clientHead: the packet that places the cut is that many packets with the
    // head into the run (0 the first); serverPackets then counts the server's
    // packets after it, and a cut a number of server packets after it falls as
    // without a head. The place follows the statement, not the packets before it,
    // which the merge's hold sizes (timed) change from run to run.
    std::size_t clientOccurrence = 0;
};

// Where the rule cuts, for a test's messages: "server packet 812", or "server
// packet 0 after the client's packet 1 starting with \x03drop table...".
std::string cutPlace(const CutRule& rule);

// One packet the client sent, with how many server packets it had been given by then.
struct ClientPacket {
    std::size_t serverPacketsBefore = 0;
    std::size_t connection = 0;  // 0 for the first connection accepted
    std::uint8_t sequence = 0;
    std::string head;  // the payload's first bytes (the command byte, then its text)
};

class PacketRelay {
public:
    // Connects each accepted client to upstreamHost:upstreamPort; cuts as the rule
    // says, or never when there is no rule.
    PacketRelay(std::string upstreamHost, std::uint16_t upstreamPort, std::optional<CutRule> cut);
    ~PacketRelay();
    PacketRelay(const PacketRelay&) = delete;
    PacketRelay& operator=(const PacketRelay&) = delete;

    std::uint16_t port() const noexcept { return port_; }

    // What has passed so far; safe to call while the relay runs.
    std::size_t serverPackets() const;
    std::vector<ClientPacket> clientPackets() const;
    bool cutDone() const;

private:
    struct Link;
    void serve();
    void accept(std::vector<Link>& links);
    bool pump(Link& link, bool fromServer);
    void forwardServerPackets(Link& link);
    void forwardClientPackets(Link& link);
    void cutAll(std::vector<Link>& links);
    // The rule counts server packets (none passed its anchor packet yet: false), and
    // the count at which it cuts.
    bool countingServerPackets() const;
    std::size_t cutAtServerPacket() const;

    std::string upstreamHost_;
    std::uint16_t upstreamPort_;
    std::optional<CutRule> cut_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::size_t serverPackets_ = 0;
    std::vector<ClientPacket> clientPackets_;
    std::size_t anchorsSeen_ = 0;  // client packets with the rule's head so far
    std::optional<std::size_t> anchorAt_;  // server packets when its anchor passed
    bool cutArmed_ = false;  // AfterNextClientPacket: the server part is through
    bool cutDue_ = false;
    bool cutDone_ = false;
    std::size_t connections_ = 0;

    std::thread thread_;
};

}  // namespace reliability
