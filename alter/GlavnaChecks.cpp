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

struct StoredValues {
    long lost = 0;               // would not convert without loss
    long lostWithHighBytes = 0;  // of those, holding bytes C0-FF (letters in Windows-1251)
    long tooLong = 0;
};

StoredValues valuesIn(mysql::TMyConnection& connection, const PlannedColumn& change, const std::string& from,
                      const std::string& to) {
    const std::string column = mysql::quoteIdentifier(change.column);
    const std::string lost = "CAST(CONVERT(CONVERT(" + column + " USING " + to + ") USING " + from +
                             ") AS BINARY) <> CAST(" + column + " AS BINARY)";
    mysql::TMyQuery query(connection,
                          {"SELECT IFNULL(SUM(" + lost + "), 0) AS lost,",
                           "  IFNULL(SUM(" + lost + " AND HEX(" + column + ") REGEXP '^(..)*[C-F]'), 0) AS high,",
                           "  IFNULL(SUM(CHAR_LENGTH(" + column + ") > " + std::to_string(kNewLength) +
                               "), 0) AS too_long",
                           "FROM `gbaza`." + mysql::quoteIdentifier(change.table)});
    query.Open();
    return {query.FieldByName("lost").AsInteger(), query.FieldByName("high").AsInteger(),
            query.FieldByName("too_long").AsInteger()};
}

std::string valuesText(long count) { return std::to_string(count) + (count == 1 ? " value" : " values"); }

}  // namespace

void TfGlavna::CheckColumnChanges(const std::vector<std::optional<Definition>>& before) {
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A missing table or column is the statement's to report; a column without a
        // character set (a number) converts to text without loss.
        if (!before[i] || !before[i]->facts.charset) continue;
        const PlannedColumn& change = kAlteredColumns[i];
        const std::string& from = *before[i]->facts.charset;
        // A statement that names no character set gives the column the table's default.
        const std::string& to = change.charset ? *change.charset : before[i]->tableCharset;
        if (!mysql::isCharsetName(from) || !mysql::isCharsetName(to)) continue;

        const std::string name = std::string("gbaza.") + change.table + "." + change.column;
        const StoredValues values = valuesIn(MyConnection1, change, from, to);
        if (values.lost > 0) {
            const bool windows1251InLatin1 =
                from == "latin1" && to == "cp1251" && values.lostWithHighBytes == values.lost;
            throw rtl::Exception(
                "The column " + name + " holds " + valuesText(values.lost) + " that " + from +
                " cannot convert to " + to + " without loss (a lenient server would store \"?\" instead)" +
                (windows1251InLatin1 ? "; they look like Windows-1251 text kept in a latin1 column: decide how to "
                                       "convert them (as bytes, through a binary column, they keep their letters)"
                                     : "") +
                ". Nothing was altered");
        }
        if (values.tooLong > 0) {
            throw rtl::Exception("The column " + name + " holds " + valuesText(values.tooLong) + " longer than " +
                                 std::to_string(kNewLength) + " characters, which varchar(" +
                                 std::to_string(kNewLength) +
                                 ") would cut short (a lenient server without a word). Nothing was altered");
        }
    }
}

}  // namespace alter
