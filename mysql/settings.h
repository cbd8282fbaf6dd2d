#pragma once
// Where the programs find their account: a MySQL option file beside the executable,
// overridden by the environment variables the MySQL tools also honour.
#include <filesystem>

#include "mysql/session.h"

namespace mysql {

// Reads <directory>/maintenance.cnf (group [client]: host, port, user, password,
// default-character-set, get-server-public-key, server-public-key-path), then applies
// MYSQL_HOST, MYSQL_TCP_PORT and MYSQL_PWD where set. A missing file gives the
// defaults. The file holds a password, so one that group or others may write, or
// that is not a regular file, is refused with an rtl::Exception naming the path.
ConnectParams loadSettings(const std::filesystem::path& directory);

// The directory of the running executable (/proc/self/exe, links resolved).
std::filesystem::path executableDirectory();

// loadSettings(executableDirectory()).
ConnectParams defaultSettings();

// For a program's --help: where its account settings come from.
extern const char* const kSettingsHelp;

}  // namespace mysql
