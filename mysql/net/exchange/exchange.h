#pragma once
// An exchange is one conversation with the server (logging in, a query, switching
// the database, quitting) written as a state machine over packet payloads: it is
// handed each packet read and says what it needs next. It never touches a socket,
// so it can be driven by exact bytes in tests and by a fuzzer. runExchange() is the
// one loop that moves its packets through a PacketChannel and a Transport.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mysql/net/errors.h"
#include "mysql/net/wire/values.h"

namespace mysql::net {

class PacketChannel;
struct ErrPacket;
struct OkPacket;

// StartTls: the transport is to run the TLS handshake now; the exchange goes on
// over TLS with onTlsStarted().
enum class Next { Read, Write, StartTls, Done };

class Exchange {
public:
    virtual ~Exchange() = default;

    // The first step: Write for commands, Read for logging in.
    virtual Next start() = 0;
    // One complete packet payload from the server. Throws EMyError when the packet
    // cannot be understood: the stream is then lost and the connection unusable.
    virtual Next onPacket(std::string_view payload) = 0;
    // The payload asked for by Write has been sent.
    virtual Next onWritten() { return Next::Read; }
    // The transport now speaks TLS (after StartTls).
    virtual Next onTlsStarted() { return Next::Done; }

    std::string takeOutgoing() noexcept { return std::move(outgoing_); }
    // The error the exchange ended with, the packet stream still in step (a
    // server's ERR packet, or a request the client refused).
    const std::optional<EMyError>& error() const noexcept { return error_; }
    // Status flags of the last OK or EOF seen.
    std::optional<std::uint16_t> serverStatus() const noexcept { return serverStatus_; }

protected:
    Next send(std::string payload);
    Next finishWith(EMyError error);
    Next finishWith(const ErrPacket& err);
    // Ends a command on its OK (decoded into ok) or ERR; anything else is malformed.
    Next finishWithOkOrErr(std::string_view payload, OkPacket& ok);
    void noteStatus(std::uint16_t flags) noexcept { serverStatus_ = flags; }

private:
    std::string outgoing_;
    std::optional<EMyError> error_;
    std::optional<std::uint16_t> serverStatus_;
};

// A command whose answer is a statement's result (an OK or a result set), as a
// pipeline hands it on.
class ResultExchange : public Exchange {
public:
    virtual QueryResult& result() noexcept = 0;

protected:
    // Rows end with an EOF (its status and warnings noted), or with an ERR (a
    // statement killed while sending), which ends the exchange with that error; the
    // exchange's next step then, none for a row.
    std::optional<Next> endOfRows(std::string_view payload);
};

// Moves bytes to and from the server. read() returns at least one byte or throws
// EMyError (lost connection, timeout).
class Transport {
public:
    virtual ~Transport() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual std::string read() = 0;
    // Runs the TLS handshake over the connection; throws EMyError 2026 when TLS
    // cannot be had (a transport without TLS refuses).
    virtual void startTls();
};

// Runs an exchange to its end, starting a new packet sequence. Throws EMyError
// when the stream is lost (the transport failed, a packet was malformed); the
// exchange's own error() leaves the stream in step and is for the caller to raise.
void runExchange(Exchange& exchange, PacketChannel& channel, Transport& transport);

}  // namespace mysql::net
