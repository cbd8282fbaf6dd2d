// A server set up as Debian's stock one: utf8mb4 by default, root logging in by
// unix_socket over the server's socket. Run as root with no settings file, no
// account and no password anywhere (only the socket's place is named: a stock
// server's is the programs' default), both programs do their whole job, the text
// arrives as the application reads it, and a second start changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/mysql_net/own_server.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/program_copy.h"
#include "tests/support/server_env.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/reference_update.h"

namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

TEST(StockDebianServer, BothProgramsRunAsRootWithNoSetting) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the system's root logs in as root by unix_socket";
    const mysql_net_test::OwnServer server("--character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci");
    ServerAddress address = serverFromEnvironment();
    address.port = server.port();
    address.socket = server.dir() + "/mysqld.sock";
    const std::string socket = address.socket;
    const SqlClient sql(address);  // the fixtures' own client

    createGbazaFixture(sql);  // also an empty baza, which alter needs
    const std::vector<TarifiRow> rows = fixtureRows(200);
    createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, rows);
    createDatabaseWithTarifi(sql, "tarifi_reference", KeyLayout::PrimaryKey, rows);
    tariffupdate_test::applyReferenceUpdate(sql, "tarifi_reference");

    // Nothing of the test server's account reaches the programs: an empty
    // maintenance.cnf beside each copy, no MYSQL_* variables.
    std::map<std::string, std::string> environment = consoleEnvironment();
    for (const char* name : {"MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD", "MYSQL_UNIX_PORT"}) environment[name] = "";
    for (const char* program : {"tariffupdate", "alter"}) {
        SCOPED_TRACE(program);
        const ProgramCopy copy(program, "");
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const std::string before = start == 2 ? checksum(sql, "baza.tarifi") : "";
            const ProgramRun run = runProgram({copy.path(), "--socket=" + socket}, environment);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            if (std::string(program) == "tariffupdate" && start == 2) {
                EXPECT_EQ(checksum(sql, "baza.tarifi"), before) << "a second start changes nothing";
            }
        }
    }
    EXPECT_EQ(contentDifference(tableContent(sql, "tarifi_reference"), tableContent(sql, "baza")), "");
    const ResultRows columns = gbazaColumns(sql);
    for (const char* table : {"korisnik", "profakturi", "sbroj"}) {
        EXPECT_EQ(columnsOf(columns, table), columnsAfter(table)) << table;
    }
}

}  // namespace
