// The application keeps writing to tarifi while an update runs: it inserts 2019 rows
// of listed codes and of codes not in the list, gives rows of both another 2019
// rate, and deletes listed rows, one statement every 25 ms, from before the run
// starts until after it has ended, from the highest code down. Each write must end
// wholly before the update of the row it touches (its 2019 copy and merge: the row
// is updated, its 2019 rate kept in cs2019) or wholly after it (and stay as
// written). The merge goes up the codes while the writes go down them, so every
// write before its row's update comes before every write after its own. A write in
// between would show as a state neither gives. Every row the application left alone
// keeps its 2019 rate and unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "mysql/connection.h"
#include "rtl/exception.h"
#include "tests/support/live_clients.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

constexpr std::chrono::milliseconds kBetweenWrites{25};

enum class Kind { Insert2019Row, Rerate2019Row, DeleteRow, InsertOtherRow, RerateOtherRow };

struct ApplicationWrite {
    Kind kind;
    std::string sql;
    std::string beforeUpdate;  // SQL condition true when the write came before the update
    std::string afterUpdate;   // ... and after it
    std::string row;           // the id of the row it writes
};

struct ListValues {
    std::string rate, unit;
};

std::map<std::string, ListValues> listValues() {
    std::map<std::string, ListValues> values;
    for (const auto& row : tariffupdate::test::embeddedRows()) {
        values[std::string(row.code)] = {std::string(row.rate), std::string(row.unit)};
    }
    return values;
}

// "stapka=12.5": NULL-safe, and numeric for the decimal columns.
std::string equals(const std::string& column, const std::string& value, bool quoted) {
    return column + "<=>" + (quoted ? "'" + value + "'" : value);
}

class ApplicationWrites : public TariffupdateTest {
protected:
    // Every write, each on a row or code of its own.
    std::vector<ApplicationWrite> plannedWrites() const {
        const std::map<std::string, ListValues> list = listValues();
        // Codes with exactly one 2019 row, listed or not: rerated, deleted, or given
        // a second row.
        const ResultRows single = sql_.rows(
            "SELECT MIN(id), tarifa, MIN(IFNULL(stapka,0)), MIN(IFNULL(em,'')) FROM baza.tarifi GROUP BY tarifa "
            "HAVING COUNT(*)=1 AND MIN(y2019)=1 ORDER BY tarifa");
        std::vector<std::pair<ResultRows::value_type, std::optional<ListValues>>> codes;
        for (const auto& row : single) {
            const auto found = list.find(row[1]);
            codes.push_back({row, found == list.end() ? std::nullopt : std::optional<ListValues>(found->second)});
        }
        // From the highest code down: a write in the middle of the merge finds its
        // code not merged yet, where a lost write shows.
        std::reverse(codes.begin(), codes.end());
        std::vector<ApplicationWrite> writes;
        std::size_t others = 0;
        for (std::size_t i = 0; i + 1 < codes.size(); i += 2) {
            const std::size_t n = writes.size();
            const std::string rate = std::to_string(50 + n % 40) + "." + std::to_string(10 + n % 90);
            const std::string unit = "Q" + std::to_string(n % 100);
            const auto& [row, listed] = codes[i];
            // Below the ids the table gives the update's new codes.
            const std::string newId = "-" + std::to_string(1 + n);
            const std::string insert = "INSERT INTO baza.tarifi (id, tarifa, opis, stapka, em, ddv, y2019) VALUES (" +
                                       newId + ", '" + row[1] + "', 'app', " + rate + ", '" + unit + "', 18, 1)";
            const std::string rerate = "UPDATE baza.tarifi SET stapka=" + rate + ", em='" + unit + "' WHERE id=" + row[0];
            const std::string kept = equals("cs2019", rate, false) + " AND " + equals("em2019", unit, true);
            const std::string keptBefore = equals("cs2019", row[2], false) + " AND " + equals("em2019", row[3], true);
            const std::string asWritten = equals("stapka", rate, false) + " AND " + equals("em", unit, true);
            if (!listed) {
                // Its update is the 2019 copy alone.
                if (others++ % 2 == 0) {
                    writes.push_back({Kind::InsertOtherRow, insert, "id=" + newId + " AND y2020=0 AND " + asWritten + " AND " + kept,
                                      "id=" + newId + " AND y2020=0 AND " + asWritten + " AND cs2019=0 AND em2019=''",
                                      newId});
                } else {
                    writes.push_back({Kind::RerateOtherRow, rerate,
                                      "id=" + row[0] + " AND y2020=0 AND " + asWritten + " AND " + kept,
                                      "id=" + row[0] + " AND y2020=0 AND " + asWritten + " AND " + keptBefore, row[0]});
                }
                continue;
            }
            const std::string updated =
                equals("stapka", listed->rate, false) + " AND " + equals("em", listed->unit, true);
            switch (static_cast<Kind>(n % 3)) {
            case Kind::Insert2019Row:
                // A second row of a listed code, new, valid in 2019.
                writes.push_back({Kind::Insert2019Row, insert, "id=" + newId + " AND y2020=1 AND " + updated + " AND " + kept,
                                  "id=" + newId + " AND y2020=0 AND " + asWritten + " AND cs2019=0 AND em2019=''",
                                  newId});
                break;
            case Kind::Rerate2019Row:
                writes.push_back({Kind::Rerate2019Row, rerate,
                                  "id=" + row[0] + " AND y2020=1 AND " + equals("stapka", listed->rate, false) +
                                      " AND " + kept,
                                  "id=" + row[0] + " AND y2020=1 AND " + equals("stapka", rate, false) + " AND " +
                                      keptBefore,
                                  row[0]});
                break;
            default:
                // Before: the code comes back as a new code of the list; after: it is gone.
                writes.push_back({Kind::DeleteRow, "DELETE FROM baza.tarifi WHERE id=" + row[0],
                                  "tarifa='" + row[1] + "' AND id<>" + row[0] + " AND y2020=1 AND y2019=0",
                                  "tarifa='" + row[1] + "'", row[0]});
                break;
            }
        }
        return writes;
    }

    // For each write: 'B' (before the update), 'A' (after it) or '?' (neither).
    std::string outcomes(const std::vector<ApplicationWrite>& writes, std::size_t done) const {
        std::string sql;
        for (std::size_t i = 0; i < done; ++i) {
            const ApplicationWrite& write = writes[i];
            if (!sql.empty()) sql += " UNION ALL ";
            const std::string before = "(SELECT COUNT(*) FROM baza.tarifi WHERE " + write.beforeUpdate + ")";
            const std::string after = write.kind == Kind::DeleteRow
                                          ? "(SELECT COUNT(*)=0 FROM baza.tarifi WHERE " + write.afterUpdate + ")"
                                          : "(SELECT COUNT(*) FROM baza.tarifi WHERE " + write.afterUpdate + ")";
            sql += "SELECT " + std::to_string(i) + ", IF(" + before + "=1, 'B', IF(" + after + "=1, 'A', '?'))";
        }
        std::string result(done, ' ');
        for (const auto& row : sql_.rows(sql)) result[std::stoul(row[0])] = row[1].at(0);
        return result;
    }
};

TEST_F(ApplicationWrites, EachLandsWhollyBeforeOrAfterTheUpdateAndNoneIsLost) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(3000));
    const std::vector<ApplicationWrite> writes = plannedWrites();
    ASSERT_GT(writes.size(), 300u);

    std::atomic<bool> runEnded{false};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> doneWhenTheRunEnded{0};
    std::string writeError;
    std::thread application([&] {
        try {
            mysql::TMyConnection connection(applicationLogin(server_));
            connection.Open();
            std::chrono::steady_clock::time_point endedAt{};
            for (const ApplicationWrite& write : writes) {
                connection.Execute(write.sql);
                ++done;
                if (runEnded && endedAt == std::chrono::steady_clock::time_point{}) {
                    endedAt = std::chrono::steady_clock::now();
                }
                // Half a second of writes after the run, then stop.
                if (endedAt != std::chrono::steady_clock::time_point{} &&
                    std::chrono::steady_clock::now() - endedAt > std::chrono::milliseconds(500)) {
                    break;
                }
                std::this_thread::sleep_for(kBetweenWrites);
            }
        } catch (const rtl::Exception& error) {
            writeError = error.message();
        }
    });
    // A few writes first, certainly before the update.
    while (done < 5 && writeError.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const ProgramRun run = runTariffupdate();
    doneWhenTheRunEnded = done.load();
    runEnded = true;
    application.join();
    ASSERT_EQ(writeError, "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_LT(done.load(), writes.size()) << "the writes ran out before the run ended";

    const std::string landed = outcomes(writes, done);
    SCOPED_TRACE("B: before the update, A: after it, ?: neither: " + landed);
    EXPECT_EQ(landed.find('?'), std::string::npos) << "a write that is neither before nor after the update";
    const std::size_t firstAfter = landed.find('A');
    ASSERT_NE(firstAfter, std::string::npos) << "no write after the update";
    EXPECT_EQ(landed.find('B', firstAfter), std::string::npos) << "a write before the update came after one after it";
    EXPECT_GE(firstAfter, 5u);
    EXPECT_LE(firstAfter, doneWhenTheRunEnded.load());

    // Every listed row not written after the update is updated, and every 2019 row
    // the update reached kept its 2019 rate and unit (the fixture's rows keep theirs).
    const std::size_t insertedAfter =
        std::count_if(writes.begin() + static_cast<long>(firstAfter), writes.begin() + static_cast<long>(done.load()),
                      [](const ApplicationWrite& write) { return write.kind == Kind::Insert2019Row; });
    std::string listedCodes;
    for (const auto& row : tariffupdate::test::embeddedRows()) {
        listedCodes += std::string(listedCodes.empty() ? "'" : ",'") + std::string(row.code) + "'";
    }
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi WHERE y2020=0 AND tarifa IN (" + listedCodes + ")"),
              std::to_string(insertedAfter));
    // The rows the application left alone, against the copy the run kept of them.
    std::string written;
    for (std::size_t i = 0; i < done.load(); ++i) written += (written.empty() ? "" : ",") + writes[i].row;
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi t JOIN baza.tarifi_before_2020 b ON b.id=t.id "
                         "WHERE t.id NOT IN (" + written + ") AND NOT (t.cs2019 = IF(b.y2019=1, IFNULL(b.stapka,0), 0) "
                         "AND t.em2019 = IF(b.y2019=1, IFNULL(b.em,''), ''))"),
              "0");
    EXPECT_GT(std::count_if(writes.begin(), writes.begin() + static_cast<long>(done.load()),
                            [](const ApplicationWrite& write) { return write.kind == Kind::RerateOtherRow; }),
              0)
        << "no write on a code not in the list";
}

}  // namespace
}  // namespace tariffupdate_test
