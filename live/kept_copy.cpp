#include "live/kept_copy.h"

#include <optional>
#include <set>

#include "live/lock_wait.h"
#include "mysql/command.h"
#include "mysql/literal.h"
#include "mysql/query.h"

namespace live {
namespace {

void execute(mysql::TMyConnection& connection, std::string sql) { mysql::TMyCommand(connection, {std::move(sql)}).Execute(); }

std::string literal(mysql::TMyConnection& connection, const std::string& value) {
    connection.Open();  // how the literal is escaped depends on the server's mode
    return mysql::quoteString(value, connection.NoBackslashEscapes());
}

// tableOptions: more options for the same ALTER TABLE, e.g. " AUTO_INCREMENT=12".
void setComment(mysql::TMyConnection& connection, const std::string& database, const std::string& table,
                const std::string& comment, const std::string& tableOptions = {}) {
    execute(connection,
            "ALTER TABLE " + qualifiedName(database, table) + " COMMENT=" + literal(connection, comment) + tableOptions);
}

// The table's definition as SHOW CREATE TABLE gives it, under the name given and
// without the auto-increment counter (which CREATE TABLE ... LIKE does not copy).
std::string definitionOf(mysql::TMyConnection& connection, const std::string& database, const std::string& table,
                         const std::string& asName) {
    mysql::TMyQuery show(connection, {"SHOW CREATE TABLE " + qualifiedName(database, table)});
    show.Open();
    std::string text = show.FieldByName("Create Table").AsString();
    const std::string head = "CREATE TABLE " + mysql::quoteIdentifier(table);
    if (text.starts_with(head)) text.replace(0, head.size(), "CREATE TABLE " + mysql::quoteIdentifier(asName));
    if (const auto counter = text.find(" AUTO_INCREMENT="); counter != std::string::npos) {
        const auto end = text.find_first_not_of("0123456789", counter + 16);
        text.erase(counter, (end == std::string::npos ? text.size() : end) - counter);
    }
    return text;
}

// Rows copied by one statement of the fill: a piece holds the table (MyISAM) or its
// rows (InnoDB under statement logging) for some tens of milliseconds at most.
constexpr int kRowsPerPiece = 10000;

// The column whose index the fill walks: the first of the primary key, else of a
// unique key, else of any index. None where the table has no index.
struct PieceColumn {
    std::string name;
    bool nullable = false;
};

std::optional<PieceColumn> pieceColumnOf(mysql::TMyConnection& connection, const KeptTable& kept) {
    mysql::TMyQuery column(connection,
                    {"SELECT s.column_name AS name, c.is_nullable AS nullable FROM information_schema.statistics s",
                     "JOIN information_schema.columns c ON c.table_schema=s.table_schema AND "
                     "c.table_name=s.table_name AND c.column_name=s.column_name",
                     "WHERE s.table_schema=" + literal(connection, kept.database) +
                         " AND s.table_name=" + literal(connection, kept.table) + " AND s.seq_in_index=1",
                     "ORDER BY s.index_name='PRIMARY' DESC, s.non_unique, s.index_name LIMIT 1"});
    column.Open();
    if (column.RecordCount() == 0) return std::nullopt;
    return PieceColumn{column.FieldByName("name").AsString(), column.FieldByName("nullable").AsString() == "YES"};
}

// The columns a copy takes, in the table's order, as `a`, `b`: every one but the
// generated ones, whose values the server computes from the others (and refuses).
std::string storedColumns(mysql::TMyConnection& connection, const KeptTable& kept) {
    mysql::TMyQuery columns(connection, {generatedColumnsSql(connection, kept.database, kept.table, false)});
    columns.Open();
    std::string names;
    for (; !columns.Eof(); columns.Next()) {
        if (!names.empty()) names += ", ";
        names += mysql::quoteIdentifier(columns.FieldByName("name").AsString());
    }
    return names;
}

// Whether InnoDB may read the rows to copy without locking them (READ COMMITTED): not
// where the binary log takes statements, which then must be repeated on a replica
// as they ran here.
bool mayReadUnlocked(mysql::TMyConnection& connection) {
    mysql::TMyQuery logging(connection, {"SELECT @@log_bin AS log_bin, @@binlog_format AS format"});
    logging.Open();
    return logging.FieldByName("log_bin").AsString() == "0" || logging.FieldByName("format").AsString() != "STATEMENT";
}

// Copies the rows in pieces along an index, each piece one statement in the index's
// order: the application's statements run between pieces, and on InnoDB no piece
// locks a row the application would write (where the binary log allows). A row
// written between two pieces is copied as it is when its piece runs; the copy is
// made before the program first changes the table, so every row in it is as the
// application left it. Under statement logging the server still notes each piece as
// unsafe, as it notes every INSERT ... SELECT into a table with an auto-increment
// column: the copy takes the rows' own ids, never new ones, in the index's order,
// so a replica copies the same rows.
void fillCopy(mysql::TMyConnection& connection, const KeptTable& kept) {
    const std::string copy = qualifiedName(kept.database, kept.copy);
    const std::string original = qualifiedName(kept.database, kept.table);
    const std::string columns = storedColumns(connection, kept);
    const std::string insert = "INSERT INTO " + copy + " (" + columns + ") SELECT " + columns + " FROM " + original;
    // Each statement waits for the table a few seconds at a time, as every step does:
    // on MyISAM a write of the application's waiting for another client's lock keeps
    // every later read of the table waiting behind it.
    const std::string waitedFor = "the table " + kept.database + "." + kept.table;
    const std::optional<PieceColumn> column = pieceColumnOf(connection, kept);
    if (!column) {
        // A table without an index is read whole by any statement.
        retryLockWaits(connection, waitedFor, [&] { execute(connection, insert); });
        return;
    }
    const std::string name = mysql::quoteIdentifier(column->name);
    const bool unlocked = mayReadUnlocked(connection);
    auto copyPiece = [&](const std::string& where) {
        retryLockWaits(connection, waitedFor, [&] {
            if (unlocked) execute(connection, "SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
            execute(connection, insert + " WHERE " + where + " ORDER BY " + name);
        });
    };
    std::optional<std::string> last;
    for (;;) {
        const std::string from = last ? name + ">" + literal(connection, *last) : name + " IS NOT NULL";
        mysql::TMyQuery bound(connection, {"SELECT " + name + " AS bound FROM " + original + " WHERE " + from + " ORDER BY " +
                                    name + " LIMIT 1 OFFSET " + std::to_string(kRowsPerPiece - 1)});
        retryLockWaits(connection, waitedFor, [&] { bound.Open(); });
        // The last piece; or a value that reads back as the one before (a float), past
        // which the walk would not move.
        if (bound.RecordCount() == 0 || bound.FieldByName("bound").AsString() == last) {
            copyPiece(from);
            break;
        }
        last = bound.FieldByName("bound").AsString();
        copyPiece(from + " AND " + name + "<=" + literal(connection, *last));
    }
    if (column->nullable) copyPiece(name + " IS NULL");
}

bool isEmptyTwin(mysql::TMyConnection& connection, const KeptTable& kept) {
    mysql::TMyQuery rows(connection, {"SELECT COUNT(*) AS n FROM " + qualifiedName(kept.database, kept.copy)});
    rows.Open();
    return rows.FieldByName("n").AsInteger() == 0 &&
           definitionOf(connection, kept.database, kept.copy, kept.table) ==
               definitionOf(connection, kept.database, kept.table, kept.table);
}

}  // namespace

std::string generatedColumnsSql(mysql::TMyConnection& connection, const std::string& database,
                                const std::string& table, bool generated) {
    // MariaDB says "VIRTUAL GENERATED" or "STORED GENERATED", older ones "VIRTUAL" or
    // "PERSISTENT"; MySQL's "DEFAULT_GENERATED" is a default, not a generated column.
    const std::string isGenerated =
        "(extra LIKE '%VIRTUAL GENERATED%' OR extra LIKE '%STORED GENERATED%' OR extra IN ('VIRTUAL', 'PERSISTENT'))";
    return "SELECT column_name AS name FROM information_schema.columns WHERE table_schema=" +
           literal(connection, database) + " AND table_name=" + literal(connection, table) + " AND " +
           (generated ? "" : "NOT ") + isGenerated + " ORDER BY ordinal_position";
}

std::string qualifiedName(const std::string& database, const std::string& table) {
    return mysql::quoteIdentifier(database) + "." + mysql::quoteIdentifier(table);
}

FoundCopy findCopy(mysql::TMyConnection& connection, const KeptTable& kept, const CopyMarks& marks) {
    mysql::TMyQuery check(connection, {"SELECT table_name, table_type, table_comment FROM information_schema.tables",
                                "WHERE table_schema=" + literal(connection, kept.database) + " AND table_name IN (" +
                                    literal(connection, kept.table) + ", " + literal(connection, kept.copy) + ")"});
    check.Open();
    FoundCopy found;
    bool copyFound = false;
    for (; !check.Eof(); check.Next()) {
        if (check.FieldByName("table_name").AsString() == kept.table) {
            found.tableExists = true;
        } else {
            copyFound = true;
            found.comment = check.FieldByName("table_comment").AsString();
            found.state = check.FieldByName("table_type").AsString() == "BASE TABLE" ? CopyState::Complete
                                                                                      : CopyState::Foreign;
        }
    }
    if (!copyFound || found.state == CopyState::Foreign) return found;
    if (found.comment.starts_with(marks.complete)) return found;
    if (found.comment.starts_with(marks.copying)) {
        found.state = CopyState::Copying;
    } else {
        found.state = found.tableExists && isEmptyTwin(connection, kept) ? CopyState::Empty : CopyState::Foreign;
    }
    return found;
}

std::string ownComment(const std::string& comment, const CopyMarks& marks) {
    // A run stopped between putting a copy back and giving the table its comment
    // leaves a mark on the table, which a later copy would take over.
    std::string own = comment;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string* mark : {&marks.complete, &marks.copying}) {
            if (!mark->empty() && own.starts_with(*mark)) {
                own.erase(0, mark->size());
                stripped = true;
            }
        }
    }
    return own;
}

void makeCopy(mysql::TMyConnection& connection, const KeptTable& kept, const CopyMarks& marks, CopyState found) {
    const std::string copy = qualifiedName(kept.database, kept.copy);
    const std::string original = qualifiedName(kept.database, kept.table);
    if (found == CopyState::Copying || found == CopyState::Complete) execute(connection, "DROP TABLE " + copy);
    if (found != CopyState::Empty) execute(connection, "CREATE TABLE " + copy + " LIKE " + original);
    // LIKE gives the copy the table's comment: the table's own, kept behind the mark.
    // The copy also takes the table's auto-increment counter, which LIKE leaves at 1
    // and the copied rows set only to their highest value.
    mysql::TMyQuery table(connection, {"SELECT table_comment, auto_increment FROM information_schema.tables",
                                       "WHERE table_schema=" + literal(connection, kept.database) +
                                           " AND table_name=" + literal(connection, kept.table)});
    table.Open();
    const std::string own = ownComment(table.FieldByName("table_comment").AsString(), marks);
    mysql::TField& counter = table.FieldByName("auto_increment");
    const std::string counterOption = counter.IsNull() ? "" : " AUTO_INCREMENT=" + std::to_string(counter.AsInteger());
    setComment(connection, kept.database, kept.copy, marks.copying + own);
    fillCopy(connection, kept);
    setComment(connection, kept.database, kept.copy, marks.complete + own, counterOption);
}

}  // namespace live
