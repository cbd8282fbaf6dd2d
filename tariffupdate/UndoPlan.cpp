#include "tariffupdate/UndoPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "rtl/exception.h"

namespace tariffupdate {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
const std::vector<std::string> kAddedByUpdate{"y2020", "cs2019", "em2019"};

std::size_t indexOf(const std::vector<std::string>& columns, const std::string& name) {
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found == columns.end() ? kNone : static_cast<std::size_t>(found - columns.begin());
}

bool isText(const UndoValue& value, const std::string& text) { return value && *value == text; }

bool isNumber(const UndoValue& value, const std::string& number) { return value && sameNumber(*value, number); }

class Planner {
public:
    Planner(const UndoTable& copy, const UndoTable& now, const std::vector<std::string>& primaryKey,
            const std::vector<ListEntry>& list, const std::string& newCodeDescription, const UndoColumns& facts)
        : copy_(copy), now_(now), description_(newCodeDescription), facts_(facts) {
        for (const std::string& column : copy.columns) {
            const std::size_t at = indexOf(now.columns, column);
            if (at == kNone) throw rtl::Exception("tarifi has no column " + column + " that its copy has");
            nowOf_.push_back(at);
        }
        for (const std::string& column : now.columns) {
            if (indexOf(copy.columns, column) == kNone && indexOf(kAddedByUpdate, column) == kNone) {
                throw rtl::Exception("tarifi has a column " + column + " that neither its copy nor the update has");
            }
        }
        code_ = indexOf(copy.columns, "tarifa");
        y2020_ = indexOf(now.columns, "y2020");
        if (code_ == kNone || y2020_ == kNone) throw rtl::Exception("tarifi lacks tarifa or y2020");
        for (const std::string& column : kColumnsTheUpdateSets) {
            if (const std::size_t at = indexOf(copy.columns, column); at != kNone) set_.insert(at);
        }
        for (const std::string& column : primaryKey) {
            const std::size_t at = indexOf(copy.columns, column);
            if (at == kNone) throw rtl::Exception("the copy of tarifi lacks its primary key column " + column);
            key_.push_back(at);
        }
        if (key_.empty()) {
            // Without a primary key, rows are told apart by every column the update leaves
            // as it is, and the server does not move by itself.
            for (std::size_t i = 0; i < copy.columns.size(); ++i) {
                if (!set_.contains(i) && !serverMoves(copy.columns[i])) key_.push_back(i);
            }
        }
        for (const ListEntry& entry : list) listed_.emplace(entry.code, &entry);
    }

    UndoPlan plan() {
        struct Group {
            std::vector<std::size_t> copyRows, nowRows;
        };
        std::map<UndoRow, Group> groups;
        std::set<std::string> copyCodes;
        for (std::size_t i = 0; i < copy_.rows.size(); ++i) {
            groups[keyOf(copy_.rows[i], false)].copyRows.push_back(i);
            if (copy_.rows[i][code_]) copyCodes.insert(*copy_.rows[i][code_]);
        }
        for (std::size_t i = 0; i < now_.rows.size(); ++i) groups[keyOf(now_.rows[i], true)].nowRows.push_back(i);

        std::map<std::string, std::vector<std::size_t>> inserted;  // rows of codes the copy lacks
        for (const auto& [key, group] : groups) {
            const std::size_t n = group.copyRows.size();
            if (n > 0 && n == group.nowRows.size() && (n == 1 || allAlike(group.nowRows))) {
                // One row each, or rows alike in every column: any of them stands for any other.
                for (std::size_t i = 0; i < n; ++i) paired(group.copyRows[i], group.nowRows[i]);
                continue;
            }
            for (std::size_t row : group.nowRows) {
                const UndoRow& values = now_.rows[row];
                const std::string code = values[nowOf_[code_]].value_or("");
                // Rows the update never wrote: codes not in the list, or without its y2020 = 1.
                if (!listed_.contains(code) || !isText(values[y2020_], "1")) continue;
                if (copyCodes.contains(code)) {
                    plan_.keptCodes.push_back(code);  // the update changed rows of this code; this one is not told apart
                } else {
                    inserted[code].push_back(row);
                }
            }
        }
        // The update inserts one row for a code the table lacked; one another table
        // refers to stays, whatever its foreign key would do.
        for (const auto& [code, rows] : inserted) {
            if (rows.size() == 1 && looksInserted(now_.rows[rows.front()], *listed_.at(code))) {
                if (facts_.referenced.contains(rows.front())) {
                    plan_.referencedCodes.push_back(code);
                } else {
                    plan_.removals.push_back(rows.front());
                }
            } else {
                plan_.keptCodes.insert(plan_.keptCodes.end(), rows.size(), code);
            }
        }
        keepRowsNotToldApart();
        std::sort(plan_.keptCodes.begin(), plan_.keptCodes.end());
        std::sort(plan_.referencedCodes.begin(), plan_.referencedCodes.end());
        return std::move(plan_);
    }

private:
    bool serverMoves(const std::string& column) const {
        return facts_.givenBack.contains(column) || facts_.computed.contains(column);
    }

    // A write finds its row by the identity columns; where they do not tell it from
    // another row that differs elsewhere (a FLOAT column, which never compares
    // exactly), the write could reach the other one: both stay, named.
    void keepRowsNotToldApart() {
        if (facts_.identity.empty()) return;
        std::map<UndoRow, std::vector<std::size_t>> byIdentity;
        for (std::size_t i = 0; i < now_.rows.size(); ++i) {
            UndoRow key;
            for (std::size_t column : facts_.identity) key.push_back(now_.rows[i][column]);
            byIdentity[std::move(key)].push_back(i);
        }
        std::set<std::size_t> alike;
        for (const auto& [key, rows] : byIdentity) {
            if (rows.size() > 1 && !allAlike(rows)) alike.insert(rows.begin(), rows.end());
        }
        if (alike.empty()) return;
        const auto keep = [&](std::size_t row) {
            if (!alike.contains(row)) return false;
            plan_.keptCodes.push_back(now_.rows[row][nowOf_[code_]].value_or(""));
            return true;
        };
        std::erase_if(plan_.restores, [&](const RowRestore& restore) { return keep(restore.row); });
        std::erase_if(plan_.removals, keep);
    }

    UndoRow keyOf(const UndoRow& row, bool now) const {
        UndoRow key;
        for (std::size_t column : key_) key.push_back(row[now ? nowOf_[column] : column]);
        return key;
    }

    bool allAlike(const std::vector<std::size_t>& rows) const {
        return std::all_of(rows.begin(), rows.end(), [&](std::size_t row) { return now_.rows[row] == now_.rows[rows.front()]; });
    }

    void paired(std::size_t copyRow, std::size_t nowRow) {
        const UndoRow& before = copy_.rows[copyRow];
        const UndoRow& now = now_.rows[nowRow];
        const auto entry = listed_.find(before[code_].value_or(""));
        const bool listed = entry != listed_.end();
        bool unchanged = true;
        bool moved = false;  // the server moved a given-back column: the update's writes did
        bool asUpdated = listed && isText(now[y2020_], "1");
        for (std::size_t i = 0; i < before.size(); ++i) {
            const UndoValue& value = now[nowOf_[i]];
            const std::string& column = copy_.columns[i];
            if (facts_.computed.contains(column)) continue;
            if (facts_.givenBack.contains(column)) {
                moved = moved || value != before[i];
                continue;
            }
            unchanged = unchanged && value == before[i];
            if (listed && set_.contains(i)) {
                asUpdated = asUpdated && isWritten(column, value, *entry->second);
            } else {
                asUpdated = asUpdated && value == before[i];
            }
        }
        if (unchanged) {
            // Nothing of the update is left in it but what the server moved when the
            // update kept the 2019 rate aside (every row of 2019) or wrote the row.
            if (moved) plan_.restores.push_back({nowRow, copyRow, false});
            return;
        }
        if (!listed) return;  // the application's write: the update changed no column of it
        if (asUpdated) {
            plan_.restores.push_back({nowRow, copyRow});
        } else {
            plan_.keptCodes.push_back(entry->first);
        }
    }

    // What the merge writes into a column of a row of the code.
    static bool isWritten(const std::string& column, const UndoValue& value, const ListEntry& entry) {
        if (column == "stapka") return isNumber(value, entry.rate);
        if (column == "em") return isText(value, entry.unit);
        if (column == "ddv") return isNumber(value, entry.vat);
        return isText(value, "2020-12-31");  // vazido
    }

    // The row as the merge's insert wrote it.
    bool looksInserted(const UndoRow& row, const ListEntry& entry) const {
        const std::string& code = entry.code;
        for (std::size_t i = 0; i < now_.columns.size(); ++i) {
            const std::string& column = now_.columns[i];
            const UndoValue& value = row[i];
            bool as = true;
            if (column == "tarifa") as = isText(value, code);
            else if (column == "tar1") as = isText(value, code.substr(0, 4));
            else if (column == "tar2") as = isText(value, code.substr(4, 2));
            else if (column == "tar3") as = isText(value, code.substr(6, 2));
            else if (column == "tar4") as = isText(value, code.substr(8, 2));
            else if (column == "opis") as = isText(value, description_);
            else if (column == "stapka" || column == "em" || column == "ddv") as = isWritten(column, value, entry);
            else if (column == "y2020") as = isText(value, "1");
            else if (column.size() == 5 && column.starts_with("y20")) as = isText(value, "0");  // y2006 .. y2019
            else if (column == "vaziod") as = isText(value, "2020-01-01");
            else if (column == "vazido") as = isText(value, "2020-12-31");
            else if (column == "cs2019") as = isNumber(value, "0");
            else if (column == "em2019") as = isText(value, "");
            else as = asDefault(i, value);  // a column the insert does not name
            if (!as) return false;
        }
        return true;
    }

    // What an insert that does not name the column leaves in it; where that is not
    // known, or the server fills it itself, the column says nothing.
    bool asDefault(std::size_t column, const UndoValue& value) const {
        const std::string& name = now_.columns[column];
        if (serverMoves(name)) return true;
        const auto found = facts_.defaults.find(name);
        if (found == facts_.defaults.end()) return true;
        const UndoValue& expected = found->second;
        if (!value || !expected) return !value && !expected;
        if (*value == *expected) return true;
        if (column >= facts_.kinds.size()) return false;
        const auto a = mysql::canonicalValue(facts_.kinds[column], *value);
        const auto b = mysql::canonicalValue(facts_.kinds[column], *expected);
        return a && b && *a == *b;
    }

    const UndoTable& copy_;
    const UndoTable& now_;
    const std::string& description_;
    const UndoColumns& facts_;
    std::vector<std::size_t> nowOf_;  // for each column of the copy, its place in the table now
    std::size_t code_ = kNone;        // in the copy
    std::size_t y2020_ = kNone;       // in the table now
    std::set<std::size_t> set_;       // columns of the copy the update sets
    std::vector<std::size_t> key_;    // columns of the copy that pair rows
    std::unordered_map<std::string, const ListEntry*> listed_;
    UndoPlan plan_;
};

}  // namespace

const std::vector<std::string> kColumnsTheUpdateSets{"stapka", "em", "ddv", "vazido"};

bool sameNumber(const std::string& a, const std::string& b) {
    double x = 0;
    double y = 0;
    const auto readA = std::from_chars(a.data(), a.data() + a.size(), x);
    const auto readB = std::from_chars(b.data(), b.data() + b.size(), y);
    if (readA.ec != std::errc() || readB.ec != std::errc()) return a == b;
    return std::fabs(x - y) < 0.0005;
}

UndoPlan planUndo(const UndoTable& copy, const UndoTable& now, const std::vector<std::string>& primaryKey,
                  const std::vector<ListEntry>& list, const std::string& newCodeDescription,
                  const UndoColumns& facts) {
    return Planner(copy, now, primaryKey, list, newCodeDescription, facts).plan();
}

}  // namespace tariffupdate
