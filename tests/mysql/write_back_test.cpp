/*
 * Checks that a row edited through a TMyQuery is written back to the server's tarifi table, and
 * only that row, across several key layouts. Each test builds the table with createTarifi, fills
 * it with insert, and opens a query on the test connection. It edits rows through mergeInto or
 * direct field setters and reads the stored result back through admin with table(). Other tests
 * cover when the write-back raises "Update failed" with the count it found, when it sends nothing,
 * how many statements it costs, which database it targets, and how cached updates wait for
 * ApplyUpdates or are dropped on Close.
 */
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "tests/support/test_server.h"

namespace {

using Rows = std::vector<std::string>;

// The tariff table of the merge in several key layouts. Every layout has the same
// columns, so one edit works on all of them.
class WriteBack : public mysql_test::ServerTest {
protected:
    // The keys text is placed right after the last column inside the column list, so it must begin
    // with a comma or be empty, as in ", primary key (tarifa)".
    void createTarifi(const std::string& keys) {
        exec("create table `" + database + "`.tarifi (tarifa varchar(10), tar1 char(4), tar2 char(2), "
             "opis text, stapka decimal(5,2), em char(3), ddv tinyint, y2020 int(1) not null default 0, "
             "vaziod date, vazido date" + keys + ") engine=MyISAM");
    }
    // The values text follows VALUES as it stands, so several comma-separated tuples insert
    // several rows in one statement.
    void insert(const std::string& values) { exec("insert into `" + database + "`.tarifi values " + values); }
    // The rows are read through admin and ordered by tarifa, tar2 and em, so rows that share a
    // tarifa still come in a fixed order. Each row is its eight cells joined by '|', with NULL
    // shown as NULL, for example "0101210000|0101|21|5.00|PCS|18|0|2019-12-31".
    Rows table() {
        return mysql_test::rowsAsText(*admin, "select tarifa, tar1, tar2, stapka, em, ddv, y2020, vazido from `" +
                                                  database + "`.tarifi order by tarifa, tar2, em");
    }
    // The merge's update of one fetched row.
    static void mergeInto(mysql::TMyQuery& query, const std::string& rate, const std::string& unit, int vat) {
        // Edit must come before the setters, and the write-back happens only at Post. Any error
        // Post raises propagates to the caller, which is how expectUpdateFailed sees it.
        query.Edit();
        query.FieldByName("stapka").SetAsString(rate);
        query.FieldByName("em").SetAsString(unit);
        query.FieldByName("ddv").SetAsInteger(vat);
        query.FieldByName("y2020").SetAsInteger(1);
        query.FieldByName("vazido").SetAsString("2020-12-31");
        query.Post();
    }
    // If Post succeeds, ADD_FAILURE records it and the test goes on. On failure, the message must
    // carry the reported count exactly. The dynamic_cast requires the error's type to derive from
    // EStatementRanError, and the streamed text is shown only when it does not.
    void expectUpdateFailed(mysql::TMyQuery& query, int found) {
        try {
            mergeInto(query, "12.5", "KGM", 5);
            ADD_FAILURE() << "the write-back matched one row";
        } catch (const mysql::EDatabaseError& e) {
            EXPECT_EQ(e.message(), "Update failed. Found " + std::to_string(found) + " records.");
            EXPECT_EQ(e.className(), "EDatabaseError");
            EXPECT_NE(dynamic_cast<const mysql::EStatementRanError*>(&e), nullptr) << "raised as a check before sending";
        }
    }
};

// The two rows share tar1 '0101' but differ in tarifa and tar2, so every layout in the suite can
// tell them apart. The second row has stapka 0 and a NULL vazido.
const char* const kTwoCodes =
    "('0101210000','0101','21','\xEA\xEE\xED\xE8',5.00,'PCS',18,0,'2019-01-01','2019-12-31'),"
    "('0101291000','0101','29','x',0,'KGM',18,0,'2019-01-01',NULL)";

struct KeyLayout {
    std::string name;
    std::string keys;
};

// Makes gtest print the layout's name in test output instead of the struct's bytes.
void PrintTo(const KeyLayout& layout, std::ostream* os) { *os << layout.name; }

class WriteBackByLayout : public WriteBack, public testing::WithParamInterface<KeyLayout> {};

TEST_P(WriteBackByLayout, UpdatesExactlyTheEditedRow) {
    createTarifi(GetParam().keys);
    insert(kTwoCodes);
    // The SQL is given as separate pieces, and :tar is a named parameter filled by ParamByName.
    // The table is unqualified, so it is looked up in the connection's current database.
    mysql::TMyQuery dopolna1(*connection, {"select *", "from tarifi", "where tarifa=:tar"});
    dopolna1.ParamByName("tar").SetAsString("0101291000");
    dopolna1.Open();
    mergeInto(dopolna1, "12.5", "MTK", 5);
    // The first row must come back exactly as inserted under every layout, including the one with
    // no key.
    EXPECT_EQ(table(), (Rows{"0101210000|0101|21|5.00|PCS|18|0|2019-12-31",
                             "0101291000|0101|29|12.50|MTK|5|1|2020-12-31"}));
    // The query shows what was written, and a second edit starts from there.
    EXPECT_EQ(dopolna1.FieldByName("stapka").AsString(), "12.5");
    // Only em differs from what the first edit wrote (MTK becomes KGM), so this second Post checks
    // that the query's row now holds the written values.
    mergeInto(dopolna1, "12.5", "KGM", 5);
    EXPECT_EQ(table().back(), "0101291000|0101|29|12.50|KGM|5|1|2020-12-31");
}

// The unique key is on tar2 alone, where the two rows hold 21 and 29. Two layouts have only
// non-unique indexes, and one has no key at all.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WriteBackByLayout,
    testing::Values(KeyLayout{"primary key", ", primary key (tarifa)"},
                    KeyLayout{"two-column primary key", ", primary key (tar1, tar2)"},
                    KeyLayout{"non-unique index only", ", key (tarifa)"},
                    KeyLayout{"two-column index only", ", key (tar1, tar2)"},
                    KeyLayout{"unique key", ", unique key (tar2)"},
                    KeyLayout{"no key", ""}));

TEST_F(WriteBack, TwoColumnIndexTellsApartRowsSharingItsFirstColumn) {
    createTarifi(", key (tar1, tar2)");
    insert(kTwoCodes);
    // Both rows match tar1 '0101'. Ordering by tar2 makes the loop visit 21 and then 29, and the
    // ASSERT stops the test before the loop if the filter found another count.
    mysql::TMyQuery query(*connection, {"select * from tarifi where tar1='0101' order by tar2"});
    query.Open();
    ASSERT_EQ(query.RecordCount(), 2u);
    while (!query.Eof()) {
        mergeInto(query, "3.7", "LPA", 18);
        query.Next();
    }
    EXPECT_EQ(table(), (Rows{"0101210000|0101|21|3.70|LPA|18|1|2020-12-31",
                             "0101291000|0101|29|3.70|LPA|18|1|2020-12-31"}));
}

TEST_F(WriteBack, WithoutKeysNullIdentityValuesAreMatchedWithIsNull) {
    createTarifi("");
    // The first row has NULL in tarifa, tar2, opis and em. In SQL, a comparison with = NULL
    // matches no row, so only an IS NULL condition can find this row again.
    insert("(NULL,'0101',NULL,NULL,5,NULL,18,0,NULL,NULL), ('0101210000','0101','21','a',5,'PCS',18,0,NULL,NULL)");
    mysql::TMyQuery query(*connection, {"select * from tarifi where tarifa is null"});
    query.Open();
    mergeInto(query, "0", "GRM", 5);
    // NULL sorts first under the table's ORDER BY, and the second row keeps its original values.
    EXPECT_EQ(table(), (Rows{"NULL|0101|NULL|0.00|GRM|5|1|2020-12-31",
                             "0101210000|0101|21|5.00|PCS|18|0|NULL"}));
}

// Two rows the write-back cannot tell apart: the first one's update changes both,
// and the error says how many it found.
struct SharedIdentity {
    std::string name;
    std::string keys;
    // The insert text for the two rows. Both rows look the same to the write-back under the case's
    // keys.
    std::string rows;
    Rows changed;  // the table afterwards
};

void PrintTo(const SharedIdentity& shared, std::ostream* os) { *os << shared.name; }

class WriteBackOfSharedIdentity : public WriteBack, public testing::WithParamInterface<SharedIdentity> {};

// The query has no ORDER BY, and either row can be the one edited, because their identifying
// values are the same.
TEST_P(WriteBackOfSharedIdentity, FailsWithTheCountFoundAfterBothAreChanged) {
    createTarifi(GetParam().keys);
    insert(GetParam().rows);
    mysql::TMyQuery query(*connection, {"select * from tarifi"});
    query.Open();
    // The error is raised after the UPDATE has already changed both rows, which the following
    // table check confirms.
    expectUpdateFailed(query, 2);
    EXPECT_EQ(table(), GetParam().changed);
}

// In the first case the rows share tarifa under a non-unique key and differ only in tar2 (21 and
// 22). In the second case the rows are identical and the table has no key.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBackOfSharedIdentity,
    testing::Values(SharedIdentity{"rows sharing the indexed code", ", key (tarifa)",
                                   "('0101210000','0101','21','a',5,'PCS',18,0,NULL,NULL), "
                                   "('0101210000','0101','22','b',5,'PCS',18,0,NULL,NULL)",
                                   {"0101210000|0101|21|12.50|KGM|5|1|2020-12-31",
                                    "0101210000|0101|22|12.50|KGM|5|1|2020-12-31"}},
                    SharedIdentity{"identical rows without keys", "",
                                   "('0101210000','0101','21','a',5,'PCS',18,0,NULL,NULL), "
                                   "('0101210000','0101','21','a',5,'PCS',18,0,NULL,NULL)",
                                   {"0101210000|0101|21|12.50|KGM|5|1|2020-12-31",
                                    "0101210000|0101|21|12.50|KGM|5|1|2020-12-31"}}));

TEST_F(WriteBack, RowGoneMeanwhileFailsWithNoneFound) {
    createTarifi(", primary key (tarifa)");
    insert(kTwoCodes);
    mysql::TMyQuery query(*connection, {"select * from tarifi order by tarifa"});
    query.Open();
    // The row is deleted after Open, so the query still holds it, but the UPDATE finds nothing.
    exec("delete from `" + database + "`.tarifi where tarifa='0101210000'");
    expectUpdateFailed(query, 0);
    // A failed Post leaves the query in edit state.
    EXPECT_TRUE(query.Editing());
    // Cancel leaves the edit state so that Next can move on. The second row still exists, so its
    // write-back matches one row.
    query.Cancel();
    query.Next();
    EXPECT_NO_THROW(mergeInto(query, "1", "KGM", 5));
}

TEST_F(WriteBack, ValueTheServerStoresUnchangedStillMatches) {
    createTarifi(", primary key (tarifa)");
    insert(kTwoCodes);
    mysql::TMyQuery query(*connection, {"select * from tarifi order by tarifa"});
    query.Open();
    // CHAR drops trailing blanks: "PCS " differs from the fetched "PCS" here but not
    // on the server, so the UPDATE changes no row yet matches one.
    query.Edit();
    query.FieldByName("em").SetAsString("PCS ");
    EXPECT_NO_THROW(query.Post());
    // The stored em stays PCS because the server drops the trailing blank.
    EXPECT_EQ(table().front(), "0101210000|0101|21|5.00|PCS|18|0|2019-12-31");
}

TEST_F(WriteBack, SameValuesByTypeSendNothing) {
    createTarifi(", primary key (tarifa)");
    insert(kTwoCodes);
    mysql::TMyQuery query(*connection, {"select * from tarifi order by tarifa"});
    query.Open();
    // The baseline is taken after Open, so the SELECT is not counted.
    const long before = mysql_test::statementCount(*connection);
    query.Edit();
    // Each value below equals the fetched one when compared as its column's type: "5" and 5.00 as
    // decimals, "018" and 18 as integers, the same date, and the same text. For this reason Post
    // sends no UPDATE.
    query.FieldByName("stapka").SetAsString("5");  // fetched as 5.00
    query.FieldByName("ddv").SetAsString("018");
    query.FieldByName("vazido").SetAsString("2019-12-31");
    query.FieldByName("em").SetAsString("PCS");
    query.Post();
    EXPECT_FALSE(query.Editing());
    EXPECT_EQ(mysql_test::statementCount(*connection), before + 1);  // only the count itself
}

TEST_F(WriteBack, IndexListIsReadOnceForManyRows) {
    createTarifi(", key (tarifa)");
    insert(kTwoCodes);
    mysql::TMyQuery query(*connection, {"select * from tarifi order by tarifa"});
    query.Open();
    mergeInto(query, "1", "KGM", 5);
    query.Next();
    // The baseline is taken after the first row's write-back, so any read of the table's indexes
    // made for that row falls outside the counted span. A second read would make the difference 3.
    const long before = mysql_test::statementCount(*connection);
    mergeInto(query, "1", "KGM", 5);
    EXPECT_EQ(mysql_test::statementCount(*connection), before + 2);  // the UPDATE and the count
}

TEST_F(WriteBack, TargetsTheColumnsOwnDatabase) {
    createTarifi(", primary key (tarifa)");
    insert(kTwoCodes);
    // A copy of the table with the same rows in a second database. Only the copy's first row may
    // change.
    exec("CREATE DATABASE IF NOT EXISTS `" + database + "_1`");
    exec("create table `" + database + "_1`.tarifi like `" + database + "`.tarifi");
    exec("insert into `" + database + "_1`.tarifi select * from `" + database + "`.tarifi");
    // Read from the other database while this one is current: the UPDATE must go there.
    mysql::TMyQuery query(*connection, {"select * from `" + database + "_1`.tarifi order by tarifa"});
    query.Open();
    mergeInto(query, "7", "KGM", 18);
    EXPECT_EQ(mysql_test::rowsAsText(*admin, "select stapka from `" + database + "_1`.tarifi order by tarifa").front(),
              "7.00");
    // The table in the connection's current database keeps its first row unchanged.
    EXPECT_EQ(table().front(), "0101210000|0101|21|5.00|PCS|18|0|2019-12-31");
    exec("DROP DATABASE `" + database + "_1`");
}

TEST_F(WriteBack, CachedUpdatesWaitForApplyUpdates) {
    createTarifi(", primary key (tarifa)");
    insert(kTwoCodes);
    // With cachedUpdates set, Post keeps the change in the query and sends nothing until
    // ApplyUpdates.
    mysql::TMyQuery dopolna(*connection, {"select * from tarifi order by tarifa"}, {.cachedUpdates = true});
    dopolna.Open();
    mergeInto(dopolna, "1", "KGM", 5);
    dopolna.Next();
    mergeInto(dopolna, "2", "KGM", 5);
    EXPECT_EQ(dopolna.PendingUpdates(), 2u);
    EXPECT_EQ(dopolna.FieldByName("stapka").AsString(), "2");  // the query shows the pending value
    // The server still holds the second row as inserted while both updates are pending.
    EXPECT_EQ(table()[1], "0101291000|0101|29|0.00|KGM|18|0|NULL");
    // Both pending updates are sent here, and the pending count drops to 0.
    dopolna.ApplyUpdates();
    EXPECT_EQ(dopolna.PendingUpdates(), 0u);
    EXPECT_EQ(table(), (Rows{"0101210000|0101|21|1.00|KGM|5|1|2020-12-31",
                             "0101291000|0101|29|2.00|KGM|5|1|2020-12-31"}));
}

TEST_F(WriteBack, ClosingDiscardsPendingCachedUpdates) {
    createTarifi(", primary key (tarifa)");
    insert(kTwoCodes);
    mysql::TMyQuery dopolna(*connection, {"select * from tarifi order by tarifa"}, {.cachedUpdates = true});
    dopolna.Open();
    mergeInto(dopolna, "1", "KGM", 5);
    // Closing with an update still pending drops it. After reopening, stapka comes from the
    // server, where 5.00 was never changed, and AsString gives "5".
    dopolna.Close();
    dopolna.Open();
    EXPECT_EQ(dopolna.FieldByName("stapka").AsString(), "5");
    EXPECT_EQ(dopolna.PendingUpdates(), 0u);
}

}  // namespace
