#include "live/failure_advice.h"

#include <initializer_list>
#include <new>
#include <string>

#include "live/table_check.h"
#include "mysql/settings/settings.h"

namespace live {
namespace {

struct KnownCause {
    std::initializer_list<int> codes;
    rtl::Remedy remedy;
    const char* detail;
    bool namesAccountSources = false;  // a refused login: where the account came from
};

// Server error numbers (MySQL and MariaDB share them) and the client's own.
const KnownCause kKnownCauses[] = {
    {{1205, 1213}, rtl::Remedy::StartAgain, "when no other connection holds the tables"},
    {{mysql::client_error::kServerGone, mysql::client_error::kServerLost, 1053, 1927, 1317, 1969, 1040, 1203},
     rtl::Remedy::StartAgain, "once the server answers again"},
    {{mysql::client_error::kSocketUnreachable, mysql::client_error::kConnectFailed}, rtl::Remedy::StartAgain,
     "once the server can be reached (is it running?)"},
    {{1021, 1114, 1026, 1037, 1041}, rtl::Remedy::StartAgain, "once the server has disk space and memory again"},
    {{1045, 1698, 1251, mysql::client_error::kAuthPluginFailed, mysql::client_error::kAuthPluginError},
     rtl::Remedy::FixFirst, "the account's user name or password", true},
    {{1044, 1142, 1143, 1227, 1370}, rtl::Remedy::FixFirst,
     "the account's privileges (the GRANT lines in the README give every one the run needs)"},
    {{1290, 1836, 1792}, rtl::Remedy::FixFirst, "the server refuses writes (read-only): run it on the server that takes them"},
    {{1153, 1301}, rtl::Remedy::FixFirst, "the server's max_allowed_packet: raise it to at least 1M"},
    {{mysql::client_error::kPacketTooLarge}, rtl::Remedy::FixFirst,
     "the server sent a packet over the client's max_allowed_packet: raise max-allowed-packet in the settings or "
     "on the command line if the server is the one meant"},
    {{1115, mysql::client_error::kCantReadCharset}, rtl::Remedy::FixFirst,
     "the character set named in the settings (default-character-set)"},
    {{1049}, rtl::Remedy::FixFirst, "the database is missing on this server: check the host in the settings"},
    {{mysql::client_error::kUnknownHost, mysql::client_error::kSslConnectionError}, rtl::Remedy::FixFirst,
     "the connection settings (host, TLS options)"},
};

// A MyISAM or Aria table marked as crashed or found so on opening it: the storage
// engine's numbers (126 index, 127 data file, 134, 144, 145 marked as crashed) as
// MariaDB sends them, and the server's own for the same.
constexpr int kDamagedTableCodes[] = {126, 127, 134, 144, 145, 1034, 1194, 1195};

bool namesDamagedTable(int code) {
    for (const int damaged : kDamagedTableCodes) {
        if (damaged == code) return true;
    }
    return false;
}

// "Table './baza/tarifi' is marked as crashed ...": "baza.tarifi"; "" when the
// message names no table so.
std::string damagedTableIn(const std::string& message) {
    const std::size_t start = message.find("'./");
    if (start == std::string::npos) return {};
    const std::size_t end = message.find('\'', start + 3);
    if (end == std::string::npos) return {};
    std::string name = message.substr(start + 3, end - start - 3);
    for (char& c : name) {
        if (c == '/') c = '.';
    }
    return name;
}

// The settings the run took them from, not the places they might have come from.
std::string refusedLoginSources() {
    const std::string origins = mysql::defaultAccountOrigins();
    return " (" + (origins.empty() ? std::string("maintenance.cnf, ~/.my.cnf, --user, --password") : origins) + ")";
}

// The message keeps the form the error box has always shown; where the client
// tried and why it failed are what the administrator checks first.
std::string unreachableAdvice(const mysql::EUnreachable& error) {
    return "once the server can be reached (" + error.place() + ": " + error.reason() + "; is it running?)";
}

}  // namespace

EAdvisedError fixFirst(std::string message, std::string whatToFix) {
    return EAdvisedError(std::move(message), {rtl::Remedy::FixFirst, std::move(whatToFix)});
}

EAdvisedError startAgain(std::string message, std::string when) {
    return EAdvisedError(std::move(message), {rtl::Remedy::StartAgain, std::move(when)});
}

rtl::Advice adviceFor(const std::exception& error) {
    if (const auto* advised = dynamic_cast<const EAdvisedError*>(&error)) return advised->advice();
    if (dynamic_cast<const mysql::EInterrupted*>(&error) != nullptr) return {rtl::Remedy::StartAgain, ""};
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return {rtl::Remedy::StartAgain, "once the machine has memory to spare"};
    }
    if (const auto* unreachable = dynamic_cast<const mysql::EUnreachable*>(&error)) {
        return {rtl::Remedy::StartAgain, unreachableAdvice(*unreachable)};
    }
    const auto* serverError = dynamic_cast<const mysql::EMyError*>(&error);
    if (serverError == nullptr) return {};
    if (namesDamagedTable(serverError->errorCode())) {
        return {rtl::Remedy::FixFirst, repairAdvice(damagedTableIn(serverError->what()))};
    }
    for (const KnownCause& cause : kKnownCauses) {
        for (const int code : cause.codes) {
            if (code != serverError->errorCode()) continue;
            if (cause.namesAccountSources) return {cause.remedy, cause.detail + refusedLoginSources()};
            return {cause.remedy, cause.detail};
        }
    }
    return {};
}

}  // namespace live
