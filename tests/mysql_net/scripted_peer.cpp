/*
 * Plays a scripted fake server on a loopback port: the constructor opens the listener and starts a
 * thread that accepts one client and runs the steps in order, stopping at Close, at EndlessRows or
 * at the first failed send or read. Packets read from the client are appended to received_ under
 * mutex_, and received() joins the thread first, so the list is complete when a test reads it.
 * Every wait is bounded by kPeerPatienceMs.
 */
#include "scripted_peer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "packet_builders.h"
#include "tests/support/loopback_socket.h"

namespace mysql_net_test {

namespace {

constexpr int kPeerPatienceMs = 20000;  // a peer never outlives a broken test for long

// Loops because recv may return fewer bytes than asked; a timeout, an error or a closed peer (recv
// returning 0) gives false.
bool readExactly(int fd, char* out, std::size_t length) {
    while (length > 0) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, kPeerPatienceMs) <= 0) return false;
        const ssize_t got = ::recv(fd, out, length, 0);
        if (got <= 0) return false;
        out += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads and discards whatever the client sends until it closes, fails or stays quiet for
// kPeerPatienceMs.
void waitForClientToClose(int fd) {
    char sink[4096];
    while (true) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, kPeerPatienceMs) <= 0 || ::recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a send to a closed client into an error return instead of a SIGPIPE
        // that would end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool flood(int fd, const PeerStep& step) {
    // Example: size 16777216 goes out as a frame of 16777215 bytes then one of 1 byte; size
    // exactly 0xFFFFFF gives a full frame then an empty one, since the loop stops only after a
    // shorter frame.
    constexpr std::size_t kFullFrame = 0xFFFFFF;
    // One reused 64 KiB buffer supplies every payload byte, so memory stays fixed whatever the
    // size.
    const std::string chunk(64 * 1024, 'x');
    std::uint8_t sequence = step.sequence;
    for (std::size_t left = step.size;;) {
        const std::size_t frame = std::min(left, kFullFrame);
        if (!sendAll(fd, le(frame, 3) + static_cast<char>(sequence++))) return false;
        for (std::size_t unsent = frame; unsent > 0;) {
            const std::size_t piece = std::min(unsent, chunk.size());
            if (!sendAll(fd, std::string_view(chunk).substr(0, piece))) return false;
            unsent -= piece;
        }
        left -= frame;
        if (frame < kFullFrame) return true;  // a full frame says more follows
    }
}

// Rows go out a batch at a time; only a client that closes its end stops them.
void endlessRows(int fd, const PeerStep& step) {
    constexpr std::size_t kBatch = 256;
    std::uint8_t sequence = step.sequence;
    while (true) {
        std::string batch;
        for (std::size_t i = 0; i < kBatch; ++i)
            batch += le(step.bytes.size(), 3) + static_cast<char>(sequence++) + step.bytes;
        if (!sendAll(fd, batch)) return;
    }
}

bool trickle(int fd, const PeerStep& step) {
    for (const char byte : step.bytes) {
        if (!sendAll(fd, std::string_view(&byte, 1))) return false;
        pollfd entry{fd, POLLIN, 0};  // the client closing its end ends the trickle
        // The poll is also the pause between bytes; any readiness, client data as well as its
        // close, ends the trickle.
        if (::poll(&entry, 1, static_cast<int>(step.pause.count())) > 0) return false;
    }
    return true;
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script, int receiveBuffer) : script_(std::move(script)) {
    const testing_support::LoopbackSocket listening = testing_support::openLoopbackSocket(1);
    listener_ = listening.fd;
    // The accepted connection takes the listener's buffer size.
    if (receiveBuffer > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    port_ = listening.port;
    // The thread starts last so play() sees listener_ and script_ already set; it captures this,
    // which is why copying is deleted.
    thread_ = std::thread([this] { play(); });
}

// Joins before closing the listener so play() never polls or accepts on a closed descriptor.
ScriptedPeer::~ScriptedPeer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::vector<std::string> ScriptedPeer::received() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return received_;
}

// One packet: the 3-byte length and the sequence id, then the payload.
bool ScriptedPeer::receivePacket(int fd) {
    char header[4];
    if (!readExactly(fd, header, sizeof header)) return false;
    // Little-endian: header bytes 05 00 01 give 5 + 65536 = 65541.
    const std::size_t length = static_cast<unsigned char>(header[0]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(header[1])) << 8 |
                               static_cast<std::size_t>(static_cast<unsigned char>(header[2])) << 16;
    // Slot 0 carries the sequence id; a zero-length packet becomes a one-byte string.
    std::string packet(1 + length, '\0');
    packet[0] = header[3];
    if (!readExactly(fd, packet.data() + 1, length)) return false;
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(packet));
    return true;
}

void ScriptedPeer::play() {
    pollfd entry{listener_, POLLIN, 0};
    if (::poll(&entry, 1, kPeerPatienceMs) <= 0) return;
    // Only this first connection is ever accepted.
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    for (const PeerStep& step : script_) {
        if (step.kind == PeerStep::Kind::Send) {
            if (::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) break;
        } else if (step.kind == PeerStep::Kind::Receive) {
            if (!receivePacket(fd)) break;
        } else if (step.kind == PeerStep::Kind::Pause) {
            // Nothing is read meanwhile, so the client's bytes pile up in the socket buffer.
            std::this_thread::sleep_for(step.pause);
        } else if (step.kind == PeerStep::Kind::Close) {
            break;
        } else if (step.kind == PeerStep::Kind::Flood) {
            if (!flood(fd, step)) break;
        } else if (step.kind == PeerStep::Kind::EndlessRows) {
            endlessRows(fd, step);
            break;
        } else if (step.kind == PeerStep::Kind::Trickle) {
            if (!trickle(fd, step)) break;
        } else {
            // Reached only for StaySilent.
            waitForClientToClose(fd);
        }
    }
    ::close(fd);
}

mysql::ConnectParams tcpParams(const ScriptedPeer& peer, std::chrono::seconds timeout) {
    mysql::ConnectParams params;
    params.host = "127.0.0.1";
    params.port = peer.port();
    params.loginTimeout = timeout;
    params.statementTimeout = timeout;
    return params;
}

// If the login succeeds, a non-fatal test failure is recorded and a code-0 error is returned so
// the caller can go on.
mysql::EMyError loginError(const mysql::ConnectParams& params) {
    try {
        mysql::Session::open(params);
    } catch (const mysql::EMyError& error) {
        return error;
    }
    ADD_FAILURE() << "login succeeded";
    return mysql::EMyError(0, "");
}

std::vector<PeerStep> acceptedLogin() {
    // The OK is framed with sequence id 2, after the greeting's 0 and the client's reply.
    return {PeerStep::send(frame(0, greeting())), PeerStep::receive(), PeerStep::send(frame(2, ok()))};
}

}  // namespace mysql_net_test
