#pragma once
// A column of an open query, seen through the record under its cursor.
#include <cstdint>
#include <optional>
#include <string>

#include "mysql/net/session.h"

namespace mysql {

// The record the fields of a query show: the row under the cursor, and in edit mode
// the copy being changed. Owned by the query; the fields only point to it.
struct RecordBuffer {
    const Row* current = nullptr;  // nullptr: no row (empty result)
    std::optional<Row> edited;     // set while in edit mode
};

class TField {
public:
    TField(const ColumnDefinition& definition, std::size_t index, RecordBuffer& record);

    const std::string& FieldName() const { return definition_->name; }
    const ColumnDefinition& Definition() const { return *definition_; }
    std::size_t Index() const { return index_; }

    bool IsNull() const;
    // Decimal and floating values as a number with a point and no trailing zeros
    // ("17.5", "0", "10"); every other value as the server sent it. NULL gives "".
    std::string AsString() const;
    // NULL gives 0; a value that is no integer throws rtl::Exception.
    std::int64_t AsInteger() const;
    const Cell& Value() const;

    // Only in edit mode (EDatabaseError otherwise). A value the column's type cannot
    // hold (a number or date column given other text) is refused with rtl::Exception.
    void SetAsString(std::string v);
    void SetAsInteger(std::int64_t v);
    void Clear();

private:
    Cell& editableCell();

    const ColumnDefinition* definition_;
    std::size_t index_;
    RecordBuffer* record_;
};

}  // namespace mysql
