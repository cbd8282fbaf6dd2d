/*
 * Builds each error the client raises, pairing a client_error number with its message text. The
 * functions return the error rather than throwing it, so callers write "throw
 * malformedPacket(...)". Most produce a plain EMyError. The two connection failures produce
 * EUnreachable, which also carries the place tried and the system's text for the errno. outOfOrder
 * is built on malformedPacket, so a sequence mismatch reports 2027.
 */
#include "mysql/net/client_errors.h"

#include <cstring>

namespace mysql::net {

namespace {

// The system's text for an errno: "Connection refused", "No route to host".
std::string systemReason(int systemError) {
    char buffer[256] = {};
    // The GNU form of strerror_r returns a pointer, either into buffer or to a static string;
    // either way the text is copied into the returned string.
    return ::strerror_r(systemError, buffer, sizeof buffer);
}

}  // namespace

// The message always shows kConnectionRefusedCode, whatever systemError is; the real errno reaches
// only reason(). For example, host "db", port 3306 and a refused connect give "Can't connect to
// MySQL server on 'db' (10061)", with place "db port 3306" and the system's text as reason.
EUnreachable connectFailed(std::string_view host, std::uint16_t port, int systemError) {
    return EUnreachable(
        client_error::kConnectFailed,
        "Can't connect to MySQL server on '" + std::string(host) + "' (" + std::to_string(kConnectionRefusedCode) + ")",
        std::string(host) + " port " + std::to_string(port), systemReason(systemError));
}

// code is printed as given; no system text is looked up for it.
EMyError unknownHost(std::string_view host, int code) {
    return EMyError(client_error::kUnknownHost,
                    "Unknown server host '" + std::string(host) + "' (" + std::to_string(code) + ")");
}

// Unlike connectFailed, the errno itself goes into the message, and its text goes into reason().
EUnreachable socketUnreachable(std::string_view path, int systemError) {
    return EUnreachable(client_error::kSocketUnreachable,
                        "Can't connect to local server through socket '" + std::string(path) + "' (" +
                            std::to_string(systemError) + ")",
                        "the socket '" + std::string(path) + "'", systemReason(systemError));
}

EMyError packetTooLarge() {
    return EMyError(client_error::kPacketTooLarge, "Got packet bigger than 'max_allowed_packet' bytes");
}

EMyError sslConnectionError(std::string_view reason) {
    return EMyError(client_error::kSslConnectionError, "SSL connection error: " + std::string(reason));
}

// With the header's default argument the text reads "Lost connection to MySQL server during
// query".
EMyError serverLost(std::string_view during) {
    return EMyError(client_error::kServerLost, "Lost connection to MySQL server " + std::string(during));
}

EMyError serverGone() { return EMyError(client_error::kServerGone, "MySQL server has gone away"); }

EMyError malformedPacket(std::string_view detail) {
    std::string text = "Malformed packet";
    // An empty detail leaves the plain "Malformed packet"; a detail of "row" gives "Malformed
    // packet (row)".
    if (!detail.empty()) text += " (" + std::string(detail) + ")";
    return EMyError(client_error::kMalformedPacket, std::move(text));
}

// The uint8_t arguments promote to int in to_string and print as numbers: got 3 and expected 1
// give "...sequence id 3 where 1 was expected".
EMyError outOfOrder(std::uint8_t got, std::uint8_t expected) {
    return malformedPacket("packets out of order: sequence id " + std::to_string(got) + " where " +
                           std::to_string(expected) + " was expected");
}

EMyError pluginCannotBeLoaded(std::string_view plugin) {
    return EMyError(client_error::kAuthPluginFailed,
                    "Authentication plugin '" + std::string(plugin) + "' cannot be loaded");
}

EMyError pluginReportedError(std::string_view plugin, std::string_view text) {
    return EMyError(client_error::kAuthPluginError,
                    "Authentication plugin '" + std::string(plugin) + "' reported error: " + std::string(text));
}

EMyError unknownCharacterSet(std::string_view name) {
    return EMyError(client_error::kCantReadCharset,
                    "Can't initialize character set " + std::string(name) + " (unknown character set name)");
}

EMyError unsupportedColumnType() {
    return EMyError(client_error::kUnsupportedType,
                    "Using unsupported buffer type: a floating-point column of a prepared statement");
}

EMyError localInfileRefused() {
    return EMyError(client_error::kLocalInfileRejected,
                    "LOAD DATA LOCAL INFILE file request rejected due to restrictions on access.");
}

EMyError protocolMismatch(std::string_view detail) {
    return EMyError(client_error::kVersionError, "Protocol mismatch; " + std::string(detail));
}

}  // namespace mysql::net
