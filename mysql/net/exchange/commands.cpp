/*
 * Drives the three session commands as Exchange state machines. QueryExchange sends COM_QUERY, and
 * onPacket dispatches on state_. The first answer is an OK or ERR, a local-infile request, or a
 * column count. Column definitions follow until columnCount_ is reached, then the EOF closing
 * them, then rows until endOfRows sees an EOF or an ERR. Everything collects in result_.
 * InitDbExchange ends on its single OK or ERR, and QuitExchange sends and expects nothing back.
 */
#include "mysql/net/exchange/commands.h"

#include "mysql/net/client_errors.h"
#include "mysql/net/wire/bytes.h"
#include "mysql/net/wire/constants.h"
#include "mysql/net/wire/prepared.h"
#include "mysql/net/wire/responses.h"
#include "mysql/net/wire/resultset.h"

namespace mysql::net {

namespace {
// The command byte is followed by the argument's bytes with no length or terminator; runExchange's
// channel.frame adds the packet header.
std::string commandPacket(std::uint8_t command, std::string_view argument) {
    return ByteWriter().u8(command).raw(argument).take();
}
}  // namespace

QueryExchange::QueryExchange(std::string_view sql, bool cacheMetadata) : sql_(sql), cacheMetadata_(cacheMetadata) {}

Next QueryExchange::start() { return send(commandPacket(command::kQuery, sql_)); }

Next QueryExchange::onPacket(std::string_view payload) {
    switch (state_) {
    case State::FirstAnswer: return onFirstAnswer(payload);
    case State::Columns: return onColumn(payload);
    case State::ColumnsEnd: return onColumnsEnd(payload);
    case State::Rows: return onRow(payload);
    case State::InfileRefused: break;
    }
    // The server's answer to the empty file does not matter: the refusal is the error.
    OkPacket ignored;
    // An ERR here sets error_, but the finishWith below replaces it, since error_ is emplaced
    // again, so the refusal is always what the caller sees.
    finishWithOkOrErr(payload, ignored);
    return finishWith(localInfileRefused());
}

Next QueryExchange::onFirstAnswer(std::string_view payload) {
    if (payload.empty()) throw malformedPacket();
    const auto first = static_cast<std::uint8_t>(payload[0]);
    if (first == header::kOk || first == header::kErr) {
        OkPacket ok;
        const Next next = finishWithOkOrErr(payload, ok);
        // On ERR the OkPacket is left untouched, so these fields take its default values and the
        // failure travels in error().
        result_.affectedRows = ok.affectedRows;
        result_.lastInsertId = ok.lastInsertId;
        result_.warnings = ok.warnings;
        result_.info = std::move(ok.info);
        return next;
    }
    if (first == header::kLocalInfile) {
        state_ = State::InfileRefused;
        // An empty payload marks the end of the file. The default onWritten then returns Read, and
        // the answer arrives in state InfileRefused.
        return send({});  // an empty file
    }
    const auto count = decodeResultColumnCount(payload, cacheMetadata_);
    // This exchange keeps no column definitions between queries, so a count that says no
    // definitions follow is rejected.
    if (!count || !count->metadataFollows) throw malformedPacket("column count");
    columnCount_ = static_cast<std::size_t>(count->count);
    result_.hasResultSet = true;
    result_.columns.reserve(columnCount_);
    state_ = State::Columns;
    return Next::Read;
}

Next QueryExchange::onColumn(std::string_view payload) {
    auto column = decodeColumnDefinition(payload);
    if (!column) throw malformedPacket("column definition");
    result_.columns.push_back(std::move(*column));
    // The definition that reaches columnCount_ switches state; with 3 columns, the third one does.
    if (result_.columns.size() == columnCount_) state_ = State::ColumnsEnd;
    return Next::Read;
}

Next QueryExchange::onColumnsEnd(std::string_view payload) {
    const auto eof = decodeEof(payload);
    if (!eof) throw malformedPacket("expected the end of the column definitions");
    noteStatus(eof->statusFlags);
    state_ = State::Rows;
    return Next::Read;
}

Next QueryExchange::onRow(std::string_view payload) {
    // endOfRows returns Done for an EOF or an ERR. Otherwise it returns nullopt and the packet is
    // decoded as a row of columnCount_ values.
    if (const auto end = endOfRows(payload)) return *end;
    auto row = decodeTextRow(payload, columnCount_);
    if (!row) throw malformedPacket("row");
    result_.rows.push_back(std::move(*row));
    return Next::Read;
}

Next InitDbExchange::start() { return send(commandPacket(command::kInitDb, database_)); }

Next InitDbExchange::onPacket(std::string_view payload) {
    OkPacket ok;
    // The decoded OK is discarded; only its status flags are kept, through finishWithOkOrErr.
    return finishWithOkOrErr(payload, ok);
}

Next QuitExchange::start() { return send(commandPacket(command::kQuit, {})); }

// onWritten returns Done, so runExchange never reads for quit; reaching this is a protocol error.
Next QuitExchange::onPacket(std::string_view) { throw malformedPacket("no answer expected to quit"); }

}  // namespace mysql::net
