#pragma once
// The embedded tariff list, read once and shared by the tests of one executable.
#include <string_view>
#include <vector>

#include "staged_rows.h"

namespace tariffupdate::test {

// The rows of the statement the program embeds; a parse fault fails the caller's test.
const std::vector<StagedRow>& embeddedRows();

// The statement's lines, split at CR LF.
std::vector<std::string_view> embeddedLines();

}  // namespace tariffupdate::test
