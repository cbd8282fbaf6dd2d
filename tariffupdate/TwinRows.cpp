/*
 * Handles tarifi rows that a write-back without a primary key cannot tell apart.
 * checkCodeWrittenBack turns an UPDATE that matched several rows into a stop that a new start gets
 * past. twinCodesForecast says the same ahead of time for a dry run. primaryKeyStatement builds
 * the ALTER TABLE text offered as the remedy. The three share no state; the forecast receives that
 * text through its fix argument.
 */
#include "tariffupdate/TwinRows.h"

#include "live/failure_advice.h"
#include "mysql/row_write_back.h"
#include "rtl/ascii_case.h"

namespace tariffupdate {

void checkCodeWrittenBack(const mysql::QueryResult& answer, const std::string& database, const std::string& code) {
    const std::uint64_t matched = mysql::matchedRows(answer);
    // Zero or one matched row goes to the general check; only more, such as 3, get this message,
    // "Found 3 records. The 3 rows ...".
    if (matched <= 1) {
        mysql::checkWrittenBack(answer);
        return;
    }
    const std::string rows = std::to_string(matched);
    throw live::startAgain(
        "Update failed. Found " + rows + " records. The " + rows + " rows of " + database +
        ".tarifi with the code " + code +
        " cannot be told apart (they agree in every column that identifies a row of a table without a primary "
        "key), so the statement for one of them updated all " + rows +
        " alike, with the 2020 values. Starting the program again goes past this code; a primary key on " +
        database + ".tarifi avoids this stop",
        "past the code " + code + " (it stops at the next code whose rows cannot be told apart, if any)");
}

std::string twinCodesForecast(const std::string& database, std::uint64_t count,
                              const std::vector<std::string>& firstCodes, const std::string& fix) {
    std::string codes;
    // A separator goes in only once codes holds text, so "A" and "B" give "A, B". When count
    // exceeds the codes shown, say 12 against 5, the list ends in ", ...".
    for (const std::string& code : firstCodes) codes.append(codes.empty() ? "" : ", ").append(code);
    if (count > firstCodes.size()) codes.append(", ...");
    return "The update would stop at " + std::to_string(count) + (count == 1 ? " code" : " codes") + " of " +
           database + ".tarifi whose rows cannot be told apart (they agree in every column that identifies a row "
           "of a table without a primary key): " + codes +
           ". At each the run updates those rows alike and stops; starting it again goes past that code. A "
           "primary key on " + database + ".tarifi avoids these stops: " + fix + ". Nothing was changed (dry run)";
}

std::string primaryKeyStatement(const std::string& database, const mysql::IdentityPlan& plan) {
    const std::string table = "ALTER TABLE " + database + ".tarifi ";
    // Rows alike in every indexed column share the auto-increment value too.
    if (!plan.autoIncrement.empty()) {
        return table + "ADD PRIMARY KEY (" + plan.autoIncrement + "), once the rows that share a value of " +
               plan.autoIncrement + " were each given one of their own";
    }
    const auto taken = [&plan](const std::string& name) {
        for (const std::string& column : plan.columns) {
            if (rtl::equalsIgnoringCase(column, name)) return true;
        }
        return false;
    };
    std::string name = "id";
    // Tries id, then tarifi_id, tarifi_id2, tarifi_id3 and so on. With columns Id and TARIFI_ID
    // the loop runs n=1 and n=2 and stops at tarifi_id2, because the comparison ignores case.
    for (int n = 1; taken(name); ++n) name = "tarifi_id" + (n == 1 ? std::string() : std::to_string(n));
    return table + "ADD COLUMN " + name + " INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST";
}

}  // namespace tariffupdate
