/*
 * Turns option-file and command-line settings into ConnectParams. apply normalizes each option's
 * key, rewrites skip-/disable-/enable- of a switch into the bare switch with 0 or 1, then stores
 * the value or throws rtl::Exception naming the option's origin. Later options overwrite earlier
 * ones. finish then derives the TLS mode from everything given, prompts for a password requested
 * bare, and falls back to loginName when no non-empty user was set.
 */
#include "mysql/settings/connect_options.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "mysql/net/wire/framing.h"
#include "rtl/ascii_case.h"
#include "rtl/exception.h"

namespace mysql {
namespace {

// ssl_mode, SSL-MODE and ssl-mode all become ssl-mode.
std::string normalizedKey(std::string_view key) {
    std::string normal = rtl::lowerAscii(key);
    std::replace(normal.begin(), normal.end(), '_', '-');
    return normal;
}

// The switches: a bare key turns them on; skip-, disable- and enable- apply.
constexpr std::array<std::string_view, 3> kSwitches = {"ssl", "ssl-verify-server-cert",
                                                       "get-server-public-key"};

// Only keys in kSwitches take the negated forms; skip-host stays as it is and ends as an unknown
// option.
bool isSwitch(std::string_view key) {
    return std::find(kSwitches.begin(), kSwitches.end(), key) != kSwitches.end();
}

// TLS options of the standard clients that the programs have no use for; each
// would make the connection weaker than asked if it were passed over.
bool looksLikeTls(std::string_view key) {
    return key.starts_with("ssl") || key.starts_with("tls");
}

std::string where(const SettingsOption& option) {
    return option.origin.empty() ? std::string() : " (" + option.origin + ")";
}

[[noreturn]] void fail(const std::string& problem, const SettingsOption& option) {
    throw rtl::Exception(problem + where(option));
}

bool switchValue(const std::string& key, const std::optional<std::string>& value,
                 const SettingsOption& option) {
    // A bare key, with no value, turns the switch on.
    if (!value) return true;
    const std::string v = rtl::lowerAscii(*value);
    if (v == "1" || v == "on" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "off" || v == "false" || v == "no") return false;
    fail("Invalid value '" + *value + "' for option '" + key + "': expected 1 or 0", option);
}

const std::string& requiredValue(const std::string& key, const std::optional<std::string>& value,
                                 const SettingsOption& option) {
    // Only a missing value fails here; an empty string is returned and left to the caller's own
    // check.
    if (!value) fail("Option '" + key + "' needs a value", option);
    return *value;
}

// Whole seconds from 1 up to a year, the server's own longest lock wait.
std::chrono::seconds secondsValue(const std::string& key, const std::string& text, const SettingsOption& option) {
    long long seconds = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be digits, so "10s" fails; 31536000 seconds is 365 days.
    if (ec != std::errc() || ptr != text.data() + text.size() || seconds < 1 || seconds > 31536000) {
        fail("Invalid value '" + text + "' for option '" + key + "': expected whole seconds from 1 to 31536000",
             option);
    }
    return std::chrono::seconds(seconds);
}

// A size as the clients write it: bytes, or a number with K, M or G after it; from
// 4K (the clients' least) to 1G (no server sends more).
std::size_t packetSizeValue(const std::string& key, const std::string& text, const SettingsOption& option) {
    constexpr std::size_t kLeast = 4096;
    std::size_t number = 0;
    const char* end = text.data() + text.size();
    // With no digits ptr stays at text.data(), which valid rejects; with nothing after the digits
    // ptr is end, and shift is 0 without reading *ptr.
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // The suffix's power of two; 64 for none that is known.
    const std::size_t shift = ptr + 1 != end                 ? 0
                              : (*ptr == 'k' || *ptr == 'K') ? 10
                              : (*ptr == 'm' || *ptr == 'M') ? 20
                              : (*ptr == 'g' || *ptr == 'G') ? 30
                                                             : 64;
    // Testing number against the limit shifted right keeps number << shift from overflowing, and
    // an unknown suffix fails at (ptr == end || shift < 64) before any shift by 64. Example "16M":
    // number 16, shift 20, 16 << 20 = 16777216, at least 4096, so accepted when within
    // kMaxPacketSize; "2048" fails the 4K floor.
    const bool valid = ec == std::errc() && ptr != text.data() && (ptr == end || shift < 64) &&
                       number <= (net::kMaxPacketSize >> shift) && (number << shift) >= kLeast;
    if (!valid) {
        fail("Invalid value '" + text + "' for option '" + key + "': expected a size from 4K to 1G", option);
    }
    return number << shift;
}

std::uint16_t portValue(const std::string& text, const SettingsOption& option) {
    unsigned port = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || ptr != text.data() + text.size() || port == 0 || port > 65535) {
        fail("Invalid port '" + text + "'", option);
    }
    return static_cast<std::uint16_t>(port);
}

Protocol protocolValue(const std::string& text, const SettingsOption& option) {
    const std::string v = rtl::lowerAscii(text);
    if (v == "tcp") return Protocol::Tcp;
    if (v == "socket") return Protocol::Socket;
    // pipe and memory get their own message; fail never returns, so no return follows.
    if (v == "pipe" || v == "memory") fail("Protocol '" + text + "' is not available on this system", option);
    fail("Unknown protocol '" + text + "': expected tcp or socket", option);
}

SslMode sslModeValue(const std::string& text, const SettingsOption& option) {
    const std::string v = rtl::lowerAscii(text);
    if (v == "disabled") return SslMode::Disabled;
    if (v == "preferred") return SslMode::Preferred;
    if (v == "required") return SslMode::Required;
    if (v == "verify-ca" || v == "verify_ca") return SslMode::VerifyCa;
    if (v == "verify-identity" || v == "verify_identity") return SslMode::VerifyIdentity;
    fail("Unknown ssl-mode '" + text +
             "': expected DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY",
         option);
}

bool verifies(SslMode mode) { return mode == SslMode::VerifyCa || mode == SslMode::VerifyIdentity; }

}  // namespace

// Only a default-character-set read from a shared option file is passed over; one from the
// program's own group or the command line still applies.
bool passedOver(const SettingsOption& option) {
    std::string key = normalizedKey(option.key);
    if (key.starts_with("loose-")) key.erase(0, 6);
    return option.source == OptionSource::SharedFile && key == "default-character-set";
}

void ConnectOptions::apply(const SettingsOption& option) {
    std::string key = normalizedKey(option.key);
    const bool loose = key.starts_with("loose-");
    if (loose) key.erase(0, 6);
    std::optional<std::string> value = option.value;
    // Only the first matching prefix applies, and a negated switch may carry no value. Example:
    // disable-get-server-public-key becomes get-server-public-key with value "0"; skip-ssl=1
    // throws.
    for (const std::string_view prefix : {"skip-", "disable-", "enable-"}) {
        if (!key.starts_with(prefix) || !isSwitch(std::string_view(key).substr(prefix.size()))) continue;
        if (value) fail("Option '" + key + "' takes no value", option);
        value = prefix == "enable-" ? "1" : "0";
        key.erase(0, prefix.size());
        break;
    }

    // no-backup counts only in the program's own group. From the command line it ends as an
    // unknown option, and from a shared file it is ignored.
    if (key == "no-backup" && option.source == OptionSource::ProgramGroup) {
        noBackup_ = switchValue(key, value, option);  // a program's own setting, not the connection's
    } else if (key == "host") {
        params_.host = requiredValue(key, value, option);
    } else if (key == "port") {
        params_.port = portValue(requiredValue(key, value, option), option);
        // As the mariadb client takes it: a port given on the command line is
        // meant to be used, so it means TCP even for localhost.
        if (option.source == OptionSource::CommandLine) params_.protocol = Protocol::Tcp;
    } else if (key == "user") {
        params_.user = requiredValue(key, value, option);
        // An empty user clears userOrigin_, so finish replaces it with loginName.
        userOrigin_ = params_.user.empty() ? std::string() : option.origin;
    } else if (key == "password") {
        // A bare -p clears the password and sets the prompt; a later password with a value turns
        // the prompt off again.
        askPassword_ = !value;  // a bare password (-p) is asked for
        params_.password = value.value_or("");
        passwordOrigin_ = askPassword_ ? option.origin + ", typed at the prompt" : option.origin;
    } else if (key == "socket") {
        params_.socketPath = requiredValue(key, value, option);
        // A socket on the command line forces the socket protocol as a port there forces TCP, so
        // the last of them wins, and a later protocol option overrides both.
        if (option.source == OptionSource::CommandLine) params_.protocol = Protocol::Socket;
    } else if (key == "protocol") {
        params_.protocol = protocolValue(requiredValue(key, value, option), option);
    } else if (key == "default-character-set") {
        // These programs' text is Windows-1251: without a character set of their
        // own settings, tariffupdate chooses one for its text.
        const std::string& name = requiredValue(key, value, option);
        // The value is required even when it is passed over.
        if (!passedOver(option)) params_.characterSet = name;
    } else if (key == "get-server-public-key") {
        params_.getServerPublicKey = switchValue(key, value, option);
    } else if (key == "lock-wait-timeout") {
        params_.lockWaitTotal = secondsValue(key, requiredValue(key, value, option), option);
    } else if (key == "max-allowed-packet") {
        params_.maxAllowedPacket = packetSizeValue(key, requiredValue(key, value, option), option);
    } else if (key == "server-public-key-path") {
        params_.serverPublicKeyPath = requiredValue(key, value, option);
    } else {
        applyTlsOrOther(key, value, option, loose);
    }
}

void ConnectOptions::applyTlsOrOther(const std::string& key, const std::optional<std::string>& value,
                                     const SettingsOption& option, bool loose) {
    TlsParams& tls = params_.tls;
    if (key == "ssl") {
        // ssl=1 keeps an earlier verify-ca or verify-identity instead of lowering it to required,
        // while ssl=0 disables TLS whatever came before.
        if (!switchValue(key, value, option)) {
            explicitMode_ = SslMode::Disabled;
        } else if (!explicitMode_ || !verifies(*explicitMode_)) {
            explicitMode_ = SslMode::Required;
        }
    } else if (key == "ssl-mode") {
        explicitMode_ = sslModeValue(requiredValue(key, value, option), option);
    } else if (key == "ssl-verify-server-cert") {
        // Kept apart from explicitMode_ so finish applies it to the final mode whatever the order
        // of the options.
        verifyServerCert_ = switchValue(key, value, option);
    } else if (key == "ssl-ca") {
        tls.ca = requiredValue(key, value, option);
    } else if (key == "ssl-capath") {
        tls.caPath = requiredValue(key, value, option);
    } else if (key == "ssl-cert") {
        tls.cert = requiredValue(key, value, option);
    } else if (key == "ssl-key") {
        tls.key = requiredValue(key, value, option);
    } else if (key == "ssl-cipher") {
        tls.cipher = requiredValue(key, value, option);
    } else if (key == "tls-version") {
        tls.tlsVersion = requiredValue(key, value, option);
    } else if (looksLikeTls(key)) {
        fail("TLS option '" + key + "' is not supported by this program; remove it", option);
    } else if (!loose && (option.source == OptionSource::ProgramGroup ||
                          option.source == OptionSource::CommandLine)) {
        fail("Unknown option '" + key + "'", option);
    }
}

ConnectParams ConnectOptions::finish(const std::function<std::string()>& askPassword) const {
    ConnectParams params = params_;
    const TlsParams& tls = params.tls;
    // An explicit ssl or ssl-mode decides first, then a named CA gives VerifyCa, then any other
    // TLS setting gives Required, else Preferred. Example: ssl-ca alone gives VerifyCa, but ssl-ca
    // with ssl-mode=REQUIRED gives Required.
    SslMode mode = SslMode::Preferred;
    if (explicitMode_) {
        mode = *explicitMode_;
    } else if (!tls.ca.empty() || !tls.caPath.empty()) {
        mode = SslMode::VerifyCa;  // a named authority is there to check the server by
    } else if (!tls.cert.empty() || !tls.key.empty() || !tls.cipher.empty() || !tls.tlsVersion.empty()) {
        mode = SslMode::Required;
    }
    // Verifying cannot apply to a disabled connection, so that throws; any other mode, Preferred
    // included, becomes VerifyIdentity.
    if (verifyServerCert_) {
        if (mode == SslMode::Disabled) {
            throw rtl::Exception(
                "ssl-verify-server-cert asks for a verified TLS connection, but TLS is turned off "
                "(ssl=0 or ssl-mode=DISABLED)");
        }
        mode = SslMode::VerifyIdentity;
    }
    params.tls.mode = mode;
    // The prompt runs only here, after every option, so a later password value suppresses it.
    if (askPassword_) params.password = askPassword();
    if (userOrigin_.empty()) params.user = loginName();  // no user, or an empty one, as the clients take it
    return params;
}

std::string loginName() {
    // An effective uid of 0 gives root before any lookup. Otherwise the terminal's login name is
    // tried, then the passwd entry of the effective uid, then USER, LOGNAME and LOGIN, and the
    // first of those variables that is set is returned even when empty.
    if (::geteuid() == 0) return "root";
    if (const char* name = ::getlogin(); name != nullptr && *name != '\0') return name;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    for (const char* variable : {"USER", "LOGNAME", "LOGIN"}) {
        if (const char* name = std::getenv(variable); name != nullptr) return name;
    }
    return "UNKNOWN_USER";
}

}  // namespace mysql
