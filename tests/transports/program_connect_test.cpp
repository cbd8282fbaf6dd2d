// tariffupdate and alter started with --defaults-file naming only how to connect:
// the socket as the system user (unix_socket; no password in the file, none in
// the environment), TLS with the CA and the server's name checked, or the ed25519
// account. Each run must do its whole job: the tariff table as the reference
// update makes it, the altered columns as alter defines them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "tests/alter/gbaza_fixture.h"
#include "tests/mysql_net/own_server.h"
#include "tests/support/console_program.h"
#include "tests/tariffupdate/reference_update.h"
#include "tests/tariffupdate/tarifi_fixture.h"

namespace {

using testing_support::ProgramRun;
using testing_support::ServerAddress;
using testing_support::SqlClient;

std::string systemUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

enum class Way { Socket, VerifiedTls, Ed25519 };

struct ConnectCase {
    const char* name;
    const char* program;
    Way way;
};

class ProgramConnects : public testing::TestWithParam<ConnectCase> {
protected:
    static void SetUpTestSuite() { tlsServer_ = std::make_unique<mysql_net_test::OwnServer>("--with-tls"); }
    static void TearDownTestSuite() { tlsServer_.reset(); }

    void SetUp() override {
        shared_ = testing_support::serverFromEnvironment();
        const ServerAddress target = serverFor(GetParam().way);
        sql_ = std::make_unique<SqlClient>(target);
        prepare(*sql_);
    }
    void TearDown() override {
        sql_->run("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1; DROP DATABASE IF EXISTS gbaza; "
                  "DROP DATABASE IF EXISTS tarifi_reference;");
        std::remove(settingsPath().c_str());
    }

    // The shared test server, or the TLS-only one (set up through its socket).
    ServerAddress serverFor(Way way) const {
        if (way != Way::VerifiedTls) return shared_;
        return {"localhost", tlsServer_->port(), shared_.password, tlsServer_->dir() + "/mysqld.sock"};
    }

    void prepare(const SqlClient& sql) const {
        if (std::string(GetParam().program) == "alter") {
            alter_test::createDatabases(sql);
            return;
        }
        using namespace tariffupdate_test;
        sql.run("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1;");
        const std::vector<TarifiRow> rows = fixtureRows(200);
        createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, rows);
        createDatabaseWithTarifi(sql, "tarifi_reference", KeyLayout::PrimaryKey, rows);
        applyReferenceUpdate(sql, "tarifi_reference");
    }

    // What the administrator writes; only the ed25519 and TLS accounts have a password.
    std::string settingsText(Way way) const {
        switch (way) {
        case Way::Socket:
            return "[client]\nsocket=" + shared_.socket + "\nuser=" + systemUser() + "\n";
        case Way::VerifiedTls:
            return "[client]\nhost=127.0.0.1\nport=" + std::to_string(tlsServer_->port()) +
                   "\nuser=root\npassword=" + shared_.password + "\nssl-ca=" + tlsServer_->dir() +
                   "/tls/ca.pem\nssl-verify-server-cert\n";
        case Way::Ed25519:
            return "[client]\nhost=127.0.0.1\nport=" + std::to_string(shared_.port) +
                   "\nuser=maint_ed25519\npassword=" + shared_.password + "\n";
        }
        return "";
    }

    std::string settingsPath() const { return testing::TempDir() + "connect_" + std::to_string(::getpid()) + ".cnf"; }

    ProgramRun run() const {
        const std::string path = settingsPath();
        std::ofstream(path) << settingsText(GetParam().way);
        ::chmod(path.c_str(), 0600);
        auto environment = testing_support::consoleEnvironment(shared_);
        // Nothing but the file tells the program where to go or what the password is.
        for (const char* name : {"MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD", "MYSQL_UNIX_PORT"}) environment[name] = "";
        return testing_support::runProgram({testing_support::builtProgram(GetParam().program), "--defaults-file=" + path},
                                           environment);
    }

    static std::unique_ptr<mysql_net_test::OwnServer> tlsServer_;
    ServerAddress shared_;
    std::unique_ptr<SqlClient> sql_;
};

std::unique_ptr<mysql_net_test::OwnServer> ProgramConnects::tlsServer_;

TEST_P(ProgramConnects, AndDoesTheWholeJob) {
    const ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (std::string(GetParam().program) == "alter") {
        const auto columns = alter_test::gbazaColumns(*sql_);
        for (const char* table : {"korisnik", "profakturi", "sbroj"})
            EXPECT_EQ(alter_test::columnsOf(columns, table), alter_test::columnsAfter(table)) << table;
        return;
    }
    using namespace tariffupdate_test;
    EXPECT_EQ(contentDifference(tableContent(*sql_, "baza"), tableContent(*sql_, "tarifi_reference")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramConnects,
    testing::Values(ConnectCase{"TariffupdateOverTheSocket", "tariffupdate", Way::Socket},
                    ConnectCase{"TariffupdateOverVerifiedTls", "tariffupdate", Way::VerifiedTls},
                    ConnectCase{"TariffupdateWithEd25519", "tariffupdate", Way::Ed25519},
                    ConnectCase{"AlterOverTheSocket", "alter", Way::Socket},
                    ConnectCase{"AlterOverVerifiedTls", "alter", Way::VerifiedTls},
                    ConnectCase{"AlterWithEd25519", "alter", Way::Ed25519}),
    [](const testing::TestParamInfo<ConnectCase>& each) { return each.param.name; });

}  // namespace
