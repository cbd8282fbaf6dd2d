#pragma once
// A throwaway server of the test's own (scripts/testdb), for tests that need a
// server with other options or one they may kill. Stopped when the object goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace mysql_net_test {

class OwnServer {
public:
    explicit OwnServer(const std::string& options)
        : dir_(testing::TempDir() + "mysql_net_server_" + std::to_string(::getpid()) + "_" +
               std::to_string(nextNumber()++)) {
        std::string output;
        // Servers installing at the same moment on a busy machine now and then
        // trip over each other; one more try settles it.
        for (int attempt = 0; attempt < 2 && port_ == 0; ++attempt) {
            output = run(" start '" + dir_ + "' " + options);
            port_ = static_cast<std::uint16_t>(std::atoi(output.c_str()));
            if (port_ == 0) stop();  // a half-started server must not outlive the test
        }
        if (port_ == 0) throw std::runtime_error("scripts/testdb start failed: " + output);
    }
    ~OwnServer() { stop(); }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    // Where the server keeps its files (with --with-tls: tls/ca.pem and the rest).
    const std::string& dir() const noexcept { return dir_; }
    pid_t pid() const {
        std::ifstream file(dir_ + "/mariadbd.pid");
        pid_t pid = 0;
        file >> pid;
        return pid;
    }

private:
    static int& nextNumber() {
        static int number = 0;
        return number;
    }

    // The mariadb client inside the script would follow MYSQL_HOST/MYSQL_TCP_PORT
    // to the shared server instead of the new one's socket; a temporary directory
    // of its own keeps the server's scratch files apart from other servers'.
    std::string run(const std::string& arguments) const {
        const std::string command = "mkdir -p '" + dir_ + "/tmp' && env -u MYSQL_HOST -u MYSQL_TCP_PORT -u MYSQL_PWD "
                                    "TMPDIR='" + dir_ + "/tmp' " + std::string(MAINT_SOURCE_DIR) + "/scripts/testdb" +
                                    arguments + " 2>&1";
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
        std::string text;
        char buffer[256];
        while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
        return text;
    }

    void stop() const {
        run(" stop '" + dir_ + "'");
        const int status = std::system(("rm -rf '" + dir_ + "'").c_str());
        static_cast<void>(status);
    }

    std::string dir_;
    std::uint16_t port_ = 0;
};

}  // namespace mysql_net_test
