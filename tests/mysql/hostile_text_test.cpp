#include <gtest/gtest.h>

#include "hostile_values.h"
#include "tests/support/sql_client.h"
#include "tests/support/test_server.h"

namespace {

// Hostile text must arrive byte for byte through a parameter, come back through a
// query, be found again by a parameter, and survive a write-back in both the SET
// list and the row identity. Columns use the server's character set, as the
// connection does, so the server converts nothing; the BLOB column compares bytes.
class HostileText : public mysql_test::ServerTest, public testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (HasFatalFailure()) return;
        exec("create table `" + database + "`.t (id int, name varchar(100), raw blob, key (name)) engine=MyISAM");
    }
    const std::string& value() const { return mysql_test::hostileValues()[GetParam()]; }
};

TEST_P(HostileText, RoundTripsThroughParametersAndWriteBack) {
    mysql::TMyCommand insert(*connection, {"insert into t (id, name, raw) values (:id, :name, :raw)"});
    insert.ParamByName("id").SetAsInteger(1);
    insert.ParamByName("name").SetAsString(value());
    insert.ParamByName("raw").SetAsString(value());
    insert.Execute();

    // Found again by a parameter in the WHERE clause (a BLOB compares bytes exactly).
    mysql::TMyQuery byRaw(*connection, {"select * from t where raw=:raw"});
    byRaw.ParamByName("raw").SetAsString(value());
    byRaw.Open();
    ASSERT_EQ(byRaw.RecordCount(), 1u);
    EXPECT_EQ(byRaw.FieldByName("name").AsString(), value());
    EXPECT_EQ(byRaw.FieldByName("raw").AsString(), value());

    // Written back with the hostile text as the row's identity (the indexed column).
    byRaw.Edit();
    byRaw.FieldByName("id").SetAsInteger(2);
    byRaw.FieldByName("raw").SetAsString(value() + "'\\");
    byRaw.Post();
    const auto stored = connection->Execute("select id, name, raw from t").rows;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], "2");
    EXPECT_EQ(stored[0][1], value());
    EXPECT_EQ(stored[0][2], value() + "'\\");

    // The bytes as another client sees them, so a fault shared by writing and reading
    // in this client cannot hide.
    const testing_support::SqlClient client(testing_support::serverFromEnvironment());
    EXPECT_EQ(client.value("select hex(name) from `" + database + "`.t"), mysql_test::hex(value()));
    EXPECT_EQ(client.value("select hex(raw) from `" + database + "`.t"), mysql_test::hex(value() + "'\\"));
}

INSTANTIATE_TEST_SUITE_P(Values, HostileText, testing::Range<std::size_t>(0, mysql_test::hostileValues().size()));

}  // namespace
