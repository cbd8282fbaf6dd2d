/*
 * Runs a poll loop on its own thread. Each client accepted on the loopback port gets a matching
 * upstream connection, and MySQL protocol packets are copied both ways, whole packets only. The
 * two forward paths share the counters, the client-packet log and the cut state under one mutex,
 * which the accessors read from the test's thread. A forward path marks a cut due, and the loop
 * then closes every link and the listener at the end of that round. The destructor stops the loop
 * through a pipe before closing what is left.
 */
#include "tests/reliability/packet_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace reliability {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kHeadKept = 64;

// Each packet starts with a 3-byte little-endian payload length and a sequence byte: header 05 00
// 00 01 announces 5 payload bytes, so takePacket waits for 9 bytes in all.
std::size_t payloadLength(const std::string& buffer) {
    return static_cast<std::size_t>(static_cast<unsigned char>(buffer[0])) |
           static_cast<std::size_t>(static_cast<unsigned char>(buffer[1])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(buffer[2])) << 16;
}

// The next whole packet (header and payload) at the front of buffer, taken out of it.
std::optional<std::string> takePacket(std::string& buffer) {
    if (buffer.size() < kHeaderSize) return std::nullopt;
    const std::size_t size = kHeaderSize + payloadLength(buffer);
    if (buffer.size() < size) return std::nullopt;
    std::string packet = buffer.substr(0, size);
    buffer.erase(0, size);
    return packet;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a peer that has gone into an error return instead of
        // SIGPIPE. A zero or failed send ends with false, and the caller closes the link.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int connectTo(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries each resolved address in turn and keeps the first that connects; the result is -1 when
    // none does or the name does not resolve.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Packets go on at once: with Nagle's algorithm a packet written after another
// would wait for the peer's delayed acknowledgement, 40 ms per answer.
void sendAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

struct PacketRelay::Link {
    std::size_t index = 0;
    int client = -1;
    int server = -1;
    std::string fromClient;  // bytes of a packet not yet complete
    std::string fromServer;
    bool open() const { return client >= 0; }
    void close() { closeFd(client); closeFd(server); }
};

PacketRelay::PacketRelay(std::string upstreamHost, std::uint16_t upstreamPort, std::optional<CutRule> cut)
    : upstreamHost_(std::move(upstreamHost)), upstreamPort_(upstreamPort), cut_(cut) {
    const testing_support::LoopbackSocket listening = testing_support::openLoopbackSocket(8);
    listener_ = listening.fd;
    port_ = listening.port;
    // The wake pipe's read end is polled with the sockets, so the destructor's single byte stops
    // serve() even while no socket has anything to read.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("relay: pipe failed");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    thread_ = std::thread([this] { serve(); });
}

PacketRelay::~PacketRelay() {
    const char stop = 's';
    (void)!::write(wakeWrite_, &stop, 1);
    // The thread is joined before any descriptor closes, since serve() still polls them. listener_
    // may already be -1 after a cut, which closeFd allows.
    thread_.join();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(listener_);
}

std::size_t PacketRelay::serverPackets() const {
    std::lock_guard lock(mutex_);
    return serverPackets_;
}

std::vector<ClientPacket> PacketRelay::clientPackets() const {
    std::lock_guard lock(mutex_);
    return clientPackets_;
}

bool PacketRelay::cutDone() const {
    std::lock_guard lock(mutex_);
    return cutDone_;
}

void PacketRelay::serve() {
    std::vector<Link> links;
    for (;;) {
        // The poll set is rebuilt each round because accept and cuts change the links and the
        // listener; closed links are never removed, only skipped.
        std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}};
        if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
        for (const Link& link : links) {
            if (!link.open()) continue;
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;
        for (const pollfd& p : fds) {
            if (p.revents == 0 || p.fd == wakeRead_) continue;
            if (p.fd == listener_) {
                accept(links);
                continue;
            }
            for (Link& link : links) {
                if (!link.open() || (p.fd != link.client && p.fd != link.server)) continue;
                if (!pump(link, p.fd == link.server)) link.close();
            }
        }
        // Once cutDue_ is set, the forward paths pass nothing more on any link; every link closes
        // here, after the round's events.
        if (cutDue_) cutAll(links);
    }
    for (Link& link : links) link.close();
}

void PacketRelay::accept(std::vector<Link>& links) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = connectTo(upstreamHost_, upstreamPort_);
    if (server < 0) {
        ::close(client);
        return;
    }
    sendAtOnce(client);
    sendAtOnce(server);
    Link link;
    link.index = connections_++;
    link.client = client;
    link.server = server;
    links.push_back(std::move(link));
}

// Reads what one side sent and passes on its whole packets; false when that side
// has closed the connection.
bool PacketRelay::pump(Link& link, bool fromServer) {
    char buffer[65536];
    const ssize_t n = ::recv(fromServer ? link.server : link.client, buffer, sizeof buffer, 0);
    // EINTR keeps the link open; zero (the side closed) or any other error makes serve() close it.
    if (n <= 0) return n < 0 && errno == EINTR;
    (fromServer ? link.fromServer : link.fromClient).append(buffer, static_cast<std::size_t>(n));
    if (fromServer) {
        forwardServerPackets(link);
    } else {
        forwardClientPackets(link);
    }
    return link.open();
}

// The whole packets that have arrived go on in one write, up to the cut point.
void PacketRelay::forwardServerPackets(Link& link) {
    std::string passing;
    {
        std::lock_guard lock(mutex_);
        while (!cutDue_) {
            std::optional<std::string> packet = takePacket(link.fromServer);
            if (!packet) break;
            // A packet beyond the cut point is never delivered: with the cut armed, the
            // client was still waiting for this answer, so the cut happens now.
            if (cut_ && ((countingServerPackets() && serverPackets_ >= cutAtServerPacket()) || cutArmed_)) {
                cutDue_ = true;
                break;
            }
            passing += *packet;
            ++serverPackets_;
            if (cut_ && countingServerPackets() && serverPackets_ == cutAtServerPacket()) {
                if (cut_->mode == CutMode::AfterServerPacket) cutDue_ = true;
                else cutArmed_ = true;
            }
        }
    }
    // Written outside the lock, so a slow client does not hold up the accessors; whole packets
    // left in fromServer after a cut are never sent.
    if (!writeAll(link.client, passing)) link.close();
}

void PacketRelay::forwardClientPackets(Link& link) {
    std::string passing;
    {
        std::lock_guard lock(mutex_);
        while (!cutDue_) {
            std::optional<std::string> packet = takePacket(link.fromClient);
            if (!packet) break;
            // anchorsSeen_ rises only for packets with the head, and only until anchorAt_ is set.
            // The compare starts past the 4-byte header, so it matches the payload.
            if (cut_ && !cut_->clientHead.empty() && !anchorAt_ &&
                packet->compare(kHeaderSize, cut_->clientHead.size(), cut_->clientHead) == 0 &&
                anchorsSeen_++ == cut_->clientOccurrence) {
                if (cut_->serverPackets > 0) {
                    // Example: the anchor passes after 120 server packets under a rule of 2, so
                    // anchorAt_ is 120, counting resumes, and the cut falls at 122.
                    anchorAt_ = serverPackets_;  // the cut falls that many server packets later
                } else if (cut_->mode == CutMode::AfterServerPacket) {
                    cutDue_ = true;
                    // The break comes before the append and the log entry, so the anchor packet is
                    // neither sent nor logged.
                    break;
                } else {
                    cutArmed_ = true;
                }
            }
            passing += *packet;
            clientPackets_.push_back({serverPackets_, link.index, static_cast<std::uint8_t>((*packet)[3]),
                                      packet->substr(kHeaderSize, kHeadKept)});
            // Set by the anchor above or by forwardServerPackets reaching its count: the packet
            // just appended is the last one the server gets.
            if (cutArmed_) cutDue_ = true;
        }
    }
    if (!writeAll(link.server, passing)) link.close();
}

std::string cutPlace(const CutRule& rule) {
    std::string place = "server packet " + std::to_string(rule.serverPackets);
    if (rule.clientHead.empty()) return place;
    std::string head;
    for (const char c : rule.clientHead) {
        if (c >= ' ' && c <= '~') {
            head += c;
        } else {
            static const char kHex[] = "0123456789abcdef";
            head += std::string("\\x") + kHex[(c >> 4) & 0xF] + kHex[c & 0xF];
        }
    }
    return place + " after the client's packet " + std::to_string(rule.clientOccurrence) + " starting with " + head;
}

bool PacketRelay::countingServerPackets() const { return cut_->clientHead.empty() || anchorAt_.has_value(); }

std::size_t PacketRelay::cutAtServerPacket() const { return anchorAt_.value_or(0) + cut_->serverPackets; }

void PacketRelay::cutAll(std::vector<Link>& links) {
    {
        // Marked before the sockets close: the program sees the close and may end,
        // and the test asks right after it.
        std::lock_guard lock(mutex_);
        cutDone_ = true;
        cutDue_ = false;
        cut_.reset();
    }
    for (Link& link : links) link.close();
    closeFd(listener_);  // later connections are refused, as by a server that is gone
}

}  // namespace reliability
