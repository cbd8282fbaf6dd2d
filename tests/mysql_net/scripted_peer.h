#pragma once
// A tiny MySQL server for the tests: listens on a loopback port and, in its own
// thread, plays a script of steps with the first client that connects: send these
// bytes, read one packet from the client, pause, close, or stay silent. What the client
// sent is kept for the test to check once the session is done.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mysql/net/session.h"

namespace mysql_net_test {

struct PeerStep {
    enum class Kind { Send, Receive, Pause, Close, StaySilent, Flood, Trickle, EndlessRows };
    Kind kind;
    std::string bytes;  // Send, Trickle: the raw bytes (frames built by the test)
    std::chrono::milliseconds pause{0};
    std::size_t size = 0;       // Flood: the packet's payload
    std::uint8_t sequence = 0;  // Flood: the sequence id of its first frame

    static PeerStep send(std::string bytes) { return {Kind::Send, std::move(bytes)}; }
    static PeerStep receive() { return {Kind::Receive, {}}; }
    // Reads nothing and answers nothing for a while: a server busy elsewhere.
    static PeerStep wait(std::chrono::milliseconds time) { return {Kind::Pause, {}, time}; }
    static PeerStep close() { return {Kind::Close, {}}; }
    // Says nothing until the client gives up and closes its end.
    static PeerStep staySilent() { return {Kind::StaySilent, {}}; }
    // Sends one packet of `size` bytes, framed as a server frames it (frames of
    // 0xFFFFFF bytes and a shorter last one), its bytes made as they go out (the
    // peer never holds them all), until the client stops taking them.
    static PeerStep flood(std::uint8_t sequence, std::size_t size) {
        return {Kind::Flood, {}, {}, size, sequence};
    }
    // Sends the payload `row` as packet after packet, the first with the given
    // sequence id, until the client closes: a result with no end.
    static PeerStep endlessRows(std::uint8_t sequence, std::string row) {
        return {Kind::EndlessRows, std::move(row), {}, 0, sequence};
    }
    // Sends the bytes one at a time, `every` apart, until the client closes.
    static PeerStep trickle(std::string bytes, std::chrono::milliseconds every) {
        return {Kind::Trickle, std::move(bytes), every};
    }
};

class ScriptedPeer {
public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), small
    // for a peer that takes the client's bytes slowly.
    explicit ScriptedPeer(std::vector<PeerStep> script, int receiveBuffer = 0);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    // Waits for the script to end, then returns the payloads of the client's
    // packets (each with the sequence id it carried as the first byte).
    std::vector<std::string> received();

private:
    void play();
    bool receivePacket(int fd);

    std::vector<PeerStep> script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

// Settings that reach this peer over TCP, every read waiting at most the timeout;
// a test adds its password or TLS wishes.
mysql::ConnectParams tcpParams(const ScriptedPeer& peer,
                                std::chrono::seconds timeout = std::chrono::seconds(2));

// The error a login with these settings ends with; a test failure when it succeeds.
mysql::EMyError loginError(const mysql::ConnectParams& params);

// The steps of a plain login: the greeting, the client's answer, OK.
std::vector<PeerStep> acceptedLogin();

// A query as received() keeps it: sequence id 0, COM_QUERY, the text.
inline std::string receivedQuery(const std::string& sql) { return std::string(1, '\0') + "\x03" + sql; }

}  // namespace mysql_net_test
