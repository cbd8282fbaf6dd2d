/*
 * Wraps one Session, which every sending method opens on first use and Close drops together with
 * the per-login state: the wait observer and cached table indexes. Execute and Receive turn an
 * interruption into a rethrow, after first asking the observer to end the statement on the server.
 * IndexOf caches, per schema and table, the key columns from SHOW INDEX and the columns stored in
 * another character set. A wait listener installed at each login feeds the caller's display with
 * the observer's description.
 */
#include "mysql/connection.h"

#include <stdexcept>

#include "mysql/literal.h"
#include "rtl/ascii_case.h"

namespace mysql {

namespace {

// Case-insensitive lookup. An absent column throws, rather than letting indexFromList read a wrong
// one.
std::size_t columnNamed(const QueryResult& result, std::string_view name) {
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        if (rtl::equalsIgnoringCase(result.columns[i].name, name)) return i;
    }
    throw EDatabaseError("The index list has no column '" + std::string(name) + "'");
}

// Keeps the order in which names were first seen.
void addOnce(std::vector<std::string>& names, std::string name) {
    for (const auto& known : names) {
        if (known == name) return;
    }
    names.push_back(std::move(name));
}

// SHOW INDEX lists one row per index column, with the key named PRIMARY for the
// primary key. An index on an expression has no column name.
TableIndex indexFromList(const QueryResult& list) {
    const std::size_t keyName = columnNamed(list, "Key_name");
    const std::size_t columnName = columnNamed(list, "Column_name");
    TableIndex index;
    for (const Row& row : list.rows) {
        if (!row[columnName]) continue;
        // Lowercased, so a column reported in any case lands in one entry. Example: a primary key
        // (id, Code) gives primaryKey {"id", "code"}.
        const std::string column = rtl::lowerAscii(*row[columnName]);
        // PRIMARY columns also go into indexed, so indexed lists every column of any key.
        if (row[keyName] && *row[keyName] == "PRIMARY") addOnce(index.primaryKey, column);
        addOnce(index.indexed, column);
    }
    return index;
}

// The text columns whose character set is not the one rows are read in. Rows come
// as stored where the connection reads them unconverted (NULL or binary).
void addCharsets(TableIndex& index, const QueryResult& columns) {
    // Rows are (column_name, character_set_name, @@character_set_results). When the third value is
    // NULL, empty or binary, the loop returns at the first row, leaving readIn and otherCharset
    // empty. Example: results in utf8mb4 and a latin1 column name gives otherCharset {"name"}.
    for (const Row& row : columns.rows) {
        if (row.size() < 3 || !row[2] || row[2]->empty() || *row[2] == "binary") return;
        index.readIn = *row[2];
        if (row[0] && row[1] && *row[1] != index.readIn && *row[1] != "binary") {
            addOnce(index.otherCharset, rtl::lowerAscii(*row[0]));
        }
    }
}

}  // namespace

TMyConnection::TMyConnection(ConnectParams params) : params_(std::move(params)) {}

TMyConnection::~TMyConnection() { Close(); }

void TMyConnection::Open() {
    if (session_) return;
    session_ = Session::open(params_);
    // The listener belongs to the session, so each new login needs it installed again.
    ListenToWaits();
}

void TMyConnection::Close() noexcept {
    if (!session_) return;
    session_->quit();
    session_.reset();
    // The observer and cached indexes belong to this login; the next IndexOf reads the server
    // again.
    waitObserver_.reset();
    indexes_.clear();
}

void TMyConnection::SetDatabase(std::string name) {
    if (session_) session_->selectDatabase(name);
    params_.database = std::move(name);
}

QueryResult TMyConnection::Execute(std::string_view sql) {
    Open();
    try {
        return session_->query(sql);
    } catch (const EInterrupted& signal) {
        // LeaveAfterSignal always throws, so control never falls out of the catch.
        LeaveAfterSignal(signal);
    }
}

void TMyConnection::Send(std::string_view sql) {
    Open();
    session_->send(sql);
}

PipelinedAnswer TMyConnection::Receive() {
    // Receive does not open: without a session nothing was sent.
    if (!session_) throw std::logic_error("no query is waiting for its answer");
    try {
        return session_->receive();
    } catch (const EInterrupted& signal) {
        LeaveAfterSignal(signal);
    }
}

std::string TMyConnection::EndStatementOnServer() noexcept {
    if (!session_) return {};
    try {
        // Any exception from making the observer or reading the connection id is swallowed,
        // keeping this noexcept; it then returns "".
        if (WaitObserver* observer = Observer()) return observer->endStatement(session_->connectionId());
    } catch (...) {
    }
    return {};
}

void TMyConnection::LeaveAfterSignal(const EInterrupted& signal) {
    const std::string leftRunning = EndStatementOnServer();
    // With no observer, or once the statement was ended, the signal is rethrown unchanged.
    if (leftRunning.empty()) throw signal;
    throw EInterrupted(std::string(signal.what()) + "; " + leftRunning);
}

std::size_t TMyConnection::DropUnsent() noexcept { return session_ ? session_->dropUnsent() : 0; }

std::shared_ptr<PreparedStatement> TMyConnection::Prepare(std::string_view sql) {
    Open();
    return session_->prepare(sql);
}

void TMyConnection::SendExecute(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params) {
    Open();
    session_->sendExecute(std::move(statement), std::move(params));
}

void TMyConnection::CloseStatement(const PreparedStatement& statement) noexcept {
    if (session_) session_->closeStatement(statement);
}

bool TMyConnection::NoBackslashEscapes() const noexcept {
    // Read from the last status flags the server sent.
    return session_ && (session_->serverStatus() & server_status::kNoBackslashEscapes) != 0;
}

const TableIndex& TMyConnection::IndexOf(const std::string& schema, const std::string& table) {
    // An empty schema means the connection's own database. If that is empty too, SHOW INDEX has no
    // FROM and the column query uses DATABASE().
    const std::string& database = schema.empty() ? params_.database : schema;
    const auto key = std::make_pair(database, table);
    // std::map keeps references valid across later insertions, so the returned reference lasts
    // until Close clears the cache.
    if (const auto found = indexes_.find(key); found != indexes_.end()) return found->second;
    std::string sql = "SHOW INDEX FROM " + quoteIdentifier(table);
    if (!database.empty()) sql += " FROM " + quoteIdentifier(database);
    TableIndex index = indexFromList(Execute(sql));
    const std::string schemaLiteral =
        database.empty() ? std::string("DATABASE()") : quoteString(database, NoBackslashEscapes());
    addCharsets(index, Execute("SELECT column_name, character_set_name, @@character_set_results"
                               " FROM information_schema.columns WHERE table_schema=" +
                               schemaLiteral + " AND table_name=" + quoteString(table, NoBackslashEscapes()) +
                               " AND character_set_name IS NOT NULL"));
    return indexes_.emplace(key, std::move(index)).first->second;
}

void TMyConnection::SetWaitDisplay(std::function<void(const std::string& text)> show) {
    waitDisplay_ = std::move(show);
    ListenToWaits();
}

void TMyConnection::ListenToWaits() {
    if (!session_) return;
    if (!waitDisplay_) {
        session_->setWaitListener({});
        return;
    }
    // Example: with CountWaitsFrom set 10 s ago and this try waiting 3 s, the display says 10 s.
    session_->setWaitListener([this](const AnswerWait& wait) {
        if (wait.over) {
            ShowWait("");
            return;
        }
        WaitObserver* observer = Observer();
        if (!observer) return;
        const auto waited = waitsCountedFrom_ ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - *waitsCountedFrom_)
                                              : wait.waited;
        ShowWait(observer->describe(session_->connectionId(), waited));
    });
}

WaitObserver* TMyConnection::Observer() {
    // Made at most once per login, and only when a maker was set.
    if (!waitObserver_ && makeWaitObserver_) waitObserver_ = makeWaitObserver_(params_);
    return waitObserver_.get();
}

// The display of a wait never stops the run.
void TMyConnection::ShowWait(const std::string& text) noexcept {
    if (!waitDisplay_) return;
    try {
        waitDisplay_(text);
    } catch (...) {
    }
}

}  // namespace mysql
