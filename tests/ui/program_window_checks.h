#pragma once
// What the tests of tariffupdate's window on an X server of their own read besides
// the program: a file it wrote, and the server's word that the run waits for a table.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/sql_client.h"

namespace uitest {

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True once the server shows a statement waiting for a table's lock.
inline bool waitingForTable(const testing_support::SqlClient& sql) {
    for (int i = 0; i < 300; ++i) {
        if (sql.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE 'Waiting for table%'") !=
            "0") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace uitest
