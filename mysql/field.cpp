/*
 * Reads and writes one column of a record buffer. Reads prefer the edited copy over the current
 * row. Writes need an edited copy and refuse a number or date value that is not in canonical form.
 * A value is an optional string, and an absent one is NULL.
 */
#include "mysql/field.h"

#include <charconv>

#include "mysql/field_value.h"
#include "mysql/net/errors.h"

namespace mysql {

namespace {

// The empty cell returned by reference when the buffer has no row, so Value never returns a
// dangling reference.
const Cell kNoValue;

// The error texts the dataset layer has always shown for a value of the wrong type.
std::string invalidValueMessage(ValueKind kind, const std::string& value) {
    switch (kind) {
    case ValueKind::Integer: return "'" + value + "' is not a valid integer value";
    case ValueKind::Decimal: case ValueKind::Float: return "'" + value + "' is not a valid floating point value";
    case ValueKind::Date: return "'" + value + "' is not a valid date";
    case ValueKind::DateTime: return "'" + value + "' is not a valid date and time";
    case ValueKind::Bits: return "'" + value + "' is not a valid bit value";
    case ValueKind::Text: break;
    }
    return "'" + value + "' is not a valid value";
}

}  // namespace

TField::TField(const ColumnDefinition& definition, std::size_t index, RecordBuffer& record)
    : definition_(&definition), index_(index), record_(&record) {}

const Cell& TField::Value() const {
    // The edited copy wins, so a field reads back what was just set.
    if (record_->edited) return (*record_->edited)[index_];
    return record_->current ? (*record_->current)[index_] : kNoValue;
}

bool TField::IsNull() const { return !Value().has_value(); }

std::string TField::AsString() const {
    const Cell& value = Value();
    return value ? displayValue(*definition_, *value) : std::string();
}

std::int64_t TField::AsInteger() const {
    const Cell& value = Value();
    // NULL reads as 0. Example: "42" gives 42, while "4.2" or "42 " throws, because from_chars
    // must consume the whole text.
    if (!value) return 0;
    std::int64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [ptr, ec] = std::from_chars(value->data(), end, number);
    if (ec != std::errc() || ptr != end) {
        throw rtl::Exception(invalidValueMessage(ValueKind::Integer, *value));
    }
    return number;
}

Cell& TField::editableCell() {
    // Writing is refused unless the buffer holds an edited copy.
    if (!record_->edited) throw EDatabaseError("Dataset not in edit or insert mode");
    return (*record_->edited)[index_];
}

void TField::SetAsString(std::string v) {
    Cell& cell = editableCell();
    const ValueKind kind = valueKindOf(definition_->type);
    // Number and date values go into the SQL text by their canonical form, so text
    // that is no such value is refused here rather than sent.
    if (kind != ValueKind::Text && !canonicalValue(kind, v)) {
        throw rtl::Exception(invalidValueMessage(kind, v));
    }
    cell = std::move(v);
}

// Goes through SetAsString, so the same edit-mode rule and value check apply.
void TField::SetAsInteger(std::int64_t v) { SetAsString(std::to_string(v)); }

// Sets the cell to NULL.
void TField::Clear() { editableCell().reset(); }

}  // namespace mysql
