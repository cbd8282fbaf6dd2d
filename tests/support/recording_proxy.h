#pragma once
// A TCP relay between a program and the test server that keeps every byte the
// program sends. The server's general log shows a statement only after the server
// has trimmed it (trailing blanks and semicolons go), so what a statement really
// ends with is read here, on the wire.
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/server_env.h"

namespace testing_support {

class RecordingProxy {
public:
    explicit RecordingProxy(const ServerAddress& server);
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    // The server's address with the relay's port: give it to the program.
    ServerAddress address() const { return address_; }

    // What the program sent, one string per connection, in the order they were accepted.
    std::vector<std::string> sentByClients() const;

private:
    struct Link {
        int client;
        int server;
        std::size_t index;  // into sent_
    };
    void relay();
    void accept();
    bool forward(int from, int to, std::size_t recordIndex);

    ServerAddress server_;
    ServerAddress address_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::vector<Link> links_;
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
    std::thread thread_;
};

// The text queries (command 0x03) in one connection's bytes, in order.
std::vector<std::string> textQueries(const std::string& clientBytes);
// The texts of the statements prepared (command 0x16), in order.
std::vector<std::string> preparedTexts(const std::string& clientBytes);
// The parameters of each execution of a prepared statement of paramCount parameters
// (command 0x17), in order, each one's bytes as sent (a NULL as std::nullopt).
std::vector<std::vector<std::optional<std::string>>> executedParameters(const std::string& clientBytes,
                                                                       std::size_t paramCount);

}  // namespace testing_support
