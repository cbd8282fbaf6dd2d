// alter against stored values its statements would lose: a column whose values its
// new character set cannot hold (Windows-1251 text kept in a latin1 column, and told
// from latin1's own accented letters; letters
// of other alphabets, a table whose default character set the statement takes over)
// values longer than 30 characters, binary ones counted as the new character set
// reads their bytes, or NULL where the column becomes NOT NULL. A lenient server
// would store "?", '' or cut them without a word, a strict one refuses midway:
// either way alter stops before its first statement, naming table, column, how many
// values and, where one can be written, the statement that mends them; its dry run
// says the same. Values that convert without loss go through on both kinds of server.
#include <gtest/gtest.h>

#include "tests/mysql_net/own_server.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

struct StoredValuesCase {
    const char* name;
    const char* setup;    // run on the fixture of gbaza_fixture.h
    const char* message;  // "" when alter must succeed
};

const StoredValuesCase kCases[] = {
    {"Windows1251TextInLatin1Column",
     "UPDATE gbaza.korisnik SET odobrenie=X'CFE5F2EAEE2D3139' WHERE id=1;"
     "UPDATE gbaza.korisnik SET odobrenie=X'D1EAEEEFBEE5' WHERE id=2;",
     "alter: The column gbaza.korisnik.odobrenie holds 2 values that latin1 cannot convert to cp1251 without loss "
     "(a lenient server would store \"?\" instead); they look like Windows-1251 text kept in a latin1 column: decide "
     "how to convert them (as bytes, through a binary column, they keep their letters). Nothing was altered.\n"},
    // Latin words with accents: latin1's own letters, which cp1251 lacks, not Windows-1251 text.
    {"Latin1TextWithAccents",
     "UPDATE gbaza.korisnik SET odobrenie=X'436166E9' WHERE id=1;"       // Café
     "UPDATE gbaza.korisnik SET odobrenie=X'4DFC6C6C6572' WHERE id=2;",  // Müller
     "alter: The column gbaza.korisnik.odobrenie holds 2 values that latin1 cannot convert to cp1251 without loss "
     "(a lenient server would store \"?\" instead); they read as latin1 text, Latin letters with accents that "
     "cp1251 lacks: decide whether they may lose them. Nothing was altered.\n"},
    {"OtherAlphabetInUtf8Column",
     "UPDATE gbaza.korisnik SET brgar=X'E4B8AD' WHERE id=2;",  // a Chinese character
     "alter: The column gbaza.korisnik.brgar holds 1 value that utf8mb3 cannot convert to cp1251 without loss (a "
     "lenient server would store \"?\" instead). Nothing was altered.\n"},
    {"TableDefaultTakesOver",
     // rbroj keeps Cyrillic in cp1251; the statement names no character set, so the
     // column takes the table's latin1.
     "ALTER TABLE gbaza.profakturi DEFAULT CHARSET=latin1;"
     "UPDATE gbaza.profakturi SET rbroj=X'C0C1' WHERE id=2;",
     "alter: The column gbaza.profakturi.rbroj holds 1 value that cp1251 cannot convert to latin1 without loss (a "
     "lenient server would store \"?\" instead). Nothing was altered.\n"},
    {"LongerThan30Characters",
     "ALTER TABLE gbaza.sbroj MODIFY Sbr varchar(40) CHARACTER SET latin1 NOT NULL default '';"
     "UPDATE gbaza.sbroj SET Sbr='1234567890123456789012345678901' WHERE godina=2020;",
     "alter: The column gbaza.sbroj.Sbr holds 1 value longer than 30 characters, which varchar(30) would cut short "
     "(a lenient server without a word); UPDATE gbaza.sbroj SET Sbr=LEFT(Sbr, 30) WHERE CHAR_LENGTH(Sbr) > 30 "
     "shortens them, if that is what they should be. Nothing was altered.\n"},
    {"NullIntoNotNull",
     "ALTER TABLE gbaza.korisnik MODIFY brgar varchar(10) CHARACTER SET utf8mb3 NULL;"
     "UPDATE gbaza.korisnik SET brgar=NULL WHERE id=2;",
     "alter: The column gbaza.korisnik.brgar holds 1 NULL, which its new definition NOT NULL refuses (a lenient "
     "server would store '' instead); UPDATE gbaza.korisnik SET brgar='' WHERE brgar IS NULL gives them the empty "
     "string. Nothing was altered.\n"},
    {"LongerThan30BytesInBinaryColumn",
     "ALTER TABLE gbaza.profakturi MODIFY rbroj varbinary(40) NOT NULL default '';"
     "UPDATE gbaza.profakturi SET rbroj=REPEAT('7', 35) WHERE id=2;",
     "alter: The column gbaza.profakturi.rbroj holds 1 value longer than 30 characters as its bytes read in the new "
     "character set, which varchar(30) would cut short (a lenient server without a word); UPDATE gbaza.profakturi "
     "SET rbroj=LEFT(rbroj, 30) WHERE LENGTH(rbroj) > 30 shortens them, if that is what they should be. Nothing was "
     "altered.\n"},
    // Every column is checked before the first statement, the last one too.
    {"NullAndLongValueInTwoColumns",
     "ALTER TABLE gbaza.korisnik MODIFY odobrenie varchar(12) CHARACTER SET latin1 NULL;"
     "UPDATE gbaza.korisnik SET odobrenie=NULL;"
     "ALTER TABLE gbaza.sbroj MODIFY Sbr varbinary(40) NULL;"
     "UPDATE gbaza.sbroj SET Sbr=REPEAT('1', 31);",
     "alter: The column gbaza.korisnik.odobrenie holds 2 NULLs, which its new definition NOT NULL refuses (a "
     "lenient server would store '' instead); UPDATE gbaza.korisnik SET odobrenie='' WHERE odobrenie IS NULL gives "
     "them the empty string. The column gbaza.sbroj.Sbr holds 2 values longer than 30 characters as its bytes read "
     "in the new character set, which varchar(30) would cut short (a lenient server without a word); UPDATE "
     "gbaza.sbroj SET Sbr=LEFT(Sbr, 30) WHERE LENGTH(Sbr) > 30 shortens them, if that is what they should be. "
     "Nothing was altered.\n"},
    {"BinaryValuesThatFit",
     "ALTER TABLE gbaza.profakturi MODIFY rbroj varbinary(40) NOT NULL default '';"
     "UPDATE gbaza.profakturi SET rbroj=REPEAT('7', 30) WHERE id=2;",
     ""},
    {"Latin1TextThatFits",
     "UPDATE gbaza.korisnik SET odobrenie='ODOB-2020/7' WHERE id=2;"
     "ALTER TABLE gbaza.sbroj MODIFY Sbr varchar(40) CHARACTER SET latin1 NOT NULL default '';"
     "UPDATE gbaza.sbroj SET Sbr='123456789012345678901234567890' WHERE godina=2020;",
     ""},
};

class StoredValues : public ::testing::TestWithParam<bool> {};

TEST_P(StoredValues, AlterStopsBeforeItsFirstStatementWhenOneWouldLoseThem) {
    const bool strict = GetParam();
    const mysql_net_test::OwnServer server("");
    testing_support::ServerAddress address = testing_support::serverFromEnvironment();
    address.port = server.port();
    const SqlClient sql(address);
    sql.run(std::string("SET GLOBAL sql_mode='") +
            (strict ? "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION" : "") +
            "';");

    for (const StoredValuesCase& values : kCases) {
        SCOPED_TRACE(values.name);
        createGbazaFixture(sql);
        sql.run(values.setup);
        const ResultRows columns = gbazaColumns(sql);
        const ResultRows data = gbazaData(sql);

        // The dry run's check is the run's: it foretells the same stop, or none.
        const testing_support::ProgramRun dry = testing_support::runConsoleProgram("alter", address, {"--dry-run"});
        EXPECT_EQ(dry.exitCode, *values.message == '\0' ? 0 : 1) << dry.err;
        EXPECT_EQ(dry.err, values.message);
        EXPECT_EQ(gbazaColumns(sql), columns) << "the dry run altered a column";
        EXPECT_EQ(gbazaData(sql), data);

        const testing_support::ProgramRun run = testing_support::runConsoleProgram("alter", address);
        if (*values.message == '\0') {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(gbazaColumns(sql), [] {
                ResultRows after = columnsAfter("korisnik");
                for (const char* table : {"profakturi", "sbroj"}) {
                    const ResultRows more = columnsAfter(table);
                    after.insert(after.end(), more.begin(), more.end());
                }
                return after;
            }());
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, values.message);
        // The stop is named at the first column at fault, the one the message names first.
        const std::string message = values.message;
        const std::size_t at = message.find("gbaza.") + 6;
        const std::string first = message.substr(at, message.find(' ', at) - at);
        EXPECT_NE(run.out.find("stopped while checking the values of " + first + ":"), std::string::npos) << run.out;
        EXPECT_EQ(gbazaColumns(sql), columns) << "a column was altered";
        EXPECT_EQ(gbazaData(sql), data);
    }
}

INSTANTIATE_TEST_SUITE_P(SqlModes, StoredValues, ::testing::Values(true, false),
                         [](const auto& testCase) { return std::string(testCase.param ? "Strict" : "Lenient"); });

}  // namespace
}  // namespace alter_test
