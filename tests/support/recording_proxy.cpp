/*
 * Relays TCP connections from a program to the test server through a loopback port and records
 * every byte each client sends, one string per accepted connection; the free functions then read
 * those bytes as client packets. The constructor opens the listener and the stop pipe, then starts
 * one thread that runs relay for the object's whole life. relay accepts and forwards, while
 * sentByClients reads the records from other threads under mutex_. The destructor wakes the thread
 * through the pipe and joins it before closing any descriptor.
 */
#include "tests/support/recording_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace testing_support {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Returns a connected descriptor or -1; a socket whose connect fails is closed here.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

// address_ starts as a copy of the server's address, so only its port becomes the listener's. The
// pipe exists before the thread starts because relay polls its read end from the first pass.
RecordingProxy::RecordingProxy(const ServerAddress& server) : server_(server), address_(server) {
    const LoopbackSocket listening = openLoopbackSocket(8);
    listener_ = listening.fd;
    address_.port = listening.port;
    if (::pipe(stopPipe_) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { relay(); });
}

// One byte on the pipe sets fds[0] and makes relay return; joining first keeps the thread off the
// descriptors closed below.
RecordingProxy::~RecordingProxy() {
    const char stop = 's';
    (void)!::write(stopPipe_[1], &stop, 1);
    thread_.join();
    for (const Link& link : links_) {
        ::close(link.client);
        ::close(link.server);
    }
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::vector<std::string> RecordingProxy::sentByClients() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

// The new link's index is sent_.size() taken before the empty record is added, so it names that
// record. The lock guards sent_ against sentByClients on other threads.
void RecordingProxy::accept() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = connectTo(server_.port);
    if (server < 0) {
        ::close(client);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    links_.push_back({client, server, sent_.size()});
    sent_.emplace_back();
}

// False when the sending side has closed or failed.
bool RecordingProxy::forward(int from, int to, std::size_t recordIndex) {
    // One read per wakeup. A read of 0 or an error ends the link, and so does a send that writes
    // fewer bytes than were read.
    char buffer[65536];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0) return false;
    // SIZE_MAX marks the server-to-client direction, which is relayed but not recorded.
    if (recordIndex != SIZE_MAX) {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_[recordIndex].append(buffer, static_cast<std::size_t>(got));
    }
    return ::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
}

void RecordingProxy::relay() {
    for (;;) {
        // The poll set is rebuilt each pass: entry 0 is the stop pipe, entry 1 the listener, and
        // for link i its client sits at 2i+2 and its server at 2i+3.
        std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Link& link : links_) {
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents != 0) return;
        std::vector<Link> stillOpen;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            const Link& link = links_[i];
            // The && short-circuits: once the client side ends, the server side is not read and
            // the whole link is closed. A side with no events keeps the link open.
            const bool open = (fds[2 * i + 2].revents == 0 || forward(link.client, link.server, link.index)) &&
                              (fds[2 * i + 3].revents == 0 || forward(link.server, link.client, SIZE_MAX));
            if (open) {
                stillOpen.push_back(link);
            } else {
                ::close(link.client);
                ::close(link.server);
            }
        }
        links_ = std::move(stillOpen);
        if (fds[1].revents != 0) accept();  // after the loop: fds holds no entry for a new link
    }
}

namespace {
// The arguments of the commands of one kind (the payload after the command byte).
std::vector<std::string> commandArguments(const std::string& clientBytes, char command) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    // Each packet is a 3-byte little-endian length, a sequence byte and then the payload. For
    // example, 05 00 00 00 03 followed by four bytes is a text query whose argument is those four
    // bytes. A packet cut short by the end of the record ends the scan.
    while (at + 4 <= clientBytes.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(clientBytes[i])); };
        const std::size_t length = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16;
        if (at + 4 + length > clientBytes.size()) break;
        // A command starts a new exchange (sequence number 0); login packets do not.
        if (length > 0 && clientBytes[at + 3] == '\0' && clientBytes[at + 4] == command) arguments.push_back(clientBytes.substr(at + 5, length - 1));
        at += 4 + length;
    }
    return arguments;
}
}  // namespace

std::vector<std::string> textQueries(const std::string& clientBytes) { return commandArguments(clientBytes, '\x03'); }

std::vector<std::string> preparedTexts(const std::string& clientBytes) { return commandArguments(clientBytes, '\x16'); }

// Statement id (4), flags (1), iterations (4), the NULL bitmap, 1 when the types
// follow, two bytes of type each, then the values; every parameter a string of
// fewer than 251 bytes or NULL, as the programs send them.
std::vector<std::vector<std::optional<std::string>>> executedParameters(const std::string& clientBytes,
                                                                       std::size_t paramCount) {
    std::vector<std::vector<std::optional<std::string>>> executions;
    for (const std::string& argument : commandArguments(clientBytes, '\x17')) {
        const std::size_t bitmap = 9;
        // With paramCount 2: the bitmap is at 9, the bound flag at 10, the types at 11 to 14, and
        // the first value at 15.
        std::size_t value = bitmap + (paramCount + 7) / 8 + 1 + 2 * paramCount;
        std::vector<std::optional<std::string>> params;
        for (std::size_t i = 0; i < paramCount; ++i) {
            // A set bit i marks parameter i as NULL, which takes no bytes among the values.
            if (static_cast<unsigned char>(argument.at(bitmap + i / 8)) & (1u << (i % 8))) {
                params.emplace_back(std::nullopt);
                continue;
            }
            // at() throws std::out_of_range when the packet is shorter than this layout.
            const std::size_t length = static_cast<unsigned char>(argument.at(value));
            params.emplace_back(argument.substr(value + 1, length));
            value += 1 + length;
        }
        executions.push_back(std::move(params));
    }
    return executions;
}

}  // namespace testing_support
