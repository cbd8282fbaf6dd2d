// The description of a new code, "тарифа 2020" in Windows-1251, must arrive in
// tarifi.opis as the application reads it, whatever the server's default character
// set, its SQL mode and the column's character set: either every new row holds the
// right bytes, or (a setting names a character set that cannot hold it) the run stops
// before its first change and names the character sets and the setting that fixes it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "rtl/cp1251.h"
#include "tests/mysql_net/own_server.h"
#include "tests/support/console_program.h"
#include "tests/support/program_copy.h"
#include "tests/support/tarifi_fixture.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

const char* const kWindows1251 = "F2E0F0E8F4E02032303230";   // the bytes the program sends
const char* const kUtf8 = "D182D0B0D180D0B8D184D0B02032303230";  // the same text in a utf8mb4 column
const char* const kUcs2 = "04420430044004380444043000200032003000320030";  // in a ucs2 column

struct TextCase {
    const char* name;
    bool strict;
    const char* column;    // opis's character set
    const char* declared;  // default-character-set in the settings, "" for none
    const char* stored;    // HEX(opis) of every new row, or "" when the run must stop
    // The connection's character set: the one the summary names after a run, or the
    // one the message names when it stops.
    const char* connection;
    const char* toDeclare;  // when it stops: the one the message says would work
};

struct ServerCase {
    const char* name;
    const char* options;  // of the server
    std::vector<TextCase> cases;
};

void PrintTo(const ServerCase& value, std::ostream* out) { *out << value.name; }

// With no setting the program chooses the connection's character set from the
// column's: a single-byte column keeps the bytes, any other gets them converted from
// cp1251. Whatever the server's default, every such run ends with the right text.
const ServerCase kServers[] = {
    {"DefaultUtf8mb4",
     "--character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci",
     {
         {"StrictCp1251Column", true, "cp1251", "", kWindows1251, "cp1251", ""},
         {"LenientCp1251Column", false, "cp1251", "", kWindows1251, "cp1251", ""},
         {"LenientLatin1Column", false, "latin1", "", kWindows1251, "latin1", ""},
         {"StrictLatin1Column", true, "latin1", "", kWindows1251, "latin1", ""},
         {"StrictUtf8Column", true, "utf8mb4", "", kUtf8, "cp1251", ""},
         {"LenientUcs2Column", false, "ucs2", "", kUcs2, "cp1251", ""},
         {"DeclaredCp1251", true, "cp1251", "cp1251", kWindows1251, "cp1251", ""},
         {"DeclaredCp1251Utf8Column", false, "utf8mb4", "cp1251", kUtf8, "cp1251", ""},
         {"DeclaredLatin1Latin1Column", true, "latin1", "latin1", kWindows1251, "latin1", ""},
         {"DeclaredUtf8mb4Utf8Column", true, "utf8mb4", "utf8mb4", "", "utf8mb4", "cp1251"},
     }},
    {"DefaultLatin1",
     "--character-set-server=latin1 --collation-server=latin1_swedish_ci",
     {
         // The application's old servers: Windows-1251 bytes kept in latin1 columns.
         {"StrictLatin1Column", true, "latin1", "", kWindows1251, "latin1", ""},
         {"LenientLatin1Column", false, "latin1", "", kWindows1251, "latin1", ""},
         {"StrictCp1251Column", true, "cp1251", "", kWindows1251, "cp1251", ""},
         {"LenientCp1251Column", false, "cp1251", "", kWindows1251, "cp1251", ""},
         {"StrictUtf8Column", true, "utf8mb4", "", kUtf8, "cp1251", ""},
         {"DeclaredCp1251", false, "cp1251", "cp1251", kWindows1251, "cp1251", ""},
         {"DeclaredCp1251Latin1Column", true, "latin1", "cp1251", "", "cp1251", "latin1"},
     }},
    {"DefaultCp1251",
     "",
     {
         {"StrictCp1251Column", true, "cp1251", "", kWindows1251, "cp1251", ""},
         {"LenientLatin1Column", false, "latin1", "", kWindows1251, "latin1", ""},
         {"StrictLatin1Column", true, "latin1", "", kWindows1251, "latin1", ""},
         {"DeclaredLatin1Latin1Column", false, "latin1", "latin1", kWindows1251, "latin1", ""},
         {"StrictUtf8Column", true, "utf8mb4", "", kUtf8, "cp1251", ""},
         {"DeclaredCp1251Latin1Column", false, "latin1", "cp1251", "", "cp1251", "latin1"},
     }},
};

// A setting that names a character set is used as named, and the check stops a wrong one.
std::string stopMessage(const TextCase& text) {
    return rtl::cp1251ToUtf8(
        "tariffupdate: New codes would not get the description \"\xF2\xE0\xF0\xE8\xF4\xE0 2020\" as the application "
        "reads it: the column baza.tarifi.opis is in " + std::string(text.column) + ", the connection in " +
        text.connection + " (as the settings name it). Nothing was changed in baza. Set default-character-set=" +
        text.toDeclare + " where the settings name the connection's character set, or remove that setting and let "
        "the program choose, then start the program again.\n");
}

// opis in the case's character set, the Windows-1251 text of the rows kept as the
// application keeps it: converted into utf8mb4, byte for byte in latin1.
std::string opisInCharsetSql(const std::string& charset) {
    const std::string column = " NOT NULL default ''";
    if (charset == "latin1") {
        return "ALTER TABLE baza.tarifi MODIFY opis varbinary(255)" + column +
               "; ALTER TABLE baza.tarifi MODIFY opis varchar(255) CHARACTER SET latin1" + column + ";";
    }
    return "ALTER TABLE baza.tarifi MODIFY opis varchar(255) CHARACTER SET " + charset + column + ";";
}

class DescriptionText : public ::testing::TestWithParam<ServerCase> {};

TEST_P(DescriptionText, EveryNewRowHoldsTheTextOrTheRunStopsBeforeItsFirstChange) {
    const mysql_net_test::OwnServer server(GetParam().options);
    testing_support::ServerAddress address = testing_support::serverFromEnvironment();
    address.port = server.port();
    const SqlClient sql(address);

    for (const TextCase& text : GetParam().cases) {
        SCOPED_TRACE(text.name);
        sql.run(std::string("SET GLOBAL sql_mode='") +
                (text.strict ? "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
                               "NO_ENGINE_SUBSTITUTION"
                             : "") +
                "';");
        createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, storyRows());
        sql.run(opisInCharsetSql(text.column));
        const std::string before = checksum(sql, "baza.tarifi");

        std::unique_ptr<testing_support::ProgramCopy> copy;
        std::string program = testing_support::builtProgram("tariffupdate");
        if (*text.declared != '\0') {
            copy = std::make_unique<testing_support::ProgramCopy>(
                "tariffupdate", std::string("[client]\ndefault-character-set=") + text.declared + "\n");
            program = copy->path();
        }
        const testing_support::ProgramRun run =
            testing_support::runProgram({program, testing_support::serverSettingsArgument(address)},
                                        testing_support::consoleEnvironment());

        if (*text.stored == '\0') {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, stopMessage(text));
            EXPECT_EQ(checksum(sql, "baza.tarifi"), before);
            EXPECT_FALSE(columnExists(sql, "baza", "y2020"));
            EXPECT_FALSE(tableExists(sql, "baza", "tarifa2020"));
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("  text: the connection in ") + text.connection + ", "),
                  std::string::npos)
            << run.out;
        EXPECT_NE(sql.value("SELECT COUNT(*) FROM baza.tarifi WHERE vaziod='2020-01-01'"), "0");
        EXPECT_EQ(sql.value("SELECT COUNT(*) FROM baza.tarifi WHERE vaziod='2020-01-01' AND HEX(opis)<>'" +
                            std::string(text.stored) + "'"),
                  "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DescriptionText, ::testing::ValuesIn(kServers),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
