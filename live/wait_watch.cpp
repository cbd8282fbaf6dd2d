#include "live/wait_watch.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "mysql/net/errors.h"
#include "rtl/ascii_case.h"
#include "rtl/interruption.h"

namespace live {
namespace {

using Clock = std::chrono::steady_clock;

// A reading is refreshed at most this often.
constexpr auto kReadingKept = std::chrono::milliseconds(900);
// The watch's own login and answers may take this long; past it the run's wait is
// told without them.
constexpr std::chrono::seconds kWatchTimeout{5};

// SHOW PROCESSLIST, not a query of information_schema.PROCESSLIST: the server
// answers that through a temporary table, which it cannot write while its disk
// is full, the very wait to be shown then. Its statements are cut at 100
// characters: a holder's is shown shorter still, and the tables a statement
// names stand at its beginning. Id, User, Host, db, Command, Time, State, Info,
// Progress (MariaDB's; other servers have no Progress).
const std::string kProcessesSql = "SHOW PROCESSLIST";
const std::string kLockInfoPresentSql =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='information_schema' AND "
    "TABLE_NAME='METADATA_LOCK_INFO'";

std::string lockHoldersSql(std::uint32_t id) {
    return "SELECT DISTINCT THREAD_ID, TABLE_SCHEMA, TABLE_NAME FROM information_schema.METADATA_LOCK_INFO "
           "WHERE THREAD_ID <> " + std::to_string(id) + " AND TABLE_NAME <> ''";
}

std::string rowLockHoldersSql(std::uint32_t id) {
    return "SELECT b.trx_mysql_thread_id, IFNULL(l.lock_table, '') FROM information_schema.INNODB_TRX r "
           "JOIN information_schema.INNODB_LOCK_WAITS w ON w.requesting_trx_id = r.trx_id "
           "JOIN information_schema.INNODB_TRX b ON b.trx_id = w.blocking_trx_id "
           "LEFT JOIN information_schema.INNODB_LOCKS l ON l.lock_id = w.requested_lock_id "
           "WHERE r.trx_mysql_thread_id = " + std::to_string(id);
}

std::string text(const mysql::Row& row, std::size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

template <class Number>
Number number(const mysql::Row& row, std::size_t column) {
    const std::string value = text(row, column);
    Number parsed{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    return error == std::errc() ? parsed : Number{};
}

// A server's refusal of one reading (no privilege, a table it lacks) leaves the
// watch's connection usable; anything else (a lost connection, a timeout) does not.
bool isServerRefusal(const mysql::EMyError& error) { return error.errorCode() < 2000; }

// "`baza`.`tarifi`" as InnoDB names a table: "baza.tarifi".
std::string withoutBackticks(std::string name) {
    name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
    return name;
}

std::optional<ProcessRow> processOf(const std::vector<ProcessRow>& processes, std::uint64_t id) {
    for (const ProcessRow& row : processes) {
        if (row.id == id) return row;
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

WaitWatch::WaitWatch(const mysql::ConnectParams& watched) : params_(watched) {
    params_.database.clear();
    params_.characterSet = "cp1251";  // the programs' text, as the progress line shows it
    params_.loginTimeout = kWatchTimeout;
    params_.statementTimeout = kWatchTimeout;
}

WaitWatch::~WaitWatch() = default;

std::string WaitWatch::describe(std::uint32_t id, std::chrono::milliseconds waited) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited);
    if (givenUp_) return waitText(seconds, {});
    const Clock::time_point now = Clock::now();
    if (lastId_ != id || now - lastRead_ >= kReadingKept) {
        try {
            last_ = read(id);
        } catch (...) {
            // The run goes on without the watch; its wait is still told.
            givenUp_ = true;
            session_.reset();
            last_ = {};
        }
        lastId_ = id;
        lastRead_ = Clock::now();
    }
    return waitText(seconds, last_);
}

std::vector<ProcessRow> WaitWatch::processes() {
    if (!session_) session_ = mysql::Session::open(params_);
    std::vector<ProcessRow> processes;
    for (const mysql::Row& row : session_->query(kProcessesSql).rows) {
        processes.push_back({number<std::uint64_t>(row, 0), text(row, 1), text(row, 2), text(row, 3), text(row, 4),
                             text(row, 6), text(row, 7), number<std::int64_t>(row, 5), number<double>(row, 8)});
    }
    return processes;
}

WaitReading WaitWatch::read(std::uint32_t id) {
    std::vector<ProcessRow> processes;
    try {
        processes = this->processes();
    } catch (const mysql::EMyError& error) {
        if (!isServerRefusal(error)) throw;
        return {};
    }
    WaitReading reading;
    reading.own = processOf(processes, id);
    if (!reading.own) return reading;
    // A full disk refuses a reading of InnoDB's lock tables, as it refuses any that
    // needs a temporary table: they are not asked then.
    if (waitsForTable(reading.own->state)) {
        readHolders(reading, processes);
    } else if (!waitsForDisk(reading.own->state) && readRowLock(reading)) {
        for (LockHolder& holder : reading.holders) holder.process = processOf(processes, holder.id);
    }
    return reading;
}

// Gone, or no longer running a statement (a killed connection shows "Killed").
bool WaitWatch::statementEnded(std::uint32_t id) {
    const std::optional<ProcessRow> own = processOf(processes(), id);
    return !own || own->command != "Query";
}

std::string WaitWatch::endStatement(std::uint32_t id) noexcept {
    const rtl::UninterruptedScope evenAfterASignal;
    constexpr auto kLetGo = std::chrono::seconds(3);
    try {
        if (!session_) session_ = mysql::Session::open(params_);
        const std::optional<ProcessRow> own = processOf(processes(), id);
        if (own && own->command == "Query" && waitsForDisk(own->state)) return leftWaitingForDiskText(*own);
        for (const char* kill : {"KILL QUERY ", "KILL "}) {
            session_->query(kill + std::to_string(id));
            for (const auto end = Clock::now() + kLetGo; Clock::now() < end;) {
                if (statementEnded(id)) return {};
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    } catch (...) {
        // The connection is gone, or may not be killed: the server ends the statement itself.
    }
    return {};
}

// The server's metadata locks name the holders where the plugin that lists them is
// loaded; else the connections that may hold the table are told as such.
void WaitWatch::readHolders(WaitReading& reading, const std::vector<ProcessRow>& processes) {
    const ProcessRow& own = *reading.own;
    const std::vector<std::string> tables = tablesNamed(own.info, own.db);
    reading.table = joined(tables);
    if (lockInfoAvailable()) {
        try {
            for (const mysql::Row& row : session_->query(lockHoldersSql(static_cast<std::uint32_t>(own.id))).rows) {
                const std::string table = rtl::lowerAscii(text(row, 1) + "." + text(row, 2));
                if (std::find(tables.begin(), tables.end(), table) == tables.end()) continue;
                const auto id = number<std::uint64_t>(row, 0);
                const bool known = std::any_of(reading.holders.begin(), reading.holders.end(),
                                               [&](const LockHolder& holder) { return holder.id == id; });
                if (known) continue;
                reading.holders.push_back({id, processOf(processes, id)});
                if (reading.holders.size() == 1) reading.table = table;
            }
        } catch (const mysql::EMyError& error) {
            if (!isServerRefusal(error)) throw;
            lockInfo_ = false;
        }
        if (!reading.holders.empty()) {
            reading.holdersKnown = true;
            std::stable_sort(reading.holders.begin(), reading.holders.end(), [](const LockHolder& a, const LockHolder& b) {
                return (a.process ? a.process->seconds : 0) > (b.process ? b.process->seconds : 0);
            });
            return;
        }
    }
    reading.holders = possibleHolders(processes, own, tables, session_->connectionId());
}

bool WaitWatch::lockInfoAvailable() {
    if (!lockInfo_) {
        try {
            const mysql::QueryResult present = session_->query(kLockInfoPresentSql);
            lockInfo_ = !present.rows.empty() && text(present.rows.front(), 0) != "0";
        } catch (const mysql::EMyError& error) {
            if (!isServerRefusal(error)) throw;
            lockInfo_ = false;
        }
    }
    return *lockInfo_;
}

// InnoDB's lock tables name the transaction a row lock waits for; reading them
// needs the PROCESS privilege.
bool WaitWatch::readRowLock(WaitReading& reading) {
    if (!innodbLocksReadable_) return false;
    try {
        for (const mysql::Row& row : session_->query(rowLockHoldersSql(static_cast<std::uint32_t>(reading.own->id))).rows) {
            reading.rowLock = true;
            reading.holdersKnown = true;
            if (reading.table.empty()) reading.table = withoutBackticks(text(row, 1));
            const auto id = number<std::uint64_t>(row, 0);
            if (std::none_of(reading.holders.begin(), reading.holders.end(),
                             [&](const LockHolder& holder) { return holder.id == id; })) {
                reading.holders.push_back({id, std::nullopt});
            }
        }
    } catch (const mysql::EMyError& error) {
        if (!isServerRefusal(error)) throw;
        innodbLocksReadable_ = false;
    }
    return reading.rowLock;
}

void watchWaits(mysql::TMyConnection& connection, std::function<void(const std::string& text)> show) {
    connection.SetWaitObserver(
        [](const mysql::ConnectParams& watched) { return std::make_unique<WaitWatch>(watched); });
    if (show) connection.SetWaitDisplay(std::move(show));
}

}  // namespace live
