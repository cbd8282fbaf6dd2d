/*
 * Implements a dataset-style query. Open or OpenWith moves a fetched result into columns_ and
 * rows_ and builds one field per column over the shared record_. showRow points record_.current at
 * the row at position_, preferring its pending version. Edit copies that row into record_.edited,
 * and Post either writes it back at once or files it in pending_, which ApplyUpdates and
 * TakeWriteBacks empty in row order.
 */
#include "mysql/query.h"

#include "mysql/net/errors.h"
#include "mysql/row_write_back.h"
#include "mysql/sql_text.h"
#include "rtl/ascii_case.h"

namespace mysql {

TMyQuery::TMyQuery(TMyConnection& connection, std::vector<std::string> sqlLines, QueryOptions options)
    : connection_(connection), sql_(joinSqlLines(sqlLines)), params_(parameterNamesIn(sql_)), options_(options) {}

void TMyQuery::Open() {
    if (active_) return;
    OpenWith(connection_.Execute(BoundSQL()));
}

std::string TMyQuery::BoundSQL() {
    connection_.Open();
    return bindParameters(sql_, params_, connection_.NoBackslashEscapes());
}

void TMyQuery::OpenWith(QueryResult answer) {
    if (active_) return;
    columns_ = std::move(answer.columns);
    rows_ = std::move(answer.rows);
    fields_.clear();
    // Each field holds its column index and a reference to record_, which is why the query cannot
    // be copied.
    for (std::size_t i = 0; i < columns_.size(); ++i) fields_.emplace_back(columns_[i], i, record_);
    active_ = true;
    First();
}

void TMyQuery::Close() {
    // record_ is reset before the rows and pending map it points into are cleared.
    record_ = {};
    pending_.clear();
    fields_.clear();
    rows_.clear();
    columns_.clear();
    active_ = false;
    position_ = 0;
    eof_ = true;
}

void TMyQuery::checkActive() const {
    if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

const Row& TMyQuery::shownRow(std::size_t position) const {
    const auto pending = pending_.find(position);
    // A row with a cached change is shown as edited, not as fetched.
    return pending == pending_.end() ? rows_[position] : pending->second;
}

void TMyQuery::showRow() { record_.current = rows_.empty() ? nullptr : &shownRow(position_); }

void TMyQuery::First() {
    checkActive();
    if (Editing()) Post();
    position_ = 0;
    eof_ = rows_.empty();
    showRow();
}

void TMyQuery::Next() {
    checkActive();
    if (Editing()) Post();
    if (position_ + 1 < rows_.size()) {
        ++position_;
    } else {
        eof_ = true;  // stays on the last row, as a dataset does
    }
    showRow();
}

TField* TMyQuery::FindField(std::string_view name) {
    for (auto& field : fields_) {
        if (rtl::equalsIgnoringCase(field.FieldName(), name)) return &field;
    }
    return nullptr;
}

TField& TMyQuery::FieldByName(std::string_view name) {
    if (TField* field = FindField(name)) return *field;
    throw rtl::Exception("Field '" + std::string(name) + "' not found");
}

void TMyQuery::Edit() {
    checkActive();
    if (Editing()) return;
    if (rows_.empty()) throw EDatabaseError("Cannot modify an empty dataset");
    // Copies the shown row, so editing a row that already has a cached change starts from that
    // change.
    record_.edited = shownRow(position_);
}

void TMyQuery::Post() {
    checkActive();
    if (!Editing()) return;
    if (options_.cachedUpdates) {
        // A second post of the same row replaces its earlier pending version.
        pending_[position_] = std::move(*record_.edited);
    } else {
        writeRowBack(connection_, columns_, rows_[position_], *record_.edited);
        rows_[position_] = std::move(*record_.edited);
    }
    record_.edited.reset();
    // Re-points current, because after a cached post the row to show is the entry in pending_, not
    // rows_.
    showRow();
}

void TMyQuery::Cancel() {
    record_.edited.reset();
    if (active_) showRow();
}

// Each row leaves the pending list once handled, so after an error the rows still
// pending are exactly those not yet handled.
template <typename HandleRow>
void TMyQuery::drainPending(HandleRow&& handleRow) {
    checkActive();
    if (Editing()) Post();
    while (!pending_.empty()) {
        const auto first = pending_.begin();
        handleRow(rows_[first->first], first->second);
        // Runs after handleRow, so if handleRow throws, this row stays pending and rows_ keeps the
        // fetched version. Afterwards rows_ holds what was written, which later comparisons use as
        // their base.
        rows_[first->first] = std::move(first->second);
        pending_.erase(first);
    }
    // The erased pending entries may be what current pointed at, so it is re-pointed at rows_.
    showRow();
}

void TMyQuery::ApplyUpdates() {
    drainPending([this](const Row& fetched, const Row& edited) { writeRowBack(connection_, columns_, fetched, edited); });
}

std::vector<RowWriteBack> TMyQuery::TakeWriteBacks() {
    std::vector<RowWriteBack> writeBacks;
    drainPending([&](const Row& fetched, const Row& edited) {
        writeBacks.push_back(buildWriteBack(connection_, columns_, fetched, edited));
    });
    return writeBacks;
}

}  // namespace mysql
