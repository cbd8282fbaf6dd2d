/*
 * Runs the three prepared-statement commands as state machines fed one packet at a time.
 * PrepareExchange counts off the parameter and column definitions that its OK announces.
 * ExecuteExchange reads an OK, an ERR or a binary result set. CloseStatementExchange sends and
 * expects nothing. ExecuteExchange shares its PreparedStatement with later executions: it reads
 * the stored column definitions when the server leaves them out, and stores the definitions the
 * server does send.
 */
#include "mysql/net/exchange/prepared.h"

#include <algorithm>

#include "mysql/net/client_errors.h"
#include "mysql/net/wire/binary_row.h"
#include "mysql/net/wire/prepared.h"
#include "mysql/net/wire/responses.h"
#include "mysql/net/wire/resultset.h"

namespace mysql::net {

namespace {
// Used where the EOF's status flags are not kept, as after the parameter definitions.
void expectEof(std::string_view payload, const char* what) {
    if (!decodeEof(payload)) throw malformedPacket(what);
}
}  // namespace

Next PrepareExchange::start() { return send(encodePrepare(sql_)); }

Next PrepareExchange::onPacket(std::string_view payload) {
    switch (state_) {
        case State::FirstAnswer: {
            if (isErr(payload)) {
                // An ERR that does not decode loses the stream instead of standing as the server's
                // error.
                if (const auto err = decodeErr(payload)) return finishWith(*err);
                throw malformedPacket();
            }
            const auto ok = decodePrepareOk(payload);
            if (!ok) throw malformedPacket("prepared statement");
            statement_.id = ok->statementId;
            statement_.paramCount = ok->paramCount;
            columnCount_ = ok->columnCount;
            statement_.columns.reserve(columnCount_);
            // With no parameters the server sends neither their definitions nor their EOF. A
            // statement with 2 parameters and 3 columns is answered by 8 packets: the OK, 2
            // definitions, an EOF, 3 definitions and an EOF.
            if (ok->paramCount == 0) return afterParams();
            state_ = State::Params;
            return Next::Read;
        }
        case State::Params:
            // What the server says of the parameters' types is not used: every one goes as a string.
            if (!decodeColumnDefinition(payload)) throw malformedPacket("parameter definition");
            if (++paramsRead_ == statement_.paramCount) state_ = State::ParamsEnd;
            return Next::Read;
        case State::ParamsEnd:
            expectEof(payload, "expected the end of the parameter definitions");
            return afterParams();
        case State::Columns: {
            auto column = decodeColumnDefinition(payload);
            if (!column) throw malformedPacket("column definition");
            statement_.columns.push_back(std::move(*column));
            if (statement_.columns.size() == columnCount_) state_ = State::ColumnsEnd;
            return Next::Read;
        }
        case State::ColumnsEnd:
            break;
    }
    // Reached only from ColumnsEnd. Unlike the parameter list's EOF, this EOF's status flags are
    // kept.
    const auto eof = decodeEof(payload);
    if (!eof) throw malformedPacket("expected the end of the column definitions");
    noteStatus(eof->statusFlags);
    return Next::Done;
}

Next PrepareExchange::afterParams() {
    // With no columns, neither column definitions nor a closing EOF follow, so the exchange ends
    // here.
    if (columnCount_ == 0) return Next::Done;
    state_ = State::Columns;
    return Next::Read;
}

ExecuteExchange::ExecuteExchange(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params,
                                 bool cacheMetadata)
    : statement_(std::move(statement)), params_(std::move(params)), cacheMetadata_(cacheMetadata) {}

Next ExecuteExchange::start() { return send(encodeExecute(statement_->id, params_)); }

Next ExecuteExchange::onPacket(std::string_view payload) {
    switch (state_) {
        case State::FirstAnswer:
            return onFirstAnswer(payload);
        case State::Columns: {
            auto column = decodeColumnDefinition(payload);
            if (!column) throw malformedPacket("column definition");
            result_.columns.push_back(std::move(*column));
            if (result_.columns.size() == columnCount_) state_ = State::ColumnsEnd;
            return Next::Read;
        }
        case State::ColumnsEnd:
            return onColumnsEnd(payload);
        case State::Rows:
            break;
    }
    return onRow(payload);
}

Next ExecuteExchange::onFirstAnswer(std::string_view payload) {
    if (payload.empty()) throw malformedPacket();
    const auto first = static_cast<std::uint8_t>(payload[0]);
    // 0x00 starts an OK and 0xFF an ERR, and finishWithOkOrErr handles both. Any other first byte
    // begins a result set with its column count.
    if (first == 0x00 || first == 0xFF) {
        OkPacket ok;
        const Next next = finishWithOkOrErr(payload, ok);
        result_.affectedRows = ok.affectedRows;
        result_.lastInsertId = ok.lastInsertId;
        result_.warnings = ok.warnings;
        result_.info = std::move(ok.info);
        return next;
    }
    const auto count = decodeResultColumnCount(payload, cacheMetadata_);
    if (!count) throw malformedPacket("column count");
    columnCount_ = static_cast<std::size_t>(count->count);
    result_.hasResultSet = true;
    if (count->metadataFollows) {
        result_.columns.reserve(columnCount_);
        state_ = State::Columns;
        return Next::Read;
    }
    // The definitions the server last sent for the statement, which it keeps track
    // of; their EOF still comes.
    if (statement_->columns.size() != columnCount_)
        throw malformedPacket("column definitions left out that were never sent");
    result_.columns = statement_->columns;
    state_ = State::ColumnsEnd;
    return Next::Read;
}

Next ExecuteExchange::onColumnsEnd(std::string_view payload) {
    const auto eof = decodeEof(payload);
    if (!eof) throw malformedPacket("expected the end of the column definitions");
    noteStatus(eof->statusFlags);
    // Written back into the shared statement, so that the next execution whose answer leaves the
    // definitions out finds these.
    statement_->columns = result_.columns;
    // This is decided once for every row: a single column without an exact text form turns the
    // whole result into an error.
    textFormKnown_ = std::all_of(result_.columns.begin(), result_.columns.end(), hasExactTextForm);
    state_ = State::Rows;
    return Next::Read;
}

Next ExecuteExchange::onRow(std::string_view payload) {
    if (const auto end = endOfRows(payload)) {
        // Rows read to their end, one of whose columns has no exact text form: refused
        // now, the connection in step. A server's ERR stands as it came.
        if (!error() && !textFormKnown_) return finishWith(unsupportedColumnType());
        return *end;
    }
    if (!textFormKnown_) return Next::Read;  // read to the end, to stay in step
    // Each row is decoded against the columns this answer ends up with, whether they were sent or
    // stored.
    auto row = decodeBinaryRow(payload, result_.columns);
    if (!row) throw malformedPacket("row");
    result_.rows.push_back(std::move(*row));
    return Next::Read;
}

Next CloseStatementExchange::start() { return send(encodeClose(statementId_)); }

// Any packet at all is unexpected here, because onWritten ends the exchange as soon as the close
// has gone out.
Next CloseStatementExchange::onPacket(std::string_view) {
    throw malformedPacket("no answer expected to closing a statement");
}

}  // namespace mysql::net
