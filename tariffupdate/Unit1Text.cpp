// The check of the one text the update writes, the description of a new code: it
// must arrive in tarifi.opis as the application reads it. The application's servers
// either keep Windows-1251 bytes unchanged in a single-byte column read over a
// connection of the same character set (latin1 columns over latin1 connections, for
// instance), or convert them from a connection declared cp1251 into the column's
// character set. Anything else would store "?" or other characters.
//
// When no setting names the connection's character set, the program takes the one
// that stores the text as the application reads it: a single-byte column's own set
// (the bytes kept as they are), else cp1251 (the server converts the characters).
// The check below still runs, as the last guard before the first change.
#include <string>

#include "live/failure_advice.h"
#include "mysql/command.h"
#include "mysql/literal.h"
#include "rtl/hex_text.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {
namespace {

std::string whyChosen(const std::string& columnCharset, bool singleByte) {
    const std::string column = "chosen for tarifi.opis in " + columnCharset;
    if (columnCharset == "cp1251") return column + ": the Windows-1251 text is stored as it is";
    if (singleByte) return column + ", a single-byte character set: the Windows-1251 bytes are stored as they are";
    return column + ", which holds Cyrillic in more than one byte: the server converts the Windows-1251 text into it";
}

}  // namespace

void TForm1::CheckDescriptionText(mysql::TMyQuery& column, const char* database) {
    column.Close();
    column.Open();
    // No column opis, or a binary one that keeps whatever bytes it gets.
    if (column.RecordCount() == 0 || column.FieldByName("charset").IsNull()) return;
    const std::string columnCharset = column.FieldByName("charset").AsString();
    if (!mysql::isCharsetName(columnCharset)) {
        throw live::fixFirst("The column " + std::string(database) + ".tarifi.opis has the character set '" +
                                 columnCharset + "', which this program does not know. Nothing was changed in " +
                                 database,
                             "the character set of tarifi.opis");
    }
    const bool singleByte = column.FieldByName("maxlen").AsString() == "1";
    const std::string charsetThatWorks = singleByte ? columnCharset : "cp1251";
    const bool declared = MyConnection1.Params().characterSet.has_value();

    mysql::TMyQuery probe(MyConnection1, descriptionProbeSql(columnCharset));
    probe.ParamByName("op").SetAsString(kNewCodeDescription);
    probe.Open();
    if (!declared && probe.FieldByName("client").AsString() != charsetThatWorks) {
        mysql::TMyCommand setNames(MyConnection1, setNamesSql(charsetThatWorks));
        setNames.Execute();
        probe.Close();
        probe.Open();
    }
    const std::string connectionCharset = probe.FieldByName("client").AsString();
    summary.TextCharset(connectionCharset, declared ? "as the settings name it (default-character-set)"
                                                    : whyChosen(columnCharset, singleByte));
    const std::string description = rtl::hexText(kNewCodeDescription);
    const bool sameBytes = connectionCharset == columnCharset && probe.FieldByName("stored").AsString() == description;
    const bool rightCharacters = probe.FieldByName("read_back").AsString() == description;
    if (sameBytes || rightCharacters) return;
    throw live::fixFirst(
        garbledDescriptionMessage(database, columnCharset, connectionCharset, declared, charsetThatWorks),
        declared ? "the connection's character set: default-character-set=" + charsetThatWorks +
                       " where the settings name it, or no setting"
                 : std::string("the connection's character set: name it with default-character-set in the settings"));
}

}  // namespace tariffupdate
