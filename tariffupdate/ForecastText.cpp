/*
 * Words the forecast of how the write-back finds rows of tarifi again, as summary lines and as a
 * JSON object, from a mysql::TableIdentity. That covers its plan's basis, the columns it uses and
 * the BIT ones among them, the columns it leaves out and why, and the columns whose character set
 * loses characters when read in another. The text helpers join names with ", " and put each
 * group's reason after it.
 */
#include "tariffupdate/ForecastText.h"

#include "tariffupdate/TwinRows.h"

namespace tariffupdate {
namespace {

// Names separated by ", " with nothing before the first; empty for an empty list.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text.append(text.empty() ? "" : ", ").append(name);
    return text;
}

bool among(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& known : names) {
        if (known == name) return true;
    }
    return false;
}

// Phrased to follow "row identity: "; the return after the switch covers a value outside the enum.
std::string basisText(mysql::IdentityBasis basis) {
    switch (basis) {
    case mysql::IdentityBasis::PrimaryKey: return "the primary key";
    case mysql::IdentityBasis::Indexed: return "no primary key, so the columns of its indexes";
    case mysql::IdentityBasis::AutoIncrement: return "no primary key or index, so the auto-increment column";
    case mysql::IdentityBasis::EveryColumn: return "no key, so every column but BLOB/TEXT, floating and decimal ones";
    case mysql::IdentityBasis::Nothing: return "no column that can tell a row apart";
    }
    return "";
}

// The word written under the JSON "basis" key; a value outside the enum reads as "none".
std::string basisName(mysql::IdentityBasis basis) {
    switch (basis) {
    case mysql::IdentityBasis::PrimaryKey: return "primary-key";
    case mysql::IdentityBasis::Indexed: return "indexed-columns";
    case mysql::IdentityBasis::AutoIncrement: return "auto-increment";
    case mysql::IdentityBasis::EveryColumn: return "every-column";
    case mysql::IdentityBasis::Nothing: return "none";
    }
    return "none";
}

// The left-out columns for one reason, in the plan's order.
std::vector<std::string> leftOutFor(const mysql::IdentityPlan& plan, mysql::LeftOutBecause why) {
    std::vector<std::string> names;
    for (const mysql::LeftOutColumn& column : plan.leftOut) {
        if (column.why == why) names.push_back(column.name);
    }
    return names;
}

// Each used column that is also in plan.bits is marked as compared by its number: used {id, flag}
// with bits {flag} gives "id, flag (BIT, as the number it holds)".
std::string usedText(const mysql::IdentityPlan& plan) {
    std::string text;
    for (const std::string& name : plan.used) {
        text.append(text.empty() ? "" : ", ").append(name);
        if (among(plan.bits, name)) text.append(" (BIT, as the number it holds)");
    }
    return text;
}

// Inexact columns come first, then BLOB/TEXT, each group followed by its reason; empty when the
// plan leaves nothing out.
std::string leftOutText(const mysql::IdentityPlan& plan) {
    std::string text;
    if (const auto inexact = leftOutFor(plan, mysql::LeftOutBecause::Inexact); !inexact.empty()) {
        text = joined(inexact) + " (floating or decimal: never compared, their text may not match the stored value)";
    }
    if (const auto blobs = leftOutFor(plan, mysql::LeftOutBecause::BlobOrText); !blobs.empty()) {
        text.append(text.empty() ? "" : ", ").append(joined(blobs)).append(" (BLOB/TEXT)");
    }
    return text;
}

}  // namespace

std::string copyLeavesText(const std::vector<std::string>& generated) {
    if (generated.empty()) return "";
    return "every column but the generated " + joined(generated) + " (the server computes them)";
}

std::vector<std::string> identityLines(const mysql::TableIdentity& identity, const std::string& database) {
    const mysql::IdentityPlan& plan = identity.plan;
    std::vector<std::string> lines;
    std::string rule = "row identity: " + basisText(plan.basis);
    // With no basis there are no columns to list, so the line names the statement that would give
    // each row a key.
    if (plan.basis == mysql::IdentityBasis::Nothing) {
        rule += ": a row the update would change cannot be written back; " + primaryKeyStatement(database, plan) +
                " gives each row one";
    } else {
        rule += ": " + usedText(plan);
    }
    lines.push_back(rule);
    if (const std::string leftOut = leftOutText(plan); !leftOut.empty()) {
        lines.push_back("row identity leaves out: " + leftOut);
    }
    // The suffix is left off under EveryColumn, whose basis line already says every such column is
    // compared.
    const std::string instead = plan.basis == mysql::IdentityBasis::EveryColumn
                                    ? ""
                                    : " (that row is found by every other column that compares exactly)";
    // One line per column whose character set loses characters in readIn, naming the column, its
    // set and readIn.
    for (const auto& [column, charset] : identity.lossyCharsets) {
        lines.push_back("row identity: " + column + " (" + charset + ", read as " + identity.readIn +
                        "): left out where a value holds a character " + identity.readIn + " cannot carry" +
                        instead);
    }
    return lines;
}

void identityJson(rtl::JsonWriter& json, const std::optional<mysql::TableIdentity>& identity) {
    json.key("row_identity");
    // Without an identity the key is still written, with null.
    if (!identity) {
        json.null();
        return;
    }
    const mysql::IdentityPlan& plan = identity->plan;
    const auto names = [&json](const char* key, const std::vector<std::string>& list) {
        json.key(key).beginArray();
        for (const std::string& name : list) json.value(name);
        json.endArray();
    };
    // Key order is basis, columns, bits, the two left-out lists, lossy, read_in; every list is
    // written even when empty.
    json.beginObject().key("basis").value(basisName(plan.basis));
    names("columns", plan.used);
    names("bits", plan.bits);
    names("left_out_inexact", leftOutFor(plan, mysql::LeftOutBecause::Inexact));
    names("left_out_blob_or_text", leftOutFor(plan, mysql::LeftOutBecause::BlobOrText));
    json.key("lossy").beginArray();
    for (const auto& [column, charset] : identity->lossyCharsets) {
        json.beginObject().key("column").value(column).key("character_set").value(charset).endObject();
    }
    json.endArray().key("read_in").value(identity->readIn).endObject();
}

}  // namespace tariffupdate
