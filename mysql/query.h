#pragma once
// The query component: a SELECT text whose whole result is fetched when it opens.
// Fetched rows can be edited and written back to their table one UPDATE at a time,
// at once or, with cached updates, when ApplyUpdates is called.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/connection.h"
#include "mysql/field.h"
#include "mysql/params.h"
#include "mysql/row_write_back.h"

namespace mysql {

struct QueryOptions {
    bool cachedUpdates = false;
};

class TMyQuery {
public:
    TMyQuery(TMyConnection& connection, std::vector<std::string> sqlLines, QueryOptions options = {});
    TMyQuery(const TMyQuery&) = delete;  // the fields point into the query
    TMyQuery& operator=(const TMyQuery&) = delete;

    TParams& Params() { return params_; }
    TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
    std::string SQL() const { return sql_; }

    void Open();   // does nothing when open; sends the text with the current parameters
    // The text Open would send with the current parameters (opens the connection:
    // how values are quoted depends on the server's escape mode).
    std::string BoundSQL();
    // Opens on an answer to BoundSQL() already read, as for a query sent ahead of its
    // answer; does nothing when open.
    void OpenWith(QueryResult answer);
    void Close();  // drops the rows, sends nothing; pending edits are discarded
    bool Active() const { return active_; }

    std::size_t RecordCount() const { return rows_.size(); }
    bool Eof() const { return eof_; }  // past the end; true right after opening an empty result
    void First();
    void Next();  // posts a row still in edit mode

    TField& FieldByName(std::string_view name);  // throws rtl::Exception "Field '<name>' not found"
    TField* FindField(std::string_view name);
    const std::vector<ColumnDefinition>& Columns() const { return columns_; }

    void Edit();
    // Leaves edit mode. Without cached updates the row is written back at once (an
    // error leaves the query in edit mode); with them the change stays pending.
    void Post();
    void Cancel();                 // leaves edit mode, dropping the changes
    bool Editing() const { return record_.edited.has_value(); }
    void ApplyUpdates();           // writes back every pending row, in row order
    // The write-backs of the pending rows, in row order, built but not sent (a row
    // without a change has an empty one); the rows leave the pending list as
    // ApplyUpdates leaves them. The caller sends each and checks its answer
    // (checkWrittenBack).
    std::vector<RowWriteBack> TakeWriteBacks();
    std::size_t PendingUpdates() const { return pending_.size(); }

private:
    void checkActive() const;
    void showRow();
    const Row& shownRow(std::size_t position) const;
    // Hands each pending row (as fetched, as edited) to handleRow, in row order.
    template <typename HandleRow>
    void drainPending(HandleRow&& handleRow);

    TMyConnection& connection_;
    std::string sql_;
    TParams params_;
    QueryOptions options_;
    bool active_ = false;
    std::vector<ColumnDefinition> columns_;
    std::vector<Row> rows_;                // as fetched, or as last written back
    std::map<std::size_t, Row> pending_;   // cached updates not yet written back
    std::vector<TField> fields_;
    RecordBuffer record_;
    std::size_t position_ = 0;
    bool eof_ = true;
};

}  // namespace mysql
