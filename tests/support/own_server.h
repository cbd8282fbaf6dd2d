#pragma once
// Servers a test starts for itself through scripts/testdb, each in a directory of
// its own, beside the shared one of the test script.
#include <string>

#include "tests/support/server_env.h"

namespace testing_support {

// Runs scripts/testdb with the arguments; its output. Throws when it fails.
std::string testdb(const std::string& arguments);

// The address of the server scripts/testdb keeps in the directory (port file, socket).
ServerAddress serverIn(const std::string& dir);

}  // namespace testing_support
