// A loopback relay that holds every chunk of bytes, in both directions, for a fixed
// time before passing it on, so that a server on this machine answers as one farther
// away would: with a one-way delay of 500 µs every round trip takes 1 ms more. Bytes
// keep their order; chunks that arrive close together travel together, as on a line.
//
//   delay_relay <upstream-host> <upstream-port> <one-way-delay-µs>
//
// Listens on a free loopback port, prints it on one line, then serves every
// connection until it is killed.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its end
};

// One direction of one connection: a reader that stamps each chunk with its due time
// and a writer that passes it on when that time comes.
class DelayedPipe {
public:
    DelayedPipe(int from, int to, std::chrono::microseconds delay) : from_(from), to_(to), delay_(delay) {}

    void run() {
        std::thread writer([this] { writeAll(); });
        readAll();
        writer.join();
    }

private:
    void readAll() {
        char buffer[65536];
        while (true) {
            const ssize_t got = ::read(from_, buffer, sizeof buffer);
            Chunk chunk{Clock::now() + delay_, got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : ""};
            {
                const std::lock_guard lock(mutex_);
                queue_.push_back(std::move(chunk));
            }
            ready_.notify_one();
            if (got <= 0) return;
        }
    }

    void writeAll() {
        while (true) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            for (std::size_t sent = 0; sent < chunk.bytes.size();) {
                const ssize_t put = ::write(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent);
                if (put <= 0) {
                    ::shutdown(from_, SHUT_RD);
                    return;
                }
                sent += static_cast<std::size_t>(put);
            }
        }
    }

    int from_;
    int to_;
    std::chrono::microseconds delay_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> queue_;
};

int connectUpstream(const char* host, const char* port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, port, &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void serve(int client, const char* host, const char* port, std::chrono::microseconds delay) {
    const int server = connectUpstream(host, port);
    if (server < 0) {
        ::close(client);
        return;
    }
    noDelay(client);
    noDelay(server);
    DelayedPipe up(client, server, delay);
    DelayedPipe down(server, client, delay);
    std::thread upward([&up] { up.run(); });
    down.run();
    upward.join();
    ::close(server);
    ::close(client);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: delay_relay <upstream-host> <upstream-port> <one-way-delay-microseconds>\n");
        return 2;
    }
    const std::chrono::microseconds delay(std::strtol(argv[3], nullptr, 10));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("delay_relay");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
    std::fflush(stdout);
    while (true) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        std::thread(serve, client, argv[1], argv[2], delay).detach();
    }
}
