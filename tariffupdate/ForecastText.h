#pragma once
// What a dry run says of tarifi besides the merge's figures: what the copy leaves to
// the server, and how the write-back would find rows of tarifi again.
#include <optional>
#include <string>
#include <vector>

#include "mysql/identity_plan.h"
#include "rtl/json_text.h"

namespace tariffupdate {

// "every column but the generated g, gs (the server computes them)"; empty for none.
std::string copyLeavesText(const std::vector<std::string>& generated);

// One line for the rule and its columns, one for the columns it leaves out, one for
// each text column left out of a row whose value lost characters (Windows-1251).
std::vector<std::string> identityLines(const mysql::TableIdentity& identity, const std::string& database);

// "row_identity": the same as an object, or null.
void identityJson(rtl::JsonWriter& json, const std::optional<mysql::TableIdentity>& identity);

}  // namespace tariffupdate
