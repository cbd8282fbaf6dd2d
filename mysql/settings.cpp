/*
 * Loads the account the maintenance programs connect with. loadSettings starts from ConnectParams'
 * defaults and overlays the [client] group of maintenance.cnf from the given directory when that
 * file exists and passes the permission checks. It then overlays MYSQL_HOST, MYSQL_TCP_PORT and
 * MYSQL_PWD, so the environment wins over the file. A missing file is no error; a non-regular,
 * unstat-able or group/other-writable one throws rtl::Exception.
 */
#include "mysql/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mysql/option_file.h"
#include "mysql/sql_text.h"
#include "rtl/exception.h"

namespace mysql {

const char* const kSettingsHelp =
    "Settings: maintenance.cnf beside the program ([client]: host, port, user, password),\n"
    "readable by its owner only; the environment variables MYSQL_HOST, MYSQL_TCP_PORT and\n"
    "MYSQL_PWD override host, port and password.";

namespace {

const char* const kSettingsFileName = "maintenance.cnf";

// from_chars must consume the whole text, so "3306x" and " 3306" fail, as do 0, values above 65535
// and numbers too large for unsigned; origin names the file or variable in the message.
std::uint16_t parsePort(const std::string& text, const std::string& origin) {
    unsigned port = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || ptr != text.data() + text.size() || port == 0 || port > 65535) {
        throw rtl::Exception("Invalid port '" + text + "' in " + origin);
    }
    return static_cast<std::uint16_t>(port);
}

// An empty value counts as true, and any unlisted word, "off" and "2" alike, gives false rather
// than an error.
bool isTrue(const std::string& value) {
    const std::string v = lowerAscii(value);
    return v.empty() || v == "1" || v == "on" || v == "true" || v == "yes";
}

// The password is in this file, so a file that others could rewrite (to point the
// programs at another server) is not trusted.
bool readTrustedFile(const std::filesystem::path& file, std::string& text) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // Only a missing file means no settings; any other stat failure, EACCES for one, is an
        // error.
        if (errno == ENOENT) return false;
        throw rtl::Exception("Cannot read settings file '" + file.string() + "': " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw rtl::Exception("Settings file '" + file.string() + "' is not a regular file");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw rtl::Exception("Settings file '" + file.string() +
                             "' may be written by group or others; refusing to use it (chmod 600)");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw rtl::Exception("Cannot read settings file '" + file.string() + "'");
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

void applyFile(ConnectParams& params, const std::filesystem::path& file, const std::string& text) {
    const auto options = readOptionGroup(text, "client");
    const auto get = [&](const char* key) -> const std::string* {
        const auto found = options.find(key);
        return found == options.end() ? nullptr : &found->second;
    };
    if (auto v = get("host")) params.host = *v;
    if (auto v = get("port")) params.port = parsePort(*v, file.string());
    if (auto v = get("user")) params.user = *v;
    if (auto v = get("password")) params.password = *v;
    if (auto v = get("default-character-set")) params.characterSet = *v;
    if (auto v = get("get-server-public-key")) params.getServerPublicKey = isTrue(*v);
    if (auto v = get("server-public-key-path")) params.serverPublicKeyPath = *v;
}

void applyEnvironment(ConnectParams& params) {
    if (const char* host = std::getenv("MYSQL_HOST"); host && *host) params.host = host;
    if (const char* port = std::getenv("MYSQL_TCP_PORT"); port && *port) {
        params.port = parsePort(port, "MYSQL_TCP_PORT");
    }
    // MYSQL_PWD applies even when empty, so it can clear the file's password, whereas an empty
    // MYSQL_HOST or MYSQL_TCP_PORT is ignored.
    if (const char* password = std::getenv("MYSQL_PWD")) params.password = password;
}

}  // namespace

ConnectParams loadSettings(const std::filesystem::path& directory) {
    ConnectParams params;
    const auto file = directory / kSettingsFileName;
    std::string text;
    if (readTrustedFile(file, text)) applyFile(params, file, text);
    applyEnvironment(params);
    return params;
}

std::filesystem::path executableDirectory() {
    // canonical resolves links, so maintenance.cnf is looked for beside the real executable, not
    // beside a symlink to it; it throws filesystem_error if the path cannot be resolved.
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

ConnectParams defaultSettings() { return loadSettings(executableDirectory()); }

}  // namespace mysql
