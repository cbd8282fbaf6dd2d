// The check of the one text the update writes, the description of a new code: it
// must arrive in tarifi.opis as the application reads it. The application's servers
// either keep Windows-1251 bytes unchanged in a single-byte column read over a
// connection of the same character set (latin1 columns over latin1 connections, for
// instance), or convert them from a connection declared cp1251 into the column's
// character set. Anything else would store "?" or other characters.
#include <string>

#include "mysql/failure_advice.h"
#include "mysql/literal.h"
#include "rtl/hex_text.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {

void TForm1::CheckDescriptionText(mysql::TMyQuery& column, const char* database) {
    column.Close();
    column.Open();
    // No column opis, or a binary one that keeps whatever bytes it gets.
    if (column.RecordCount() == 0 || column.FieldByName("charset").IsNull()) return;
    const std::string columnCharset = column.FieldByName("charset").AsString();
    if (!mysql::isCharsetName(columnCharset)) {
        throw mysql::fixFirst("The column " + std::string(database) + ".tarifi.opis has the character set '" +
                                  columnCharset + "', which this program does not know. Nothing was changed in " +
                                  database,
                              "the character set of tarifi.opis");
    }
    const bool singleByte = column.FieldByName("maxlen").AsString() == "1";

    mysql::TMyQuery probe(MyConnection1, descriptionProbeSql(columnCharset));
    probe.ParamByName("op").SetAsString(kNewCodeDescription);
    probe.Open();
    const std::string connectionCharset = probe.FieldByName("client").AsString();
    const std::string description = rtl::hexText(kNewCodeDescription);
    const bool sameBytes = connectionCharset == columnCharset && probe.FieldByName("stored").AsString() == description;
    const bool rightCharacters = probe.FieldByName("read_back").AsString() == description;
    if (sameBytes || rightCharacters) return;

    // A single-byte column other than cp1251 holds the application's Windows-1251
    // bytes as they are: the connection must use the column's own character set.
    const std::string toDeclare = singleByte && columnCharset != "cp1251" ? columnCharset : "cp1251";
    throw mysql::fixFirst(garbledDescriptionMessage(database, columnCharset, connectionCharset,
                                                    !MyConnection1.Params().characterSet.has_value(), toDeclare),
                          "the connection's character set: default-character-set=" + toDeclare + " in maintenance.cnf");
}

}  // namespace tariffupdate
