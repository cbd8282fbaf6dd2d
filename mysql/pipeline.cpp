#include "mysql/pipeline.h"

#include <algorithm>

#include "mysql/net/wire/binary_row.h"
#include "mysql/param_scan.h"
#include "mysql/query.h"

namespace mysql {

StatementPipeline::~StatementPipeline() {
    connection_.DropUnsent();
    try {
        for (; !handlers_.empty(); handlers_.pop_front()) connection_.Receive();
    } catch (...) {
        // The stream is lost; the connection reports that to whoever uses it next.
        return;
    }
    for (const auto& [sql, statement] : prepared_) {
        if (statement) connection_.CloseStatement(*statement);
    }
}

PipelinedStatement StatementPipeline::PreparedForm(TMyQuery& query) const {
    std::string text = query.BoundSQL();  // opens the connection, whose mode the scan needs
    const std::string sql = query.SQL();
    std::string withPlaceholders;
    std::vector<Cell> params;
    std::size_t copied = 0;
    for (const ParamMark& mark : findParameterMarks(sql, connection_.NoBackslashEscapes())) {
        withPlaceholders.append(sql, copied, mark.offset - copied).push_back('?');
        copied = mark.offset + mark.length;
        params.push_back(query.ParamByName(mark.name).Value());
    }
    withPlaceholders.append(sql, copied);
    return PipelinedStatement(std::move(text), std::move(withPlaceholders), std::move(params));
}

void StatementPipeline::Add(PipelinedStatement statement, Handler onAnswer) {
    if (failure_) return;
    if (!statement.prepared.empty()) {
        if (auto prepared = preparedFor(statement.prepared, statement.params.size())) {
            connection_.SendExecute(std::move(prepared), std::move(statement.params));
            handlers_.push_back(std::move(onAnswer));
            return;
        }
    }
    connection_.Send(statement.text);
    handlers_.push_back(std::move(onAnswer));
}

std::shared_ptr<PreparedStatement> StatementPipeline::preparedFor(const std::string& sql, std::size_t paramCount) {
    for (const auto& [text, statement] : prepared_) {
        if (text == sql) return statement;
    }
    std::shared_ptr<PreparedStatement> statement;
    connection_.Open();
    // Without the metadata cache every answer would carry its definitions again.
    if (connection_.CachesMetadata()) {
        try {
            statement = connection_.Prepare(sql);
        } catch (const EMyError& error) {
            // The server's refusal: the text goes, and meets the same refusal in its turn.
            if (error.errorCode() >= 2000 && error.errorCode() < 3000) throw;  // the client's: the connection is lost
        }
    }
    const auto exact = [](const ColumnDefinition& column) { return net::hasExactTextForm(column); };
    if (statement && (statement->paramCount != paramCount ||
                      !std::all_of(statement->columns.begin(), statement->columns.end(), exact))) {
        connection_.CloseStatement(*statement);
        statement.reset();
    }
    prepared_.emplace_back(sql, statement);
    return statement;
}

void StatementPipeline::fail(std::exception_ptr failure) noexcept {
    if (failure_) return;  // only the first failure is raised
    failure_ = std::move(failure);
    // The statements dropped are the last ones added.
    const std::size_t dropped = std::min(connection_.DropUnsent(), handlers_.size());
    handlers_.erase(handlers_.end() - static_cast<std::ptrdiff_t>(dropped), handlers_.end());
}

void StatementPipeline::ReceiveNext() {
    if (!handlers_.empty()) {
        const Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        PipelinedAnswer answer;
        try {
            answer = connection_.Receive();
        } catch (...) {
            // Nothing more can be read; an earlier failure still comes first.
            handlers_.clear();
            fail(std::current_exception());
            std::rethrow_exception(failure_);
        }
        if (answer.error) {
            fail(std::make_exception_ptr(*answer.error));
        } else {
            try {
                handler(answer.result);
            } catch (...) {
                fail(std::current_exception());
            }
        }
    }
    if (failure_ && handlers_.empty()) std::rethrow_exception(failure_);
}

}  // namespace mysql
