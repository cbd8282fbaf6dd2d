// What the undo takes back, worked out without a server from rows as the copy and
// tarifi hold them: a table of cases on the key layouts (a primary key, none), with
// rows the update changed or inserted, as it left them or written by the
// application since, and rows that cannot be told apart.
#include <gtest/gtest.h>

#include <ostream>

#include "rtl/exception.h"
#include "tariffupdate/UndoPlan.h"

namespace {

using tariffupdate::ListEntry;
using tariffupdate::UndoRow;
using tariffupdate::UndoTable;

// The description the update gives inserted rows. inserted() uses it, and planUndo receives it, to
// recognise them.
const std::string kDescription = "\xF2\xE0\xF0\xE8\xF4\xE0 2020";
const std::vector<ListEntry> kList{{"0101291000", "PCS", "0", "5"}, {"0101210000", "PCS", "0", "5"}};
// The copy's nine columns. Each before() row supplies one value per column, in this order.
const std::vector<std::string> kCopyColumns{"id", "tarifa", "opis", "stapka", "em", "ddv", "vaziod", "vazido", "y2019"};

// A row before the update: id, code, description, rate; KGM, VAT 18, 2019 flag 1.
UndoRow before(const char* id, const char* code, const char* opis, const char* rate) {
    // Nine values, one per column of kCopyColumns.
    return {id, code, opis, rate, "KGM", "18", "2006-01-01", "2019-12-31", "1"};
}
// The same row as the update leaves it (list values, vazido, y2020 = 1, the 2019 rate kept).
UndoRow updated(const char* id, const char* opis, const char* rate2019) {
    // Twelve values: the nine copy columns, then y2020, cs2019 and em2019, which the tests add at
    // the end of tarifi's columns.
    return {id, "0101291000", opis, "0.00", "PCS", "5", "2006-01-01", "2020-12-31", "1", "1", rate2019, "KGM"};
}
UndoRow inserted(const char* id) {
    // A row of a new code as the update inserts it: vaziod 2020-01-01, y2019 0, y2020 1, cs2019
    // 0.00 and an empty em2019.
    return {id, "0101210000", kDescription, "0.00", "PCS", "5", "2020-01-01", "2020-12-31", "0", "1", "0.00", ""};
}
UndoRow notListed(const char* id, const char* rate) {
    // A row outside the list after the update. It keeps its own values, with y2020 0 and the 2019
    // columns 7.50 and KGM.
    return {id, "0101100000", "x", rate, "KGM", "18", "2006-01-01", "2019-12-31", "1", "0", "7.50", "KGM"};
}

// One row situation with the restore and removal counts expected of planUndo and the codes it
// should name as kept.
struct PlanCase {
    const char* name;
    bool primaryKey;
    std::vector<UndoRow> copy;
    std::vector<UndoRow> now;
    std::size_t restores;
    std::size_t removals;
    std::vector<std::string> kept;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

std::vector<PlanCase> cases() {
    UndoRow appRate = updated("1", "a", "3.00");
    // Index 3 is stapka, so this row was rerated by the application after the update.
    appRate[3] = "7.77";
    UndoRow appInsert = inserted("9");
    appInsert[3] = "1.00";
    std::vector<PlanCase> all;
    // Each case runs once with the id key and once without one.
    for (const bool key : {true, false}) {
        all.push_back({"UpdatedRowAsTheUpdateLeftIt", key, {before("1", "0101291000", "a", "3.00")},
                       {updated("1", "a", "3.00")}, 1, 0, {}});
        all.push_back({"UpdatedRowTheApplicationRerated", key, {before("1", "0101291000", "a", "3.00")}, {appRate}, 0,
                       0, {"0101291000"}});
        all.push_back({"RowNotInTheListTheApplicationRerated", key, {before("2", "0101100000", "x", "7.50")},
                       {notListed("2", "9.90")}, 0, 0, {}});
        all.push_back({"InsertedRowAsInserted", key, {}, {inserted("9")}, 0, 1, {}});
        all.push_back({"InsertedRowTheApplicationRerated", key, {}, {appInsert}, 0, 0, {"0101210000"}});
        // Two inserted rows of one code, alike but for their id. Neither is removed and both are
        // named.
        all.push_back({"TwoRowsOfANewCode", key, {}, {inserted("9"), inserted("10")}, 0, 0, {"0101210000", "0101210000"}});
        // A row the application deleted is not recreated and not named.
        all.push_back({"RowTheApplicationDeleted", key, {before("1", "0101291000", "a", "3.00")}, {}, 0, 0, {}});
    }
    // Without a key: two rows alike but for the rate, updated alike; then one of them rerated.
    all.push_back({"TwinsUpdatedAlike", false, {before("1", "0101291000", "a", "3.00"), before("1", "0101291000", "a", "4.00")},
                   {updated("1", "a", "3.00"), updated("1", "a", "3.00")}, 2, 0, {}});
    UndoRow twinRerated = updated("1", "a", "3.00");
    twinRerated[3] = "7.77";
    // One twin was rerated, and the rows cannot be told apart. Neither is restored and both are
    // named.
    all.push_back({"TwinsOneRerated", false, {before("1", "0101291000", "a", "3.00"), before("1", "0101291000", "a", "3.00")},
                   {updated("1", "a", "3.00"), twinRerated}, 0, 0, {"0101291000", "0101291000"}});
    return all;
}

class UndoPlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(UndoPlanCases, TakeBackOnlyTheUpdatesOwnChanges) {
    const PlanCase& c = GetParam();
    UndoTable copy{kCopyColumns, c.copy};
    std::vector<std::string> nowColumns = kCopyColumns;
    for (const char* added : {"y2020", "cs2019", "em2019"}) nowColumns.emplace_back(added);
    UndoTable now{nowColumns, c.now};
    // An empty key list makes planUndo match rows without a key.
    const auto plan = tariffupdate::planUndo(copy, now, c.primaryKey ? std::vector<std::string>{"id"}
                                                                     : std::vector<std::string>{},
                                             kList, kDescription);
    EXPECT_EQ(plan.restores.size(), c.restores);
    EXPECT_EQ(plan.removals.size(), c.removals);
    EXPECT_EQ(plan.keptCodes, c.kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, UndoPlanCases, ::testing::ValuesIn(cases()), [](const auto& testCase) {
    return std::string(testCase.param.name) + (testCase.param.primaryKey ? "WithPrimaryKey" : "WithoutKey");
});

// Columns the server writes by itself (izmeneto: ON UPDATE), a column of the
// application's own (napomena) with its default, foreign keys, and columns that do
// not find a row again exactly: what the server tells of them besides the values.
struct ServerColumnsCase {
    const char* name;
    bool primaryKey;
    std::vector<UndoRow> copy;
    std::vector<UndoRow> now;
    // Column facts passed to planUndo: columns given back, defaults, value kinds, referred rows
    // and the columns that identify a row.
    tariffupdate::UndoColumns facts;
    std::size_t restores;
    std::size_t removals;
    std::vector<std::string> kept;
    std::vector<std::string> referenced;
};

void PrintTo(const ServerColumnsCase& c, std::ostream* out) { *out << c.name; }

const char* const kBeforeUpdate = "2019-03-04 05:06:07";
// Stands for the time the server writes into izmeneto when the update writes the row.
const char* const kAtUpdate = "2024-05-06 07:08:09";

// Appends izmeneto and napomena in the order withExtraColumns names them.
UndoRow with(UndoRow row, const char* izmeneto, tariffupdate::UndoValue napomena) {
    row.emplace_back(izmeneto);
    row.push_back(std::move(napomena));
    return row;
}

std::vector<std::string> withExtraColumns(std::vector<std::string> columns) {
    columns.emplace_back("izmeneto");
    columns.emplace_back("napomena");
    return columns;
}

std::vector<ServerColumnsCase> serverColumnsCases() {
    using tariffupdate::UndoColumns;
    // izmeneto is given back with its row even though the update moved it. An inserted row whose
    // napomena still holds the default counts as untouched.
    const UndoColumns moved{.givenBack = {"izmeneto"}, .defaults = {{"napomena", std::nullopt}}};
    UndoColumns referred = moved;
    // Marks the first row of now as one another table refers to. The case using it expects that
    // row kept and named as referenced.
    referred.referenced = {0};
    UndoColumns decimalNote{.givenBack = {"izmeneto"}, .defaults = {{"napomena", "0.1"}}};
    // Fourteen columns: nine copied, three added, izmeneto and napomena. With napomena (index 13)
    // as Decimal, the stored 0.10 matches the default 0.1, so the row is removed.
    decimalNote.kinds.assign(14, mysql::ValueKind::Text);
    decimalNote.kinds[13] = mysql::ValueKind::Decimal;
    // napomena as a FLOAT column would be: left out of what finds a row.
    UndoColumns notExact = moved;
    // Only columns 0 to 12 identify a row. Twins told apart only by napomena are both kept and
    // named.
    for (std::size_t i = 0; i < 13; ++i) notExact.identity.push_back(i);
    return {
        {"TimestampTheUpdateMoved", true, {with(before("1", "0101291000", "a", "3.00"), kBeforeUpdate, {})},
         {with(updated("1", "a", "3.00"), kAtUpdate, {})}, moved, 1, 0, {}, {}},
        {"TimestampMovedWhenThe2019RateWasKept", false, {with(before("2", "0101100000", "x", "7.50"), kBeforeUpdate, {})},
         {with(notListed("2", "7.50"), kAtUpdate, {})}, moved, 1, 0, {}, {}},
        {"InsertedRowAsInserted", true, {}, {with(inserted("9"), kAtUpdate, {})}, moved, 0, 1, {}, {}},
        {"InsertedRowTheApplicationAnnotated", true, {}, {with(inserted("9"), kAtUpdate, "checked")}, moved, 0, 0,
         {"0101210000"}, {}},
        {"InsertedRowWithItsDefaultAsTheTypeWritesIt", true, {}, {with(inserted("9"), kAtUpdate, "0.10")}, decimalNote,
         0, 1, {}, {}},
        {"InsertedRowAnotherTableRefersTo", true, {}, {with(inserted("9"), kAtUpdate, {})}, referred, 0, 0, {},
         {"0101210000"}},
        {"RowsOnlyAnInexactColumnTellsApart", false,
         {with(before("1", "0101291000", "a", "3.00"), kBeforeUpdate, "0.1"),
          with(before("1", "0101291000", "a", "3.00"), kBeforeUpdate, "0.2")},
         {with(updated("1", "a", "3.00"), kAtUpdate, "0.1"), with(updated("1", "a", "3.00"), kAtUpdate, "0.2")},
         notExact, 0, 0, {"0101291000", "0101291000"}, {}},
    };
}

class UndoPlanServerColumns : public ::testing::TestWithParam<ServerColumnsCase> {};

TEST_P(UndoPlanServerColumns, TakeBackWhatTheUpdateAndTheServerWrote) {
    const ServerColumnsCase& c = GetParam();
    UndoTable copy{withExtraColumns(kCopyColumns), c.copy};
    std::vector<std::string> nowColumns = kCopyColumns;
    for (const char* added : {"y2020", "cs2019", "em2019"}) nowColumns.emplace_back(added);
    UndoTable now{withExtraColumns(nowColumns), c.now};
    const auto plan = tariffupdate::planUndo(copy, now, c.primaryKey ? std::vector<std::string>{"id"}
                                                                     : std::vector<std::string>{},
                                             kList, kDescription, c.facts);
    EXPECT_EQ(plan.restores.size(), c.restores);
    EXPECT_EQ(plan.removals.size(), c.removals);
    EXPECT_EQ(plan.keptCodes, c.kept);
    EXPECT_EQ(plan.referencedCodes, c.referenced);
}

INSTANTIATE_TEST_SUITE_P(Rows, UndoPlanServerColumns, ::testing::ValuesIn(serverColumnsCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A note column belongs neither to the copy nor to the update's three, so planUndo throws instead
// of planning.
TEST(UndoPlan, ColumnsNeitherTheCopyNorTheUpdateHasStopIt) {
    UndoTable copy{kCopyColumns, {}};
    std::vector<std::string> nowColumns = kCopyColumns;
    for (const char* added : {"y2020", "cs2019", "em2019", "note"}) nowColumns.emplace_back(added);
    EXPECT_THROW(tariffupdate::planUndo(copy, UndoTable{nowColumns, {}}, {}, kList, kDescription), rtl::Exception);
}

TEST(UndoPlan, NumbersCompareAsTheServerWritesThem) {
    // Trailing zeros do not matter: 12.50 equals 12.5, while 12.51 differs.
    EXPECT_TRUE(tariffupdate::sameNumber("12.50", "12.5"));
    EXPECT_TRUE(tariffupdate::sameNumber("0.00", "0"));
    EXPECT_FALSE(tariffupdate::sameNumber("12.51", "12.5"));
}

}  // namespace
