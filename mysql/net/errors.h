#pragma once
// Errors of the MySQL client layer. A server error carries the server's number and
// text unchanged; errors found on the client side use the client error numbers of
// the MySQL C API, so that both read the same to an administrator.
#include <string>
#include <string_view>

#include "rtl/exception.h"

namespace mysql {

// A dataset-level failure, such as a write-back that matched other than one row.
class EDatabaseError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
    std::string_view className() const noexcept override { return "EDatabaseError"; }
};

// A statement has run and its answer shows it did not do what was meant (a
// write-back that matched other than one row): unlike a check made before anything
// was sent, what it changed stays changed. Shown as the dataset error it is.
class EStatementRanError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A signal asked the run to stop: raised at the next wait on the server or before
// the next statement, it unwinds the run like any failure.
class EInterrupted : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// An error reported by the server, or by the client while talking to it.
class EMyError : public EDatabaseError {
public:
    EMyError(int errorCode, std::string message)
        : EDatabaseError(std::move(message)), errorCode_(errorCode) {}
    int errorCode() const noexcept { return errorCode_; }
    std::string_view className() const noexcept override { return "EMyError"; }

private:
    int errorCode_;
};

// The server could not be reached at all (2002, 2003). The message stays the one
// the error box has always shown; where the client tried and what the system
// answered travel beside it, for the advice.
class EUnreachable : public EMyError {
public:
    EUnreachable(int errorCode, std::string message, std::string place, std::string reason)
        : EMyError(errorCode, std::move(message)), place_(std::move(place)), reason_(std::move(reason)) {}
    // "127.0.0.1 port 3306", "the socket '/run/mysqld/mysqld.sock'"
    const std::string& place() const noexcept { return place_; }
    // The system's word for the failure: "Connection refused", "Connection timed out".
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string place_;
    std::string reason_;
};

// Client error numbers (as in the MySQL C API's errmsg.h), every one the client
// raises; net/client_errors.cpp makes their texts.
namespace client_error {
inline constexpr int kSocketUnreachable = 2002;  // "Can't connect to local server through socket '%s' (%d)"
inline constexpr int kConnectFailed = 2003;      // "Can't connect to MySQL server on '%s' (%d)"
inline constexpr int kUnknownHost = 2005;       // "Unknown server host '%s' (%d)"
inline constexpr int kServerGone = 2006;         // "MySQL server has gone away"
inline constexpr int kVersionError = 2007;       // "Protocol mismatch; ..."
inline constexpr int kServerLost = 2013;         // "Lost connection to MySQL server during query"
inline constexpr int kCantReadCharset = 2019;    // "Can't initialize character set %s"
inline constexpr int kPacketTooLarge = 2020;     // "Got packet bigger than 'max_allowed_packet' bytes"
inline constexpr int kSslConnectionError = 2026;  // "SSL connection error: %s"
inline constexpr int kMalformedPacket = 2027;    // "Malformed packet"
inline constexpr int kUnsupportedType = 2036;    // "Using unsupported buffer type: %d"
inline constexpr int kAuthPluginFailed = 2059;   // "Authentication plugin '%s' cannot be loaded"
inline constexpr int kAuthPluginError = 2061;    // "Authentication plugin '%s' reported error: %s"
inline constexpr int kLocalInfileRejected = 2068;  // "LOAD DATA LOCAL INFILE file request rejected ..."
}  // namespace client_error

// The Windows socket error that the unreachable-server message has always shown.
inline constexpr int kConnectionRefusedCode = 10061;

}  // namespace mysql
