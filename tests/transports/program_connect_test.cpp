// tariffupdate and alter started with --defaults-file naming only how to connect:
// the socket as the system user (unix_socket; no password in the file, none in
// the environment), TLS with the CA and the server's name checked, or the ed25519
// account. Each run must do its whole job: the tariff table as the reference
// update makes it, the altered columns as alter defines them. And the settings
// that cannot be had end the run with the client's or the server's own message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "tests/mysql_net/own_server.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/reference_update.h"

namespace {

using testing_support::ProgramRun;
using testing_support::ServerAddress;
using testing_support::SqlClient;

using testing_support::systemUser;

// The shared test server, a TLS-only server of the tests' own (started once when
// first needed, stopped when the test program ends), and a settings file to start
// a program with.
class ProgramSettings {
protected:
    ProgramSettings() : shared_(testing_support::serverFromEnvironment()) {}

    // Started on first use: a TLS server costs seconds to set up.
    static const mysql_net_test::OwnServer& tlsServer() {
        if (!tlsServer_) tlsServer_ = std::make_unique<mysql_net_test::OwnServer>("--with-tls");
        return *tlsServer_;
    }

    std::string settingsPath() const { return testing::TempDir() + "connect_" + std::to_string(::getpid()) + ".cnf"; }

    // Nothing but the file tells the program where to go or what the password is.
    ProgramRun runWith(const std::string& program, const std::string& settings) const {
        const std::string path = settingsPath();
        std::ofstream(path) << settings;
        ::chmod(path.c_str(), 0600);
        ProgramRun run = testing_support::runProgram({testing_support::builtProgram(program), "--defaults-file=" + path},
                                                     testing_support::consoleEnvironment());
        std::remove(path.c_str());
        return run;
    }

    std::string tcpTo(std::uint16_t port, const std::string& user, const std::string& password) const {
        return "[client]\nhost=127.0.0.1\nport=" + std::to_string(port) + "\nuser=" + user +
               "\npassword=" + password + "\n";
    }

    static std::unique_ptr<mysql_net_test::OwnServer> tlsServer_;
    ServerAddress shared_;
};

std::unique_ptr<mysql_net_test::OwnServer> ProgramSettings::tlsServer_;

enum class Way { Socket, VerifiedTls, Ed25519 };

struct ConnectCase {
    const char* name;
    const char* program;
    Way way;
};

class ProgramConnects : public ProgramSettings, public testing::TestWithParam<ConnectCase> {
protected:
    void SetUp() override {
        const ServerAddress target = serverFor(GetParam().way);
        sql_ = std::make_unique<SqlClient>(target);
        prepare(*sql_);
    }
    void TearDown() override {
        sql_->run("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1; DROP DATABASE IF EXISTS gbaza; "
                  "DROP DATABASE IF EXISTS tarifi_reference;");
    }

    // The shared test server, or the TLS-only one (set up through its socket).
    ServerAddress serverFor(Way way) const {
        if (way != Way::VerifiedTls) return shared_;
        return {"localhost", tlsServer().port(), shared_.password, tlsServer().dir() + "/mysqld.sock"};
    }

    void prepare(const SqlClient& sql) const {
        if (std::string(GetParam().program) == "alter") {
            testing_support::createGbazaFixture(sql);
            return;
        }
        using namespace testing_support;
        using tariffupdate_test::applyReferenceUpdate;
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
            return tcpTo(tlsServer().port(), "root", shared_.password) + "ssl-ca=" + tlsServer().dir() +
                   "/tls/ca.pem\nssl-verify-server-cert\n";
        case Way::Ed25519:
            return tcpTo(shared_.port, "maint_ed25519", shared_.password);
        }
        return "";
    }

    std::unique_ptr<SqlClient> sql_;
};

TEST_P(ProgramConnects, AndDoesTheWholeJob) {
    const ProgramRun result = runWith(GetParam().program, settingsText(GetParam().way));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (std::string(GetParam().program) == "alter") {
        const auto columns = testing_support::gbazaColumns(*sql_);
        for (const char* table : {"korisnik", "profakturi", "sbroj"})
            EXPECT_EQ(testing_support::columnsOf(columns, table), testing_support::columnsAfter(table)) << table;
        return;
    }
    EXPECT_EQ(testing_support::contentDifference(testing_support::tableContent(*sql_, "tarifi_reference"),
                                                 testing_support::tableContent(*sql_, "baza")),
              "");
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

enum class Refusal { TlsFromAServerWithout, UnknownCa, MissingSocket, WrongEd25519Password };

struct RefusalCase {
    const char* name;
    Refusal refusal;
};

class ProgramRefused : public ProgramSettings, public testing::TestWithParam<RefusalCase> {
protected:
    std::string missingSocket() const { return testing::TempDir() + "no-server-here.sock"; }

    // The settings and the message tariffupdate must end with.
    std::pair<std::string, std::string> caseOf(Refusal refusal) const {
        switch (refusal) {
        case Refusal::TlsFromAServerWithout:
            return {tcpTo(shared_.port, "root", shared_.password) + "ssl=1\n",
                    "SSL connection error: SSL is required, but the server does not support it"};
        case Refusal::UnknownCa:
            return {tcpTo(tlsServer().port(), "root", shared_.password) + "ssl-ca=" + tlsServer().dir() +
                        "/tls/other-ca.pem\nssl-verify-server-cert\n",
                    "SSL connection error: self-signed certificate in certificate chain"};
        case Refusal::MissingSocket:
            return {"[client]\nsocket=" + missingSocket() + "\nuser=" + systemUser() + "\n",
                    "Can't connect to local server through socket '" + missingSocket() + "' (2)"};
        case Refusal::WrongEd25519Password:
            return {tcpTo(shared_.port, "maint_ed25519", shared_.password + "x"),
                    "Access denied for user 'maint_ed25519'@'127.0.0.1' (using password: YES)"};
        }
        return {};
    }
};

TEST_P(ProgramRefused, WithTheMessageAsItIs) {
    const auto [settings, message] = caseOf(GetParam().refusal);
    const ProgramRun run = runWith("tariffupdate", settings);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tariffupdate: " + message + (message.back() == ')' ? "" : ".") + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProgramRefused,
    testing::Values(RefusalCase{"TlsRequiredFromAServerWithout", Refusal::TlsFromAServerWithout},
                    RefusalCase{"CertificateOfAnUnknownCa", Refusal::UnknownCa},
                    RefusalCase{"MissingSocket", Refusal::MissingSocket},
                    RefusalCase{"WrongEd25519Password", Refusal::WrongEd25519Password}),
    [](const testing::TestParamInfo<RefusalCase>& each) { return each.param.name; });

}  // namespace
