#include "mysql/net/exchange/exchange.h"

#include "mysql/net/client_errors.h"
#include "mysql/net/wire/framing.h"
#include "mysql/net/wire/responses.h"

namespace mysql::net {

Next Exchange::send(std::string payload) {
    outgoing_ = std::move(payload);
    return Next::Write;
}

Next Exchange::finishWith(EMyError error) {
    error_.emplace(std::move(error));
    return Next::Done;
}

// The server's number and text are passed on unchanged.
Next Exchange::finishWith(const ErrPacket& err) { return finishWith(EMyError(err.errorCode, err.message)); }

Next Exchange::finishWithOkOrErr(std::string_view payload, OkPacket& ok) {
    if (isErr(payload)) {
        if (const auto err = decodeErr(payload)) return finishWith(*err);
    } else if (const auto decoded = decodeOk(payload)) {
        ok = *decoded;
        noteStatus(ok.statusFlags);
        return Next::Done;
    }
    throw malformedPacket();
}

std::optional<Next> ResultExchange::endOfRows(std::string_view payload) {
    if (isEof(payload)) {
        const auto eof = decodeEof(payload);
        if (!eof) throw malformedPacket();
        noteStatus(eof->statusFlags);
        result().warnings = eof->warnings;
        return Next::Done;
    }
    if (isErr(payload)) {
        if (const auto err = decodeErr(payload)) return finishWith(*err);
        throw malformedPacket();
    }
    return std::nullopt;
}

void Transport::startTls() { throw sslConnectionError("TLS is not available on this connection"); }

namespace {
std::string readPacket(PacketChannel& channel, Transport& transport) {
    while (true) {
        if (auto packet = channel.nextPacket()) return std::move(*packet);
        channel.feed(transport.read());
    }
}
}  // namespace

void runExchange(Exchange& exchange, PacketChannel& channel, Transport& transport) {
    channel.resetSequence();
    Next next = exchange.start();
    while (next != Next::Done) {
        if (next == Next::Write) {
            transport.write(channel.frame(exchange.takeOutgoing()));
            next = exchange.onWritten();
        } else if (next == Next::StartTls) {
            // Bytes that came before the handshake would be taken as if they had come
            // over TLS: a man in the middle could slip in an answer that way.
            if (channel.buffered() != 0) throw malformedPacket("data before the TLS handshake");
            transport.startTls();
            next = exchange.onTlsStarted();
        } else {
            next = exchange.onPacket(readPacket(channel, transport));
        }
    }
    // Bytes past the answer mean client and server no longer agree on the stream.
    if (channel.buffered() != 0) throw malformedPacket("data after the end of the answer");
}

}  // namespace mysql::net
