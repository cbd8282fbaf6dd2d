#include "live/cluster/cluster_lock.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "live/failure_advice.h"
#include "live/wait_watch.h"
#include "mysql/command.h"
#include "mysql/literal.h"
#include "mysql/net/errors.h"
#include "mysql/query.h"
#include "rtl/interruption.h"

namespace live::cluster {
namespace {

constexpr int kDuplicateKey = 1062;
constexpr int kDeadlock = 1213;  // Galera: another node's write of the row was certified first
constexpr auto kWatchStep = std::chrono::seconds(1);
// The lock's statements are one row each; one that hangs must not hold the run's end.
constexpr auto kLockStatementTimeout = std::chrono::seconds(30);

std::string table(const ClusterLockSettings& settings) {
    return mysql::quoteIdentifier(settings.database) + "." + mysql::quoteIdentifier(kLockTable);
}

// Unique to this run: the process, and a random part for runs on other machines.
std::string ownerName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::random_device random;
    return std::string(host) + " pid " + std::to_string(::getpid()) + " run " + std::to_string(random());
}

mysql::ConnectParams lockConnection(mysql::ConnectParams params) {
    params.statementTimeout = kLockStatementTimeout;
    return params;
}

// A pause that a noted signal cuts short; the next statement then raises it.
void pause(std::chrono::steady_clock::duration length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end && rtl::interruptingSignal() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The locks this process holds, for an exit() that skips their destructors.
std::mutex heldLocksMutex;
std::vector<ClusterLock*> heldLocks;

}  // namespace

ClusterLock::ClusterLock(mysql::ConnectParams params, ClusterLockSettings settings)
    : settings_(std::move(settings)), connection_(lockConnection(std::move(params))), owner_(ownerName()) {
    watchWaits(connection_);  // a signal during one of the lock's statements ends it on the server as well
    take();
    heartbeat_ = std::thread([this] { beat(); });
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(endAllAtExit); });
    const std::lock_guard<std::mutex> held(heldLocksMutex);
    heldLocks.push_back(this);
}

ClusterLock::~ClusterLock() {
    {
        const std::lock_guard<std::mutex> held(heldLocksMutex);
        std::erase(heldLocks, this);
    }
    end();
}

void ClusterLock::endAllAtExit() {
    const std::lock_guard<std::mutex> held(heldLocksMutex);
    for (ClusterLock* lock : heldLocks) lock->end();
}

void ClusterLock::end() noexcept {
    std::call_once(ended_, [this] {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (heartbeat_.joinable()) heartbeat_.join();
        release();
    });
}

void ClusterLock::take() {
    mysql::TMyCommand create(connection_, {"CREATE TABLE IF NOT EXISTS " + table(settings_) + " (",
                                    "  `name` varchar(128) NOT NULL PRIMARY KEY,",
                                    "  `owner` varchar(255) NOT NULL,",
                                    "  `node` varchar(255) NOT NULL,",
                                    "  `account` varchar(255) NOT NULL,",
                                    "  `connection_id` bigint unsigned NOT NULL,",
                                    "  `heartbeat` datetime NOT NULL",
                                    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"});
    create.Execute();
    const std::string removeByHand = "DELETE FROM " + table(settings_) + " WHERE name=" +
                                     mysql::quoteString(settings_.name, connection_.NoBackslashEscapes()) + ";";
    // A row that vanishes or changes hands between the reads is read again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (tryInsert()) return;
        const std::optional<Holder> found = readHolder();
        if (!found) continue;
        if (found->gone || standsStill(*found)) {
            if (tryTakeOver(*found)) return;
            continue;
        }
        throw startAgain(settings_.heldBy + " (the node " + (found->node.empty() ? "?" : found->node) +
                             " holds the lock row '" + settings_.name + "' in " + table(settings_) +
                             ", and its run renewed or released it while this start watched it): this start changed nothing. "
                             "Start it again when that run has ended; a start takes over the row of a run that "
                             "was killed once its heartbeat has stood still for " +
                             std::to_string(settings_.staleAfter.count()) +
                             " s. Should no run be left on any node, the row may be removed by hand: " + removeByHand,
                         "when that run has ended");
    }
    throw startAgain(settings_.heldBy + " (the lock row '" + settings_.name + "' in " + table(settings_) +
                         " kept changing hands): this start changed nothing. Start it again when that run has ended",
                     "when that run has ended");
}

std::optional<ClusterLock::Holder> ClusterLock::readHolder() {
    mysql::TMyQuery holder(connection_,
                           {"SELECT owner, node, CAST(heartbeat AS CHAR) AS heartbeat,",
                            "  node=@@wsrep_node_name AND account=CURRENT_USER()",
                            "    AND connection_id NOT IN (SELECT id FROM information_schema.processlist) AS gone",
                            "FROM " + table(settings_) + " WHERE name=:name"});
    holder.ParamByName("name").SetAsString(settings_.name);
    holder.Open();
    if (holder.RecordCount() == 0) return std::nullopt;
    return Holder{holder.FieldByName("owner").AsString(), holder.FieldByName("node").AsString(),
                  holder.FieldByName("heartbeat").AsString(), holder.FieldByName("gone").AsInteger() == 1};
}

// A live run renews its heartbeat every few seconds, whatever the clocks of the
// nodes say, and deletes the row at its end; a row that does not change is no live
// run's. One that changes was a live run's, even if it has just ended: the start
// stops, as it would have a moment earlier.
bool ClusterLock::standsStill(const Holder& found) {
    const auto end = std::chrono::steady_clock::now() + settings_.staleAfter;
    while (std::chrono::steady_clock::now() < end) {
        pause(std::min<std::chrono::steady_clock::duration>(kWatchStep, end - std::chrono::steady_clock::now()));
        const std::optional<Holder> now = readHolder();
        if (!now || now->owner != found.owner || now->heartbeat != found.heartbeat) return false;
    }
    return true;
}

bool ClusterLock::tryInsert() {
    mysql::TMyCommand insert(connection_, {"INSERT INTO " + table(settings_) +
                                        " (name, owner, node, account, connection_id, heartbeat)",
                                    "VALUES (:name, :owner, @@wsrep_node_name, CURRENT_USER(), CONNECTION_ID(), "
                                    "UTC_TIMESTAMP())"});
    insert.ParamByName("name").SetAsString(settings_.name);
    insert.ParamByName("owner").SetAsString(owner_);
    try {
        insert.Execute();
        return true;
    } catch (const mysql::EMyError& error) {
        if (error.errorCode() == kDuplicateKey || error.errorCode() == kDeadlock) return false;
        throw;
    }
}

// Only if the row is still as it was found stale.
bool ClusterLock::tryTakeOver(const Holder& previous) {
    mysql::TMyCommand update(connection_, {"UPDATE " + table(settings_),
                                           "SET owner=:owner, node=@@wsrep_node_name, account=CURRENT_USER(), "
                                           "connection_id=CONNECTION_ID(), heartbeat=UTC_TIMESTAMP()",
                                           "WHERE name=:name AND owner=:previous AND heartbeat=:beat"});
    update.ParamByName("owner").SetAsString(owner_);
    update.ParamByName("name").SetAsString(settings_.name);
    update.ParamByName("previous").SetAsString(previous.owner);
    update.ParamByName("beat").SetAsString(previous.heartbeat);
    try {
        update.Execute();
        return update.RowsAffected() == 1;
    } catch (const mysql::EMyError& error) {
        if (error.errorCode() == kDeadlock) return false;
        throw;
    }
}

// Renews the heartbeat until the lock is released. A failed renewal is tried again
// at the next beat; the run itself goes on. A signal stops the run by its own
// connection, not this one, which is still needed to delete the row.
void ClusterLock::beat() {
    const rtl::UninterruptedScope beatsOn;
    mysql::TMyCommand renew(connection_, {"UPDATE " + table(settings_) + " SET heartbeat=UTC_TIMESTAMP()",
                                          "WHERE name=:name AND owner=:owner"});
    renew.ParamByName("name").SetAsString(settings_.name);
    renew.ParamByName("owner").SetAsString(owner_);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, settings_.heartbeat, [this] { return stopping_; })) {
        try {
            renew.Execute();
        } catch (const std::exception&) {
            // the connection is gone: the run's own connection will tell
        }
    }
}

void ClusterLock::deleteRow() {
    mysql::TMyCommand remove(connection_, {"DELETE FROM " + table(settings_) + " WHERE name=:name AND owner=:owner"});
    remove.ParamByName("name").SetAsString(settings_.name);
    remove.ParamByName("owner").SetAsString(owner_);
    remove.Execute();
}

// Whatever ended the run but a kill: the other nodes must not wait for a row that
// no run renews. A lost connection gets one new login.
void ClusterLock::release() noexcept {
    const rtl::UninterruptedScope evenAfterASignal;
    try {
        deleteRow();
        return;
    } catch (const std::exception&) {
    }
    try {
        connection_.Close();
        deleteRow();
    } catch (const std::exception&) {
        // left for the next start, which takes it over once its heartbeat stands still
    }
}

}  // namespace live::cluster
