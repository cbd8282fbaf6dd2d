// A connection's long wait, shown as the server tells it: a second client holds a
// table or a row, the connection under test waits for it (a few seconds, then its
// lock wait timeout ends the statement), and its display gets what it waits for
// and who holds it, then "" once the answer came.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "live/lock_wait.h"
#include "live/wait_watch.h"
#include "mysql/net/errors.h"
#include "tests/support/test_server.h"

namespace {

using mysql_test::scalar;

enum class Holding {
    TableLockedForReading,  // LOCK TABLES t READ, in the same database
    TableInATransaction,    // START TRANSACTION; a read of t, from no database
    RowForUpdate,           // an InnoDB row, SELECT ... FOR UPDATE
};

enum class Watched { Root, WithoutProcess };

struct WaitCase {
    const char* name;
    Holding holding;
    bool lockInfoLoaded;  // the server lists its metadata locks (plugin metadata_lock_info)
    Watched watched;
    const char* waitsFor;  // the text names this wait...
    const char* held;      // ...and this (with the holder's id after it); nullptr: no holder shown
};

void PrintTo(const WaitCase& value, std::ostream* out) { *out << value.name; }

const WaitCase kCases[] = {
    {"PossibleHolderFromTheProcessList", Holding::TableLockedForReading, false, Watched::Root,
     "Waiting for table metadata lock (@.t)", "; possibly held by connection "},
    {"HolderFromTheServersMetadataLocks", Holding::TableInATransaction, true, Watched::Root,
     "Waiting for table metadata lock (@.t)", "; held by connection "},
    {"RowLockHolderFromInnodb", Holding::RowForUpdate, false, Watched::Root, "waiting for a row lock (@.t)",
     "; held by connection "},
    {"OnlyItsOwnStateWithoutTheProcessPrivilege", Holding::TableLockedForReading, false, Watched::WithoutProcess,
     "Waiting for table metadata lock (@.t)", nullptr},
};

class WaitWatch : public mysql_test::ServerTest, public testing::WithParamInterface<WaitCase> {
protected:
    void TearDown() override {
        holder_.reset();
        if (pluginInstalled_) exec("UNINSTALL SONAME 'metadata_lock_info'");
        exec("DROP USER IF EXISTS 'wait_watched'@'%'");
        ServerTest::TearDown();
    }

    void loadLockInfo() {
        if (adminScalar("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME='METADATA_LOCK_INFO'") ==
            "1") {
            return;
        }
        exec("INSTALL SONAME 'metadata_lock_info'");
        pluginInstalled_ = true;
    }

    // A client of its own; in the test's database or in none.
    std::unique_ptr<mysql::TMyConnection> client(bool inDatabase) {
        mysql::ConnectParams params = connection->Params();
        if (!inDatabase) params.database.clear();
        return std::make_unique<mysql::TMyConnection>(params);
    }

    void withoutProcessPrivilege() {
        exec("CREATE USER 'wait_watched'@'%' IDENTIFIED BY 'w4it-watched'");
        exec("GRANT ALL ON `" + database + "`.* TO 'wait_watched'@'%'");
        mysql::ConnectParams params = connection->Params();
        params.user = "wait_watched";
        params.password = "w4it-watched";
        connection = std::make_unique<mysql::TMyConnection>(params);
    }

    std::string hold(Holding holding) {
        const std::string table = "`" + database + "`.t";
        switch (holding) {
        case Holding::TableLockedForReading:
            holder_ = client(true);
            holder_->Execute("LOCK TABLES t READ");
            break;
        case Holding::TableInATransaction:
            holder_ = client(false);
            holder_->Execute("START TRANSACTION");
            holder_->Execute("SELECT COUNT(*) FROM " + table);
            break;
        case Holding::RowForUpdate:
            holder_ = client(true);
            holder_->Execute("START TRANSACTION");
            holder_->Execute("SELECT * FROM t WHERE id=1 FOR UPDATE");
            break;
        }
        return *scalar(*holder_, "SELECT CONNECTION_ID()");
    }

    std::unique_ptr<mysql::TMyConnection> holder_;
    bool pluginInstalled_ = false;
};

TEST_P(WaitWatch, TheDisplayNamesTheWaitAndWhoHoldsIt) {
    const WaitCase& waitCase = GetParam();
    exec("CREATE TABLE `" + database + "`.t (id int PRIMARY KEY, v int) ENGINE=" +
         (waitCase.holding == Holding::RowForUpdate ? "InnoDB" : "MyISAM"));
    exec("INSERT INTO `" + database + "`.t VALUES (1, 1), (2, 2)");
    if (waitCase.lockInfoLoaded) loadLockInfo();
    const std::string holderId = hold(waitCase.holding);  // root's
    if (waitCase.watched == Watched::WithoutProcess) withoutProcessPrivilege();

    std::vector<std::string> shown;
    live::watchWaits(*connection, [&](const std::string& text) { shown.push_back(text); });
    connection->Execute("SET SESSION lock_wait_timeout=4, innodb_lock_wait_timeout=4");
    try {
        connection->Execute(waitCase.holding == Holding::RowForUpdate ? "UPDATE t SET v=3 WHERE id=1"
                                                                      : "ALTER TABLE t ADD w int");
        ADD_FAILURE() << "the statement did not wait for the holder";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 1205) << error.message();
    }

    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), "") << "the display is given back once the answer came";
    std::string waitsFor = waitCase.waitsFor;
    waitsFor.replace(waitsFor.find('@'), 1, database);
    const std::string& text = shown.front();
    EXPECT_EQ(text.rfind("waiting 2 s: ", 0), 0u) << text;
    EXPECT_NE(text.find(waitsFor), std::string::npos) << text;
    if (waitCase.held != nullptr) {
        EXPECT_NE(text.find(waitCase.held + holderId + " root@"), std::string::npos) << text;
    } else {
        EXPECT_EQ(text.find("held by"), std::string::npos) << text;
    }
    // Refreshed while the wait lasts.
    EXPECT_NE(shown.at(1).rfind("waiting 3 s: ", 0), std::string::npos) << shown.at(1);
}

INSTANTIATE_TEST_SUITE_P(Holders, WaitWatch, testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

int secondsShown(const std::string& text) { return std::stoi(text.substr(text.find(' ') + 1)); }

// A statement tried again while a table is held: the pause between the tries is
// shown, a later try's wait counts from the first try's start, and the display is
// given back when the tries end, here with the total spent.
class LockWaitTries : public mysql_test::ServerTest {};

TEST_F(LockWaitTries, ThePauseIsShownAndTheWaitCountsFromTheFirstTry) {
    exec("CREATE TABLE `" + database + "`.t (id int) ENGINE=MyISAM");
    mysql::ConnectParams params = connection->Params();
    mysql::TMyConnection holder(params);
    holder.Execute("LOCK TABLES t READ");
    params.lockWaitTotal = std::chrono::seconds(8);  // two tries of 3 s with a pause of 2 s
    mysql::TMyConnection waiting(params);
    std::vector<std::string> shown;
    live::watchWaits(waiting, [&](const std::string& text) { shown.push_back(text); });
    live::limitLockWaits(waiting);
    try {
        live::retryLockWaits(waiting, "the table " + database + ".t", [&] { waiting.Execute("ALTER TABLE t ADD w int"); });
        ADD_FAILURE() << "the tries did not wait for the holder";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Waited 8 s in all"), std::string::npos) << error.what();
    }

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "");
    const auto pause = std::find_if(shown.begin(), shown.end(), [](const std::string& text) {
        return text.rfind("waited ", 0) == 0;
    });
    ASSERT_NE(pause, shown.end());
    EXPECT_EQ(*pause, "waited 3 s in all for the table " + database + ".t, 1 try; trying again");
    const auto laterWait = std::find_if(pause, shown.end(), [](const std::string& text) {
        return text.rfind("waiting ", 0) == 0 && text.find("Waiting for table metadata lock") != std::string::npos;
    });
    ASSERT_NE(laterWait, shown.end());
    EXPECT_GE(secondsShown(*laterWait), 6) << *laterWait;
}

}  // namespace
