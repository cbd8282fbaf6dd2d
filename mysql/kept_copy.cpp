#include "mysql/kept_copy.h"

#include "mysql/command.h"
#include "mysql/literal.h"
#include "mysql/query.h"

namespace mysql {
namespace {

void execute(TMyConnection& connection, std::string sql) { TMyCommand(connection, {std::move(sql)}).Execute(); }

std::string literal(TMyConnection& connection, const std::string& value) {
    connection.Open();  // how the literal is escaped depends on the server's mode
    return quoteString(value, connection.NoBackslashEscapes());
}

// tableOptions: more options for the same ALTER TABLE, e.g. " AUTO_INCREMENT=12".
void setComment(TMyConnection& connection, const std::string& database, const std::string& table,
                const std::string& comment, const std::string& tableOptions = {}) {
    execute(connection,
            "ALTER TABLE " + qualifiedName(database, table) + " COMMENT=" + literal(connection, comment) + tableOptions);
}

// The table's definition as SHOW CREATE TABLE gives it, under the name given and
// without the auto-increment counter (which CREATE TABLE ... LIKE does not copy).
std::string definitionOf(TMyConnection& connection, const std::string& database, const std::string& table,
                         const std::string& asName) {
    TMyQuery show(connection, {"SHOW CREATE TABLE " + qualifiedName(database, table)});
    show.Open();
    std::string text = show.FieldByName("Create Table").AsString();
    const std::string head = "CREATE TABLE " + quoteIdentifier(table);
    if (text.starts_with(head)) text.replace(0, head.size(), "CREATE TABLE " + quoteIdentifier(asName));
    if (const auto counter = text.find(" AUTO_INCREMENT="); counter != std::string::npos) {
        const auto end = text.find_first_not_of("0123456789", counter + 16);
        text.erase(counter, (end == std::string::npos ? text.size() : end) - counter);
    }
    return text;
}

bool isEmptyTwin(TMyConnection& connection, const KeptTable& kept) {
    TMyQuery rows(connection, {"SELECT COUNT(*) AS n FROM " + qualifiedName(kept.database, kept.copy)});
    rows.Open();
    return rows.FieldByName("n").AsInteger() == 0 &&
           definitionOf(connection, kept.database, kept.copy, kept.table) ==
               definitionOf(connection, kept.database, kept.table, kept.table);
}

}  // namespace

std::string qualifiedName(const std::string& database, const std::string& table) {
    return quoteIdentifier(database) + "." + quoteIdentifier(table);
}

FoundCopy findCopy(TMyConnection& connection, const KeptTable& kept, const CopyMarks& marks) {
    TMyQuery check(connection, {"SELECT table_name, table_type, table_comment FROM information_schema.tables",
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

void makeCopy(TMyConnection& connection, const KeptTable& kept, const CopyMarks& marks, CopyState found) {
    const std::string copy = qualifiedName(kept.database, kept.copy);
    const std::string original = qualifiedName(kept.database, kept.table);
    if (found == CopyState::Copying || found == CopyState::Complete) execute(connection, "DROP TABLE " + copy);
    if (found != CopyState::Empty) execute(connection, "CREATE TABLE " + copy + " LIKE " + original);
    // LIKE gives the copy the table's comment: the table's own, kept behind the mark.
    // The copy also takes the table's auto-increment counter, which LIKE leaves at 1
    // and the copied rows set only to their highest value.
    TMyQuery table(connection, {"SELECT table_comment, auto_increment FROM information_schema.tables",
                                "WHERE table_schema=" + literal(connection, kept.database) +
                                    " AND table_name=" + literal(connection, kept.table)});
    table.Open();
    const std::string own = ownComment(table.FieldByName("table_comment").AsString(), marks);
    mysql::TField& counter = table.FieldByName("auto_increment");
    const std::string counterOption = counter.IsNull() ? "" : " AUTO_INCREMENT=" + std::to_string(counter.AsInteger());
    setComment(connection, kept.database, kept.copy, marks.copying + own);
    execute(connection, "INSERT INTO " + copy + " SELECT * FROM " + original);
    setComment(connection, kept.database, kept.copy, marks.complete + own, counterOption);
}

}  // namespace mysql
