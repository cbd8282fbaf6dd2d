// What the server is, as both programs judge it before any change, on the test
// server made to look the part: a read-only server that replicates from no primary
// is called read-only; an account that cannot read the replication status on a
// server that has replicated before cannot tell whether it is a replica, and the
// run changes nothing, naming the privilege that tells.
#include <gtest/gtest.h>

#include "live/cluster/server_checks.h"
#include "live/failure_advice.h"
#include "tests/support/test_server.h"

namespace cluster_test {
namespace {

struct RoleCase {
    const char* name;
    bool readOnly;
    bool replicatedBefore;  // the server has applied a replicated change (@@gtid_slave_pos)
    const char* privilege;  // given to the account beside SELECT, "" for none
    const char* refusal;    // how the message begins, "" where the run goes on
    const char* alsoSays;
};

const RoleCase kRoles[] = {
    {"ReadOnlyNeverAReplica", true, false, "", "this server is read-only (read_only is ON) and replicates from no primary",
     "run the update on the server the application writes to"},
    {"CannotTellAfterReplicating", false, true, "",
     "this account cannot tell whether the server replicates from a primary (reading the replication status needs "
     "the privilege SLAVE MONITOR) and the server has replicated before: nothing is changed",
     "GRANT SLAVE MONITOR ON *.* TO 'role_check'@'%';"},
    {"ReadOnlyAndCannotTell", true, true, "", "this server is read-only, and this account cannot tell", "SLAVE MONITOR"},
    {"NeverReplicatedWithoutThePrivilege", false, false, "", "", ""},
    {"ThePrivilegeTellsAfterReplicating", false, true, ", SLAVE MONITOR", "", ""},
};

class ServerRole : public mysql_test::ServerTest, public ::testing::WithParamInterface<RoleCase> {
protected:
    void TearDown() override {
        exec("SET GLOBAL read_only=0");
        exec("SET GLOBAL gtid_slave_pos=''");
        exec("DROP USER IF EXISTS 'role_check'@'%'");
        ServerTest::TearDown();
    }
};

TEST_P(ServerRole, IsNamedAsItIsAndAServerThatMayReplicateIsNotChanged) {
    const RoleCase& role = GetParam();
    exec("DROP USER IF EXISTS 'role_check'@'%'");
    exec("CREATE USER 'role_check'@'%' IDENTIFIED BY 'role-check'");
    exec(std::string("GRANT SELECT") + role.privilege + " ON *.* TO 'role_check'@'%'");
    if (role.replicatedBefore) exec("SET GLOBAL gtid_slave_pos='0-1-5'");
    if (role.readOnly) exec("SET GLOBAL read_only=1");
    mysql::ConnectParams params = connection->Params();
    params.user = "role_check";
    params.password = "role-check";
    mysql::TMyConnection account(params);
    try {
        EXPECT_FALSE(live::cluster::refuseUnsafeServer(account, {}));
        EXPECT_STREQ(role.refusal, "") << "the server was let through";
    } catch (const live::EAdvisedError& refused) {
        const std::string message = refused.what();
        ASSERT_STRNE(role.refusal, "") << message;
        EXPECT_TRUE(message.starts_with(role.refusal)) << message;
        EXPECT_NE(message.find(role.alsoSays), std::string::npos) << message;
        EXPECT_EQ(message.find("replica (read-only)"), std::string::npos) << message;
        EXPECT_EQ(refused.advice().remedy, rtl::Remedy::FixFirst);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRole, ::testing::ValuesIn(kRoles),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace cluster_test
