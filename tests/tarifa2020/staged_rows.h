#pragma once
// A strict reader of the tariff list statement, so that the tests see every row as the
// server would, and any byte out of place is reported with its line.
#include <optional>
#include <string_view>
#include <vector>

namespace tariffupdate::test {

inline constexpr std::string_view kHeaderLine = "INSERT INTO `tarifa2020` VALUES";

struct StagedRow {
    std::string_view code;
    std::string_view unit;
    std::string_view rate;
    std::string_view vat;
};

// A rate as the list writes it: no quotes, no sign, no leading or trailing zeros, at
// most one decimal place ("0", "7", "12.5", but not "07", "5.0", "5.", "1.25").
bool isRateText(std::string_view text);

// The rate in tenths of a percent ("12.5" gives 125); text must satisfy isRateText.
int rateTenths(std::string_view text);

// One row without its trailing comma: ('CCCCCCCCCC','UUU',rate,vat), nothing else.
std::optional<StagedRow> parseRow(std::string_view text);

// The header line, then the rows separated by "," CR LF; throws std::runtime_error
// naming the first line that does not fit.
std::vector<StagedRow> parseStatement(std::string_view statement);

}  // namespace tariffupdate::test
