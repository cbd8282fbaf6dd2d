// TLS against a server of the test's own that takes TCP clients over TLS only
// (scripts/testdb --with-tls): a CA and a certificate for localhost and 127.0.0.1
// made at test time, an unrelated CA, and a second address (127.0.0.2) that the
// certificate does not name. The server tells what the session got
// (Ssl_version, Ssl_cipher).
#include <gtest/gtest.h>

#include "own_server.h"
#include "pipelined_load.h"
#include "test_server_env.h"
#include "tests/support/sql_client.h"

namespace {

using mysql::EMyError;
using mysql::Protocol;
using mysql::SslMode;
using mysql_net_test::OwnServer;

class TlsServer : public testing::Test {
protected:
    // Runs once per test suite, so each parameterised suite derived from this fixture starts its
    // own server with "--with-tls", and all tests in that suite share it until TearDownTestSuite
    // resets the pointer and stops it.
    static void SetUpTestSuite() { server_ = std::make_unique<OwnServer>("--with-tls"); }
    static void TearDownTestSuite() { server_.reset(); }

    static mysql::ConnectParams params(SslMode mode, const std::string& ca = "ca.pem") {
        mysql::ConnectParams p;
        p.host = "127.0.0.1";
        p.port = server_->port();
        p.password = testing_support::serverFromEnvironment().password;
        p.tls.mode = mode;
        if (!ca.empty()) p.tls.ca = server_->dir() + "/tls/" + ca;
        return p;
    }

    // Returns the Value column (index 1) of the first matching row. It returns "" when no row
    // matches or the value is NULL. The name is pasted into the SQL unquoted, so it must be a
    // plain status name.
    static std::string status(mysql::Session& session, const std::string& name) {
        const auto result = session.query("SHOW SESSION STATUS LIKE '" + name + "'");
        return result.rows.empty() ? "" : result.rows[0][1].value_or("");
    }

    // Shared by every fixture derived from TlsServer; it is only valid between SetUpTestSuite and
    // TearDownTestSuite.
    static std::unique_ptr<OwnServer> server_;
};

std::unique_ptr<OwnServer> TlsServer::server_;

// A setting that must get TLS up. The host and protocol override what params sets, and an empty ca
// means no CA file.
struct GoodCase {
    const char* name;
    SslMode mode;
    std::string host;
    Protocol protocol;
    std::string ca;
};

class TlsLogsIn : public TlsServer, public testing::WithParamInterface<GoodCase> {};

TEST_P(TlsLogsIn, OverTls) {
    const GoodCase& c = GetParam();
    auto p = params(c.mode, c.ca);
    p.host = c.host;
    p.protocol = c.protocol;
    if (c.host == "127.0.0.2") p.user = "nobody";  // the account is for 127.0.0.1: getting as far as the server is the point
    // A failure passes only as 1045 for 127.0.0.2. There VerifyCa skips the name check, so TLS was
    // set up and only the account lookup refused.
    try {
        auto session = mysql::Session::open(p);
        EXPECT_NE(status(*session, "Ssl_version"), "");
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 1045) << error.message();
        EXPECT_EQ(c.host, "127.0.0.2") << error.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TlsLogsIn,
    testing::Values(GoodCase{"VerifiedAddress", SslMode::VerifyIdentity, "127.0.0.1", Protocol::Auto, "ca.pem"},
                    GoodCase{"VerifiedName", SslMode::VerifyIdentity, "localhost", Protocol::Tcp, "ca.pem"},
                    GoodCase{"ChainOnlyIgnoresTheName", SslMode::VerifyCa, "127.0.0.2", Protocol::Auto, "ca.pem"},
                    GoodCase{"PreferredWithoutCa", SslMode::Preferred, "127.0.0.1", Protocol::Auto, ""},
                    GoodCase{"RequiredIgnoresAnUnrelatedCa", SslMode::Required, "127.0.0.1", Protocol::Auto,
                             "other-ca.pem"}),
    [](const testing::TestParamInfo<GoodCase>& each) { return each.param.name; });

// reason is the text the message must carry after "SSL connection error: ".
struct BadCase {
    const char* name;
    SslMode mode;
    std::string host;
    std::string ca;
    std::string reason;
};

class TlsRefused : public TlsServer, public testing::WithParamInterface<BadCase> {};

// Certificate checks fail inside the TLS handshake, so the error is the client's 2026 and not an
// access error from the server.
TEST_P(TlsRefused, BeforeTheLogin) {
    const BadCase& c = GetParam();
    auto p = params(c.mode, c.ca);
    p.host = c.host;
    try {
        mysql::Session::open(p);
        FAIL() << "logged in";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2026) << error.message();
        EXPECT_EQ(error.message(), "SSL connection error: " + c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsRefused,
    testing::Values(BadCase{"WrongCa", SslMode::VerifyCa, "127.0.0.1", "other-ca.pem",
                            "self-signed certificate in certificate chain"},
                    BadCase{"WrongCaWithIdentity", SslMode::VerifyIdentity, "127.0.0.1", "other-ca.pem",
                            "self-signed certificate in certificate chain"},
                    BadCase{"AddressNotInTheCertificate", SslMode::VerifyIdentity, "127.0.0.2", "ca.pem",
                            "IP address mismatch"}),
    [](const testing::TestParamInfo<BadCase>& each) { return each.param.name; });

// The empty tlsVersion or cipher places no restriction on the client. expectedVersion is what the
// server's Ssl_version must report.
struct VersionCase {
    const char* name;
    std::string tlsVersion;
    std::string cipher;
    std::string expectedVersion;
    std::string expectedCipher;  // empty: any
};

class TlsChoices : public TlsServer, public testing::WithParamInterface<VersionCase> {};

// With VerifyIdentity and the default ca.pem, only the version and cipher vary. In OlderCipher the
// version is left open, but that ECDHE suite exists only up to TLS 1.2, so the server must report
// TLSv1.2.
TEST_P(TlsChoices, AreWhatTheServerSees) {
    const VersionCase& c = GetParam();
    auto p = params(SslMode::VerifyIdentity);
    p.tls.tlsVersion = c.tlsVersion;
    p.tls.cipher = c.cipher;
    auto session = mysql::Session::open(p);
    EXPECT_EQ(status(*session, "Ssl_version"), c.expectedVersion);
    if (!c.expectedCipher.empty()) {
        EXPECT_EQ(status(*session, "Ssl_cipher"), c.expectedCipher);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TlsChoices,
    testing::Values(VersionCase{"Tls12Only", "TLSv1.2", "", "TLSv1.2", ""},
                    VersionCase{"Tls13Only", "TLSv1.3", "", "TLSv1.3", ""},
                    VersionCase{"OlderCipher", "", "ECDHE-ECDSA-AES128-GCM-SHA256", "TLSv1.2",
                                "ECDHE-ECDSA-AES128-GCM-SHA256"},
                    VersionCase{"Tls13Suite", "", "TLS_CHACHA20_POLY1305_SHA256", "TLSv1.3",
                                "TLS_CHACHA20_POLY1305_SHA256"}),
    [](const testing::TestParamInfo<VersionCase>& each) { return each.param.name; });

// Settings the client cannot use are refused with 2026, and the message names the offending value.
// Here that is a CA file that does not exist, then a version string the client does not know.
TEST_F(TlsServer, UnusableSettingsAreNamed) {
    auto p = params(SslMode::Required, "missing-ca.pem");
    try {
        mysql::Session::open(p);
        FAIL() << "logged in";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2026);
        EXPECT_NE(error.message().find("missing-ca.pem"), std::string::npos) << error.message();
    }
    // Rebuilding p drops the missing CA from the first half and goes back to ca.pem.
    p = params(SslMode::Required);
    p.tls.tlsVersion = "TLSv9";
    try {
        mysql::Session::open(p);
        FAIL() << "logged in";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.message(), "SSL connection error: unknown TLS version 'TLSv9' in tls-version");
    }
}

// An account that requires a client certificate signed by the server's CA.
TEST_F(TlsServer, ClientCertificateIsPresented) {
    // Created as root over the own server's Unix socket with an empty password. IF NOT EXISTS
    // keeps a rerun against the same server from failing.
    testing_support::SqlClient({"localhost", server_->port(), "", server_->dir() + "/mysqld.sock"})
        .run("CREATE USER IF NOT EXISTS 'maint_x509'@'127.0.0.1' REQUIRE X509");
    // The account has an empty password, so only the missing client certificate can make the
    // server refuse it, with 1045.
    auto p = params(SslMode::VerifyIdentity);
    p.user = "maint_x509";
    p.password.clear();
    try {
        mysql::Session::open(p);
        FAIL() << "logged in without a certificate";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 1045) << error.message();
    }
    // A certificate signed by the server's CA, with its matching key, lets the same account log
    // in.
    p.tls.cert = server_->dir() + "/tls/client.pem";
    p.tls.key = server_->dir() + "/tls/client-key.pem";
    auto session = mysql::Session::open(p);
    EXPECT_EQ(session->query("SELECT CURRENT_USER()").rows.at(0).at(0).value_or(""), "maint_x509@127.0.0.1");
    // The server's key paired with the client certificate is rejected on the client side as 2026
    // before any login.
    p.tls.key = server_->dir() + "/tls/server-key.pem";
    try {
        mysql::Session::open(p);
        FAIL() << "a key that does not match the certificate was taken";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2026);
        EXPECT_NE(error.message().find("key values mismatch"), std::string::npos) << error.message();
    }
}

// The pipelined load is run only after Ssl_version confirms that the session really is encrypted.
TEST_F(TlsServer, PipelinedQueriesGoOutAndComeBackSideBySide) {
    auto session = mysql::Session::open(params(SslMode::VerifyIdentity));
    ASSERT_NE(status(*session, "Ssl_version"), "");
    mysql_net_test::expectPipelinedLoadAnswered(*session);
}

// The server of the shared environment has no TLS at all.
TEST(TlsRequired, AgainstAServerWithoutTlsIsRefused) {
    // The shared server offers no TLS, so Required must stop the login with 2026 before any
    // credentials go out.
    auto p = mysql_net_test::serverParams();
    p.tls.mode = SslMode::Required;
    try {
        mysql::Session::open(p);
        FAIL() << "logged in";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2026);
        EXPECT_EQ(error.message(), "SSL connection error: SSL is required, but the server does not support it");
    }
}

}  // namespace
