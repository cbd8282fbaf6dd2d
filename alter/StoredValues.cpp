/*
 * Counts, in a single pass over one table, the stored values that a column's statement would
 * refuse or change, and puts those counts into words. storedValuesSql builds one SELECT that
 * returns one row of sums, and the caller reads that row into StoredValueCounts.
 * storedValueProblems turns each nonzero count into a sentence. Both functions work out the source
 * and target character sets through the same helpers, so the sentences describe exactly the
 * conditions that were counted.
 */
#include "alter/StoredValues.h"

#include "mysql/literal.h"

namespace alter {
namespace {

// Matches by prefix at position 0, so "varbinary(30)" matches only "varbinary" and "blob" matches
// "blob" but not "mediumblob".
bool isBinary(const ColumnFacts& column) {
    for (const char* prefix : {"binary", "varbinary", "tinyblob", "blob", "mediumblob", "longblob"}) {
        if (column.type.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The character set the column's bytes are in now: a binary column's are bytes.
std::optional<std::string> sourceCharset(const ColumnFacts& now) {
    if (isBinary(now)) return std::string("binary");
    // A charset that is absent or is not a known character set name gives no conversion at all.
    if (now.charset && mysql::isCharsetName(*now.charset)) return now.charset;
    return std::nullopt;  // a number: it becomes digits
}

std::optional<std::string> targetCharset(const ColumnFacts& after) {
    if (after.charset && mysql::isCharsetName(*after.charset)) return after.charset;
    return std::nullopt;
}

// Each SUM adds 1 for every row whose condition is true; NULL adds nothing, and IFNULL turns the
// NULL sum of an empty table into 0.
std::string sumOf(const std::string& condition) { return "IFNULL(SUM(" + condition + "), 0)"; }

// valuesText(1, "NULL", "NULLs") gives "1 NULL", and 3 gives "3 NULLs".
std::string valuesText(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string storedValuesSql(const PlannedColumn& column, const ColumnFacts& now, const ColumnFacts& after,
                            unsigned newLength) {
    const std::string name = mysql::quoteIdentifier(column.column);
    const std::optional<std::string> from = sourceCharset(now);
    const std::optional<std::string> to = targetCharset(after);
    // Only a NOT NULL target refuses NULL; otherwise FALSE keeps this count at 0.
    const std::string nulls = !after.nullable ? name + " IS NULL" : "FALSE";
    // The length the new column gives the value: its characters once converted.
    const std::string converted = from && to ? "CONVERT(" + name + " USING " + *to + ")" : name;
    // For a binary source, CONVERT reads the bytes as characters of the target set, which is why
    // the length is counted after the conversion.
    const std::string tooLong = "CHAR_LENGTH(" + converted + ") > " + std::to_string(newLength);
    // Converted there and back, a character the new set lacks comes back as '?'.
    const std::string lost = from && to && *from != *to
                                 ? "BINARY CONVERT(" + converted + " USING " + *from + ") <> BINARY " + name
                                 : "FALSE";
    // Windows-1251 words are all of such bytes; a Latin word has them beside ASCII letters.
    const std::string asciiLetter = "(4[1-9A-F]|5[0-9A]|6[1-9A-F]|7[0-9A])";
    // HEX writes two digits per byte, and ^(..)* keeps each match on byte boundaries. For example,
    // "Café" in latin1 is 436166E9: 66 (f) followed by E9 is a match.
    const std::string latinWord = "^(..)*(" + asciiLetter + "[C-F].|[C-F]." + asciiLetter + ")";
    // high and latin count only rows that are already counted as lost. any counts a row once even
    // when several conditions hold, so it can be less than the sum of the other counts.
    return "SELECT " + sumOf(nulls) + " AS nulls, " + sumOf(tooLong) + " AS too_long, " + sumOf(lost) +
           " AS lost, " + sumOf("(" + lost + ") AND HEX(" + name + ") REGEXP '^(..)*[C-F]'") + " AS high, " +
           sumOf("(" + lost + ") AND HEX(" + name + ") REGEXP '" + latinWord + "'") + " AS latin, " +
           sumOf(nulls + " OR " + tooLong + " OR " + lost) + " AS `any` FROM `gbaza`." +
           mysql::quoteIdentifier(column.table);
}

std::vector<std::string> storedValueProblems(const PlannedColumn& column, const ColumnFacts& now,
                                             const ColumnFacts& after, const StoredValueCounts& counts,
                                             unsigned newLength) {
    const std::string table = std::string("gbaza.") + column.table;
    const std::string name = table + "." + column.column;
    const std::string length = std::to_string(newLength);
    // The sentences come in a fixed order, NULLs, lost characters, then too-long values, and the
    // caller joins them with ". ".
    std::vector<std::string> problems;
    if (counts.nulls > 0) {
        problems.push_back("The column " + name + " holds " + valuesText(counts.nulls, "NULL", "NULLs") +
                           ", which its new definition NOT NULL refuses (a lenient server would store '' "
                           "instead); UPDATE " + table + " SET " + column.column + "='' WHERE " + column.column +
                           " IS NULL gives them the empty string");
    }
    if (counts.lost > 0) {
        const std::string from = sourceCharset(now).value_or("");
        const std::string to = targetCharset(after).value_or("");
        const bool fromLatin1 = from == "latin1" && to == "cp1251";
        // Suppose 5 values are lost: with 5 high and 0 latin, the text gets the Windows-1251 hint;
        // with 5 latin, the accent hint; with 3 latin, neither. Both hints apply only to a latin1
        // to cp1251 conversion.
        const bool windows1251InLatin1 =
            fromLatin1 && counts.lostWithHighBytes == counts.lost && counts.lostInLatinWords == 0;
        const bool latinText = fromLatin1 && counts.lostInLatinWords == counts.lost;
        problems.push_back(
            "The column " + name + " holds " + valuesText(counts.lost, "value", "values") + " that " + from +
            " cannot convert to " + to + " without loss (a lenient server would store \"?\" instead)" +
            (windows1251InLatin1 ? "; they look like Windows-1251 text kept in a latin1 column: decide how to "
                                   "convert them (as bytes, through a binary column, they keep their letters)"
             : latinText ? "; they read as latin1 text, Latin letters with accents that cp1251 lacks: decide "
                           "whether they may lose them"
                         : ""));
    }
    if (counts.tooLong > 0) {
        const bool binary = isBinary(now);
        // The suggested UPDATE measures bytes for a binary column and characters for any other.
        const std::string measure = binary ? "LENGTH" : "CHAR_LENGTH";
        problems.push_back("The column " + name + " holds " + valuesText(counts.tooLong, "value", "values") +
                           " longer than " + length + (binary ? " characters as its bytes read in the new "
                                                                "character set"
                                                              : " characters") +
                           ", which varchar(" + length +
                           ") would cut short (a lenient server without a word); UPDATE " + table + " SET " +
                           column.column + "=LEFT(" + column.column + ", " + length + ") WHERE " + measure + "(" +
                           column.column + ") > " + length + " shortens them, if that is what they should be");
    }
    return problems;
}

}  // namespace alter
