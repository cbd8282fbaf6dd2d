/*
 * A strict parser for the embedded INSERT statement. parseStatement cuts the text at each CR LF
 * with takeUntil and checks that the first line is exactly kHeaderLine. It strips the trailing
 * comma from each later line and hands the line to parseRow, which splits out four fields at their
 * quote-and-comma separators and checks each one with the character predicates, isRateText or
 * isWholeNumber. Each StagedRow holds views into the text it was parsed from, so that text must
 * outlive the rows; rateTenths turns a rate that has already been checked into whole tenths.
 */
#include "staged_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tariffupdate::test {
namespace {

// The char is cast to unsigned char before the predicate sees it, so bytes above 0x7F reach it as
// 128..255 and not as negative values; an empty text passes, so callers check the length
// themselves.
bool allOf(std::string_view text, int (*accepts)(int)) {
    return std::all_of(text.begin(), text.end(),
                       [accepts](char c) { return accepts(static_cast<unsigned char>(c)) != 0; });
}

// These are ASCII-only tests with an int(int) signature so they fit allOf's function pointer;
// their result does not depend on the locale.
int isDigit(int c) { return c >= '0' && c <= '9'; }
int isCapital(int c) { return c >= 'A' && c <= 'Z'; }

// Takes the text up to the next separator and moves past the separator.
std::optional<std::string_view> takeUntil(std::string_view& rest, std::string_view separator) {
    // When the separator is missing, rest is left as it was; parseStatement relies on this to take
    // the rest as the last line.
    const auto end = rest.find(separator);
    if (end == std::string_view::npos) return std::nullopt;
    const auto field = rest.substr(0, end);
    rest.remove_prefix(end + separator.size());
    return field;
}

// One or two digits with no leading zero except "0" itself: "0", "7" and "75" pass, while "", "05"
// and "100" fail. It serves for VAT and for the whole part of a rate.
bool isWholeNumber(std::string_view text) {
    return !text.empty() && text.size() <= 2 && allOf(text, isDigit) &&
           (text == "0" || text.front() != '0');
}

}  // namespace

// "12.5" splits into "12" and "5" and passes. "5." leaves an empty fraction, "1.25" has two
// decimals, "5.0" has the fraction "0" and ".5" has an empty whole part, so all four fail.
bool isRateText(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) return isWholeNumber(text);
    const auto fraction = text.substr(point + 1);
    return isWholeNumber(text.substr(0, point)) && fraction.size() == 1 &&
           isDigit(static_cast<unsigned char>(fraction.front())) && fraction != "0";
}

// The decimal point is skipped and every digit is accumulated, so "12.5" gives 125 and the
// fraction flag leaves it at that, while "75" gives 75*10 = 750. This only holds for text with at
// most one decimal digit, as isRateText ensures.
int rateTenths(std::string_view text) {
    int tenths = 0;
    bool fraction = false;
    for (const char c : text) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        tenths = tenths * 10 + (c - '0');
    }
    return fraction ? tenths : tenths * 10;
}

std::optional<StagedRow> parseRow(std::string_view text) {
    if (!text.starts_with("('") || !text.ends_with(")")) return std::nullopt;
    std::string_view rest = text.substr(2, text.size() - 3);
    // For "('0101210000','PCS',0,5)" the rest is 0101210000','PCS',0,5. The code ends at ',' and
    // the unit at ', which leaves 0,5; the rate ends at the next comma and what remains, "5", is
    // the VAT. A quoted rate comes out as '0' and fails isRateText, and an extra field leaves
    // "5,1" as the VAT, which fails isWholeNumber.
    const auto code = takeUntil(rest, "','");
    const auto unit = takeUntil(rest, "',");
    const auto rate = takeUntil(rest, ",");
    // A missing separator, as in a row with only three fields, leaves one of the three fields
    // empty and rejects the row.
    if (!code || !unit || !rate) return std::nullopt;
    const StagedRow row{*code, *unit, *rate, rest};
    const bool valid = row.code.size() == 10 && allOf(row.code, isDigit) &&
                       row.unit.size() == 3 && allOf(row.unit, isCapital) &&
                       isRateText(row.rate) && isWholeNumber(row.vat);
    return valid ? std::optional<StagedRow>(row) : std::nullopt;
}

std::vector<StagedRow> parseStatement(std::string_view statement) {
    constexpr std::string_view lineBreak = "\r\n";
    std::string_view rest = statement;
    const auto header = takeUntil(rest, lineBreak);
    // The comparison is exact, so a header without backticks or with a bare LF after it throws
    // here.
    if (!header || *header != kHeaderLine) throw std::runtime_error("header line is not the INSERT");
    std::vector<StagedRow> rows;
    // Each pass takes the next CR LF line; once no separator is left, the remaining text is the
    // last line and the loop ends after it. A statement that ends in CR LF therefore leaves an
    // empty last line, which parseRow rejects.
    for (bool last = false; !last;) {
        auto line = takeUntil(rest, lineBreak);
        last = !line.has_value();
        if (last) line = rest;
        // Every row but the last ends with a comma; the last ends the statement.
        const bool comma = line->ends_with(",");
        const auto row = parseRow(comma ? line->substr(0, line->size() - 1) : *line);
        if (!row || comma == last) {
            throw std::runtime_error("line " + std::to_string(rows.size() + 2) + " is not a row: " +
                                     std::string(*line));
        }
        rows.push_back(*row);
    }
    return rows;
}

}  // namespace tariffupdate::test
