#pragma once
// What a run's progress line showed of its waits, read from the terminal it drew
// on: each redraw starts with CR and ends with ESC [K.
#include <string>
#include <vector>

#include "tests/support/sql_client.h"

namespace testing_support {

// The server lists its metadata locks (plugin metadata_lock_info) while this lives,
// so that a run's wait names the holder for certain.
class MetadataLockList {
public:
    explicit MetadataLockList(const SqlClient& sql);
    ~MetadataLockList();
    MetadataLockList(const MetadataLockList&) = delete;
    MetadataLockList& operator=(const MetadataLockList&) = delete;

private:
    const SqlClient& sql_;
    bool installed_ = false;  // by this, so uninstalled by it
};

// The line's redraws, in order.
std::vector<std::string> progressLines(const std::string& terminal);

// "" when a redraw named the wait, "Waiting for table metadata lock (<table>)", and
// its holder ("held by connection <id> ", or "possibly held by ..." when `known`
// is false), another the pause between two tries ("in all for the table <table>"),
// and the line went back to the progress afterwards; else what is missing.
std::string shownWaitFault(const std::string& terminal, const std::string& table, const std::string& holderId,
                           bool known);

}  // namespace testing_support
