// The reads before the alteration. Changing a column's character set converts every
// stored value, and a lenient server turns what the new character set lacks into "?"
// without a word; making it varchar(30) cuts longer values short the same way. A
// strict server refuses such a statement, but only after the earlier ones have run.
// Either way the values are the customer's: the alteration stops before it starts.
#include <string>

#include "alter/Glavna.h"
#include "alter/GlavnaDefinition.h"
#include "mysql/literal.h"
#include "mysql/query.h"
#include "rtl/exception.h"

namespace alter {
namespace {

struct ColumnState {
    bool found = false;
    std::string characterSet;  // empty for a column without one (numbers, binary)
    std::string tableCharacterSet;
};

struct StoredValues {
    long lost = 0;               // would not convert without loss
    long lostWithHighBytes = 0;  // of those, holding bytes C0-FF (letters in Windows-1251)
    long tooLong = 0;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

ColumnState stateOf(mysql::TMyConnection& connection, const ColumnChange& change) {
    mysql::TMyQuery query(connection,
                          {"SELECT c.character_set_name AS charset, k.character_set_name AS table_charset",
                           "FROM information_schema.columns c",
                           "JOIN information_schema.tables t ON t.table_schema=c.table_schema AND t.table_name=c.table_name",
                           "LEFT JOIN information_schema.collations k ON k.collation_name=t.table_collation",
                           "WHERE c.table_schema='gbaza' AND c.table_name=" + quoted(change.table) +
                               " AND c.column_name=" + quoted(change.column)});
    query.Open();
    ColumnState state;
    if (query.RecordCount() == 0) return state;
    state.found = true;
    state.characterSet = query.FieldByName("charset").AsString();
    state.tableCharacterSet = query.FieldByName("table_charset").AsString();
    return state;
}

StoredValues valuesIn(mysql::TMyConnection& connection, const ColumnChange& change, const std::string& from,
                      const std::string& to) {
    const std::string column = mysql::quoteIdentifier(change.column);
    const std::string lost = "CAST(CONVERT(CONVERT(" + column + " USING " + to + ") USING " + from +
                             ") AS BINARY) <> CAST(" + column + " AS BINARY)";
    mysql::TMyQuery query(connection,
                          {"SELECT IFNULL(SUM(" + lost + "), 0) AS lost,",
                           "  IFNULL(SUM(" + lost + " AND HEX(" + column + ") REGEXP '^(..)*[C-F]'), 0) AS high,",
                           "  IFNULL(SUM(CHAR_LENGTH(" + column + ") > " + std::to_string(kAlteredLength) +
                               "), 0) AS too_long",
                           "FROM `gbaza`." + mysql::quoteIdentifier(change.table)});
    query.Open();
    return {query.FieldByName("lost").AsInteger(), query.FieldByName("high").AsInteger(),
            query.FieldByName("too_long").AsInteger()};
}

std::string valuesText(long count) { return std::to_string(count) + (count == 1 ? " value" : " values"); }

}  // namespace

void TfGlavna::CheckColumnChanges() {
    for (const ColumnChange& change : kColumnChanges) {
        const ColumnState state = stateOf(MyConnection1, change);
        // A missing table or column is the statement's to report; a column without a
        // character set (a number) converts to text without loss.
        if (!state.found || state.characterSet.empty()) continue;
        const std::string to = *change.characterSet != '\0' ? change.characterSet : state.tableCharacterSet;
        if (!mysql::isCharsetName(state.characterSet) || !mysql::isCharsetName(to)) continue;

        const std::string name = std::string("gbaza.") + change.table + "." + change.column;
        const StoredValues values = valuesIn(MyConnection1, change, state.characterSet, to);
        if (values.lost > 0) {
            const bool windows1251InLatin1 =
                state.characterSet == "latin1" && to == "cp1251" && values.lostWithHighBytes == values.lost;
            throw rtl::Exception(
                "The column " + name + " holds " + valuesText(values.lost) + " that " + state.characterSet +
                " cannot convert to " + to + " without loss (a lenient server would store \"?\" instead)" +
                (windows1251InLatin1 ? "; they look like Windows-1251 text kept in a latin1 column: decide how to "
                                       "convert them (as bytes, through a binary column, they keep their letters)"
                                     : "") +
                ". Nothing was altered");
        }
        if (values.tooLong > 0) {
            throw rtl::Exception("The column " + name + " holds " + valuesText(values.tooLong) + " longer than " +
                                 std::to_string(kAlteredLength) + " characters, which varchar(" +
                                 std::to_string(kAlteredLength) +
                                 ") would cut short (a lenient server without a word). Nothing was altered");
        }
    }
}

}  // namespace alter
