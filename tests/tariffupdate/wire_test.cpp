// What a fresh update sends before its merge, read on the wire: the server trims
// trailing blanks and semicolons before it logs a statement, so only here does it show
// that a statement goes out exactly as its lines are joined, and that the tariff list
// goes out byte for byte as one statement.
#include <gtest/gtest.h>

#include "tariffupdate/resource/tarifa2020.h"
#include "tests/support/recording_proxy.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/tarifi_fixture.h"

namespace tariffupdate_test {
namespace {

class Wire : public TariffupdateTest {};

TEST_F(Wire, FreshUpdateSendsItsStatementsAsTheirLinesJoined) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, storyRows());
    std::vector<std::string> sent;
    {
        const testing_support::RecordingProxy proxy(server_);
        const testing_support::ProgramRun run = testing_support::runConsoleProgram("tariffupdate", proxy.address());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        sent = proxy.sentByClients();
    }
    ASSERT_EQ(sent.size(), 1u) << "one connection for the whole job";
    const std::vector<std::string> queries = testing_support::textQueries(sent[0]);
    const std::vector<std::string> expectedStart{
        "SELECT GET_LOCK('tariffupdate of baza.tarifi and baza1.tarifi', 0) AS taken",
        "SELECT *\r\nFROM information_schema.schemata\r\nWHERE schema_name='baza1'",
        "SELECT *\r\nFROM information_schema.columns\r\n"
        "WHERE table_schema='baza' AND table_name='tarifi' AND column_name='y2020'",
        "SELECT t.table_type AS table_type, c.column_name AS column_name, c.data_type AS data_type\r\n"
        "FROM information_schema.tables t\r\n"
        "LEFT JOIN information_schema.columns c ON c.table_schema=t.table_schema AND c.table_name=t.table_name\r\n"
        "WHERE t.table_schema='baza' AND t.table_name='tarifa2020'\r\n"
        "ORDER BY c.ordinal_position",
        // How the description of new codes would reach tarifi.opis, before the first change.
        "SELECT c.character_set_name AS charset, s.maxlen AS maxlen\r\n"
        "FROM information_schema.columns c\r\n"
        "LEFT JOIN information_schema.character_sets s ON s.character_set_name=c.character_set_name\r\n"
        "WHERE c.table_schema='baza' AND c.table_name='tarifi' AND c.column_name='opis'",
        "SELECT @@character_set_client AS client,\r\n"
        "  HEX(CONVERT(t.d USING cp1251)) AS stored,\r\n"
        "  HEX(CONVERT(CONVERT(t.d USING cp1251) USING cp1251)) AS read_back\r\n"
        "FROM (SELECT '\xF2\xE0\xF0\xE8\xF4\xE0 2020' AS d) t",
        // The blank at the end of the last line is gone.
        "CREATE TABLE `tarifa2020` (\r\n"
        "  `tarifa` varchar(10) default NULL,\r\n"
        "  `em` varchar(3) default NULL,\r\n"
        "  `cs` decimal(5,2) NOT NULL default '0.00',\r\n"
        "  `ddv` tinyint(2) unsigned default '18'\r\n"
        ") ENGINE=MyISAM DEFAULT CHARSET=cp1251",
        std::string(tariffupdate::tarifa2020Statement()),
        "ALTER TABLE `tarifi`\r\n"
        "  ADD COLUMN `y2020` int(1) NOT NULL default '0',\r\n"
        "  ADD COLUMN `cs2019` decimal(5,2) NOT NULL default '0.00',\r\n"
        "  ADD COLUMN `em2019` char(3) NOT NULL default ''",
        "UPDATE tarifi\r\nSET cs2019=IFNULL(stapka,0), em2019=IFNULL(em,'')\r\nwhere y2019=1 and y2020=0",
        // For the summary: the rows the merge's lookups do not find are not in the list.
        "select count(*) as n from tarifi",
        "select *\r\nfrom tarifa2020",
    };
    ASSERT_GE(queries.size(), expectedStart.size());
    for (std::size_t i = 0; i < expectedStart.size(); ++i) {
        EXPECT_EQ(queries[i].size(), expectedStart[i].size()) << "statement " << i;
        EXPECT_TRUE(queries[i] == expectedStart[i]) << "statement " << i << " begins: " << queries[i].substr(0, 80);
    }
    EXPECT_EQ(queries.back(), "drop table if exists tarifa2020");
}

}  // namespace
}  // namespace tariffupdate_test
