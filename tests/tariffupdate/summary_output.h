#pragma once
// Reading the summary the program prints at the end of a run.
#include <string>

namespace tariffupdate_test {

// The result line of each database block ("baza: updated, 3.1 s"), as
// "baza updated, baza1 absent".
std::string summaryStates(const std::string& summaryText);

}  // namespace tariffupdate_test
