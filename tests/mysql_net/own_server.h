#pragma once
// A throwaway server of the test's own (scripts/testdb), for tests that need a
// server with other options or one they may kill. Stopped when the object goes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <stdexcept>
#include <string>

namespace mysql_net_test {

class OwnServer {
public:
    explicit OwnServer(const std::string& options)
        : dir_(testing::TempDir() + "mysql_net_server_" + std::to_string(::getpid())) {
        const std::string command = script() + " start '" + dir_ + "' " + options + " 2>&1";
        std::unique_ptr<FILE, decltype(&pclose)> output(popen(command.c_str(), "r"), &pclose);
        if (!output) throw std::runtime_error("cannot run scripts/testdb");
        std::string text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, output.get())) text += buffer;
        try {
            port_ = static_cast<std::uint16_t>(std::stoi(text));
        } catch (const std::exception&) {
            stop();  // a half-started server must not outlive the test
            throw std::runtime_error("scripts/testdb start failed: " + text);
        }
    }
    ~OwnServer() { stop(); }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    pid_t pid() const {
        std::ifstream file(dir_ + "/mariadbd.pid");
        pid_t pid = 0;
        file >> pid;
        return pid;
    }

private:
    void stop() const {
        const int status = std::system((script() + " stop '" + dir_ + "' >/dev/null 2>&1; rm -rf '" + dir_ + "'").c_str());
        static_cast<void>(status);
    }
    // The mariadb client inside the script would follow MYSQL_HOST/MYSQL_TCP_PORT
    // to the shared server instead of the new one's socket.
    static std::string script() {
        return "env -u MYSQL_HOST -u MYSQL_TCP_PORT -u MYSQL_PWD " + std::string(MAINT_SOURCE_DIR) + "/scripts/testdb";
    }

    std::string dir_;
    std::uint16_t port_ = 0;
};

}  // namespace mysql_net_test
