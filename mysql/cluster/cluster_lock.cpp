/*
 * Holds a named lock as one row of an InnoDB table. The constructor creates the table when
 * missing, then inserts the row; if the row exists, it takes the row over when the row is stale or
 * its connection is gone, and otherwise throws an advised error. Once the lock is held, a
 * background thread renews the heartbeat on connection_ every settings_.heartbeat. The destructor
 * sets stopping_ under mutex_, wakes and joins that thread, then deletes the row. Every statement
 * that changes the row matches owner_, so a run whose row was taken over neither renews nor
 * deletes the new holder's row.
 */
#include "mysql/cluster/cluster_lock.h"

#include <unistd.h>

#include <random>

#include "mysql/command.h"
#include "mysql/errors.h"
#include "mysql/failure_advice.h"
#include "mysql/literal.h"
#include "mysql/query.h"

namespace mysql::cluster {
namespace {

// The row of this name already exists, so another start inserted it first.
constexpr int kDuplicateKey = 1062;
constexpr int kDeadlock = 1213;  // Galera: another node's write of the row was certified first

// The quoted, qualified name of the lock table in settings.database, used by every statement here.
std::string table(const ClusterLockSettings& settings) {
    return quoteIdentifier(settings.database) + "." + quoteIdentifier(kLockTable);
}

// Unique to this run: the process, and a random part for runs on other machines.
std::string ownerName() {
    // The buffer is zeroed and gethostname is given one byte less than its size, so the name stays
    // terminated even if it is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::random_device random;
    // owner_ is the only value tryTakeOver and release match on, so it must differ between any two
    // runs.
    return std::string(host) + " pid " + std::to_string(::getpid()) + " run " + std::to_string(random());
}

// The row take() found, read from one result of its SELECT.
struct Holder {
    std::string owner;
    std::string node;
    long long age = 0;  // seconds since its last heartbeat
    bool gone = false;  // its connection is no longer on this node
};

}  // namespace

// take() runs before the thread starts. If take() throws, no thread exists, and the destructor
// does not run for a constructor that throws, so nothing tries to delete a row this run never
// held.
ClusterLock::ClusterLock(ConnectParams params, ClusterLockSettings settings)
    : settings_(std::move(settings)), connection_(std::move(params)), owner_(ownerName()) {
    take();
    heartbeat_ = std::thread([this] { beat(); });
}

ClusterLock::~ClusterLock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under mutex_, so beat cannot check the predicate and then sleep past
        // the change.
        stopping_ = true;
    }
    wake_.notify_all();
    if (heartbeat_.joinable()) heartbeat_.join();
    // The row is deleted only after the join, so a renewal and the delete never run on connection_
    // at the same time.
    release();
}

void ClusterLock::take() {
    // name is the primary key, so a second insert of the same name fails with a duplicate key.
    TMyCommand create(connection_, {"CREATE TABLE IF NOT EXISTS " + table(settings_) + " (",
                                    "  `name` varchar(128) NOT NULL PRIMARY KEY,",
                                    "  `owner` varchar(255) NOT NULL,",
                                    "  `node` varchar(255) NOT NULL,",
                                    "  `account` varchar(255) NOT NULL,",
                                    "  `connection_id` bigint unsigned NOT NULL,",
                                    "  `heartbeat` datetime NOT NULL",
                                    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"});
    create.Execute();
    // gone is 1 only for a row written on this node, by the same account, whose connection_id is
    // missing from this node's processlist. A row from another node is never gone here and must
    // wait for its heartbeat to age. age and heartbeat both use UTC_TIMESTAMP, so the server's
    // time zone does not skew it.
    TMyQuery holder(connection_,
                    {"SELECT owner, node, TIMESTAMPDIFF(SECOND, heartbeat, UTC_TIMESTAMP()) AS age,",
                     "  node=@@wsrep_node_name AND account=CURRENT_USER()",
                     "    AND connection_id NOT IN (SELECT id FROM information_schema.processlist) AS gone",
                     "FROM " + table(settings_) + " WHERE name=:name"});
    // A row that vanishes or changes hands between the reads is read again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (tryInsert()) return;
        // Closing first makes Open run the query again with the current parameter rather than keep
        // the old result.
        holder.Close();
        holder.ParamByName("name").SetAsString(settings_.name);
        holder.Open();
        // The holder deleted its row between the failed insert and this read, so the next attempt
        // inserts again.
        if (holder.RecordCount() == 0) continue;
        Holder found{holder.FieldByName("owner").AsString(), holder.FieldByName("node").AsString(),
                     holder.FieldByName("age").AsInteger(), holder.FieldByName("gone").AsInteger() == 1};
        // With staleAfter 60 s, a heartbeat 59 s old is respected, while one 60 s old is taken
        // over.
        if (found.age >= settings_.staleAfter.count() || found.gone) {
            // false means another start changed the row first or Galera rejected this update; the
            // loop reads the row again.
            if (tryTakeOver(found.owner)) return;
            continue;
        }
        // An empty node name is shown as "?".
        throw startAgain(settings_.heldBy + " (the node " + (found.node.empty() ? "?" : found.node) +
                             " holds the lock row '" + settings_.name + "' in " + table(settings_) +
                             ", its last heartbeat " + std::to_string(found.age) +
                             " s ago): this start changed nothing. Start it again when that run has ended; the "
                             "lock of a run that was killed is free once its heartbeat is " +
                             std::to_string(settings_.staleAfter.count()) + " s old",
                         "when that run has ended");
    }
    // Reached only when all five attempts ended in continue.
    throw startAgain(settings_.heldBy + " (the lock row '" + settings_.name + "' in " + table(settings_) +
                         " kept changing hands): this start changed nothing. Start it again when that run has ended",
                     "when that run has ended");
}

// Returns true once the row is inserted. A duplicate key, or a deadlock from a concurrent insert
// on another node, returns false. Any other server error leaves the constructor.
bool ClusterLock::tryInsert() {
    TMyCommand insert(connection_, {"INSERT INTO " + table(settings_) +
                                        " (name, owner, node, account, connection_id, heartbeat)",
                                    "VALUES (:name, :owner, @@wsrep_node_name, CURRENT_USER(), CONNECTION_ID(), "
                                    "UTC_TIMESTAMP())"});
    insert.ParamByName("name").SetAsString(settings_.name);
    insert.ParamByName("owner").SetAsString(owner_);
    try {
        insert.Execute();
        return true;
    } catch (const EMyError& error) {
        if (error.errorCode() == kDuplicateKey || error.errorCode() == kDeadlock) return false;
        throw;
    }
}

// Only if the row still names the owner that was found stale.
bool ClusterLock::tryTakeOver(const std::string& previousOwner) {
    // Works as a compare-and-set on owner. If two starts find the same stale owner, the first
    // update changes owner, the second matches no row, and RowsAffected 0 makes it return false.
    TMyCommand update(connection_, {"UPDATE " + table(settings_),
                                    "SET owner=:owner, node=@@wsrep_node_name, account=CURRENT_USER(), "
                                    "connection_id=CONNECTION_ID(), heartbeat=UTC_TIMESTAMP()",
                                    "WHERE name=:name AND owner=:previous"});
    update.ParamByName("owner").SetAsString(owner_);
    update.ParamByName("name").SetAsString(settings_.name);
    update.ParamByName("previous").SetAsString(previousOwner);
    try {
        update.Execute();
        return update.RowsAffected() == 1;
    } catch (const EMyError& error) {
        if (error.errorCode() == kDeadlock) return false;
        throw;
    }
}

// Renews the heartbeat until the lock is released. A failed renewal is tried again
// at the next beat; the run itself goes on.
void ClusterLock::beat() {
    // Built and bound once, then executed at each wake.
    TMyCommand renew(connection_, {"UPDATE " + table(settings_) + " SET heartbeat=UTC_TIMESTAMP()",
                                   "WHERE name=:name AND owner=:owner"});
    renew.ParamByName("name").SetAsString(settings_.name);
    renew.ParamByName("owner").SetAsString(owner_);
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns true only once stopping_ is set, so each timeout renews. Example: a
    // heartbeat of 5 s against staleAfter 60 s allows about a dozen failed renewals before another
    // start may take over. mutex_ stays held during Execute, so the destructor waits for a renewal
    // in progress.
    while (!wake_.wait_for(lock, settings_.heartbeat, [this] { return stopping_; })) {
        try {
            renew.Execute();
        } catch (const std::exception&) {
            // the connection is gone: the run's own connection will tell
        }
    }
}

// Deletes only a row that still names owner_, so a row another run took over after this one went
// stale is left alone.
void ClusterLock::release() noexcept {
    try {
        TMyCommand remove(connection_, {"DELETE FROM " + table(settings_) + " WHERE name=:name AND owner=:owner"});
        remove.ParamByName("name").SetAsString(settings_.name);
        remove.ParamByName("owner").SetAsString(owner_);
        remove.Execute();
    } catch (const std::exception&) {
        // left for the next start, which takes it over once its heartbeat is old
    }
}

}  // namespace mysql::cluster
