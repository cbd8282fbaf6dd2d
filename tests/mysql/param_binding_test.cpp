/*
 * Tests how SQL text is scanned for ":name" parameter marks, how those marks are replaced by
 * quoted literals, how values are escaped, and how TParams looks names up. findParameterMarks and
 * parameterNamesIn give one name per occurrence of a mark. TParams keeps one parameter per name,
 * matching names case-insensitively. bindParameters puts each parameter's literal where each of
 * its marks stands, and leaves alone any mark inside a string, a back-quoted name or a comment.
 * The noBackslashEscapes flag changes where a quoted string ends, so the scan and the binding must
 * be given the same value.
 */
#include <gtest/gtest.h>

#include "mysql/literal.h"
#include "mysql/param_scan.h"
#include "mysql/params.h"
#include "rtl/exception.h"

namespace {

// Binds every parameter of `sql` to its own name followed by "!", so the expected
// text shows which mark was replaced by what.
std::string bindNamesAsValues(const std::string& sql, bool noBackslashEscapes = false) {
    // The list can hold the same name more than once, once per mark; TParams folds repeats into
    // one parameter.
    std::vector<std::string> names;
    for (const auto& mark : mysql::findParameterMarks(sql, noBackslashEscapes)) names.push_back(mark.name);
    mysql::TParams params(names);
    // With ":a + :A + :a" there is a single parameter, named "a" after its first mark, so all
    // three marks become 'a!'.
    for (std::size_t i = 0; i < params.Count(); ++i) params[i].SetAsString(params[i].Name() + "!");
    return mysql::bindParameters(sql, params, noBackslashEscapes);
}

// One scan case: the SQL text, the names in the order their marks appear, and the text after
// bindNamesAsValues.
struct ScanCase {
    std::string sql;
    std::vector<std::string> names;  // one per occurrence
    std::string bound;
};

class ParameterScan : public testing::TestWithParam<ScanCase> {};

// Both checks use the default flag, so backslashes escape inside quoted strings.
TEST_P(ParameterScan, FindsMarksAndReplacesOnlyThem) {
    EXPECT_EQ(mysql::parameterNamesIn(GetParam().sql), GetParam().names);
    EXPECT_EQ(bindNamesAsValues(GetParam().sql), GetParam().bound);
}

// "x --:a" yields a mark because "--" starts a comment only when a blank follows it; in "@x:=5"
// and "a::b" the colon is not followed by a name character run that counts as a mark.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParameterScan,
    testing::Values(
        ScanCase{"select *\r\nfrom tarifi\r\nwhere tarifa=:tar", {"tar"}, "select *\r\nfrom tarifi\r\nwhere tarifa='tar!'"},
        ScanCase{":a,:b", {"a", "b"}, "'a!','b!'"},
        ScanCase{"values (:t1, :ddv_, 0)", {"t1", "ddv_"}, "values ('t1!', 'ddv_!', 0)"},
        ScanCase{"x=:1 and y=:2", {"1", "2"}, "x='1!' and y='2!'"},
        ScanCase{":a + :A + :a", {"a", "A", "a"}, "'a!' + 'a!' + 'a!'"},
        // Quoted strings, with doubled quotes and backslash escapes inside.
        ScanCase{"':a' \":b\"", {}, "':a' \":b\""},
        ScanCase{"'it''s :a' :b", {"b"}, "'it''s :a' 'b!'"},
        ScanCase{"'it\\'s :a' :b", {"b"}, "'it\\'s :a' 'b!'"},
        ScanCase{"'ends in \\\\' :b", {"b"}, "'ends in \\\\' 'b!'"},
        ScanCase{"\"say \"\":a\"\"\" :b", {"b"}, "\"say \"\":a\"\"\" 'b!'"},
        ScanCase{"'unterminated :a", {}, "'unterminated :a"},
        // Back-quoted names: no backslash escape there, doubled back-quotes.
        ScanCase{"`a:b` `x``:c` :d", {"d"}, "`a:b` `x``:c` 'd!'"},
        ScanCase{"`a\\` :b", {"b"}, "`a\\` 'b!'"},
        // Comments of every form.
        ScanCase{"# :a\r\n:b", {"b"}, "# :a\r\n'b!'"},
        ScanCase{"-- :a\n:b", {"b"}, "-- :a\n'b!'"},
        ScanCase{"--\t:a\n:b", {"b"}, "--\t:a\n'b!'"},
        ScanCase{"x --:a", {"a"}, "x --'a!'"},  // "--" without a blank is two minus signs
        ScanCase{"/* :a */ :b /*:c*/", {"b"}, "/* :a */ 'b!' /*:c*/"},
        ScanCase{"/* :a", {}, "/* :a"},
        // Colons that are text.
        ScanCase{"a::b", {}, "a::b"},
        ScanCase{"@x:=5", {}, "@x:=5"},
        ScanCase{"a: b", {}, "a: b"},
        ScanCase{"ends with :", {}, "ends with :"},
        ScanCase{"time '10:30' :p", {"p"}, "time '10:30' 'p!'"},
        // Marks at the very start and end.
        ScanCase{":first", {"first"}, "'first!'"}));

// One escaping case: a raw value and the whole quoted literal that quoteString should return for
// it.
struct EscapeCase {
    std::string value;
    std::string literal;
};

class StringLiteral : public testing::TestWithParam<EscapeCase> {};

// With backslash escapes on, only NUL, line feed, carriage return, 0x1A, both quote characters and
// the backslash are escaped; every other byte is copied as it is.
TEST_P(StringLiteral, EscapesTheListedBytesOnly) {
    EXPECT_EQ(mysql::quoteString(GetParam().value, false), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, StringLiteral,
    testing::Values(EscapeCase{"", "''"}, EscapeCase{"PCS", "'PCS'"},
                    EscapeCase{std::string("a\0b", 3), "'a\\0b'"}, EscapeCase{"a\nb", "'a\\nb'"},
                    EscapeCase{"a\rb", "'a\\rb'"}, EscapeCase{"a\x1A" "b", "'a\\Zb'"},
                    EscapeCase{"a\"b", "'a\\\"b'"}, EscapeCase{"a'b", "'a\\'b'"},
                    EscapeCase{"a\\b", "'a\\\\b'"},
                    // Tab, %, _ and Windows-1251 bytes (0xF2 0xE0: "та", 0x98) go unchanged.
                    EscapeCase{"\t%_\xF2\xE0\x98\xFF", "'\t%_\xF2\xE0\x98\xFF'"}));

// In this mode the single quote is doubled and every other byte, backslash included, stays as it
// is.
TEST(StringLiteral, NoBackslashEscapesDoublesTheQuoteAndKeepsEverythingElse) {
    EXPECT_EQ(mysql::quoteString("it's a\\b \"c\"", true), "'it''s a\\b \"c\"'");
    EXPECT_EQ(mysql::quoteString(std::string("\0\n\x1A", 3), true), std::string("'\0\n\x1A'", 5));
}

// With the flag false, the backslash escapes the closing quote, so the string runs to the end of
// the text and :b stays unbound.
TEST(ParameterScan, NoBackslashEscapesEndsStringsWhereTheServerDoes) {
    // The server reads 'a\' as a complete string in this mode, so :b is a parameter.
    EXPECT_EQ(bindNamesAsValues("'a\\' :b", true), "'a\\' 'b!'");
    EXPECT_EQ(bindNamesAsValues("'a\\' :b", false), "'a\\' :b");
}

// An empty string is a value and becomes ''; a parameter that was cleared and one that was never
// set both go out as NULL.
TEST(ParameterBinding, NullAndUnsetValuesGoOutAsNull) {
    mysql::TParams params(mysql::parameterNamesIn(":a, :b, :c"));
    params.ParamByName("a").SetAsString("");
    params.ParamByName("b").Clear();
    EXPECT_EQ(mysql::bindParameters(":a, :b, :c", params, false), "'', NULL, NULL");
}

// ':b' shows that the value put in for :a is not scanned for marks again; the integer -18 is
// quoted like any string.
TEST(ParameterBinding, ValuesAreNotScannedAgain) {
    mysql::TParams params(mysql::parameterNamesIn(":a :b"));
    params.ParamByName("a").SetAsString(":b");
    params.ParamByName("b").SetAsInteger(-18);
    EXPECT_EQ(mysql::bindParameters(":a :b", params, false), "':b' '-18'");
}

// "Tar" and "tar" count as one parameter, so the count is 2, not 3.
TEST(Params, OneParameterPerNameFoundCaseInsensitively) {
    mysql::TParams params(mysql::parameterNamesIn("where a=:Tar or b=:tar or c=:op"));
    ASSERT_EQ(params.Count(), 2u);
    // The first occurrence decides how the stored name is spelled.
    EXPECT_EQ(params[0].Name(), "Tar");
    // Lookup ignores case and returns a reference to the same stored parameter, not a copy.
    EXPECT_EQ(&params.ParamByName("TAR"), &params[0]);
    EXPECT_TRUE(params.ParamByName("op").IsNull());
    try {
        // An unknown name throws an rtl::Exception with exactly this message, rather than
        // returning a null parameter.
        params.ParamByName("missing");
        FAIL() << "no error for a missing parameter";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), "Parameter 'missing' not found");
    }
}

}  // namespace
