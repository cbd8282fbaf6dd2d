#pragma once
// The 2020 list read back from the statement that loads it into the staging table,
// for a run that must not create that table (the dry run).
#include <string>
#include <vector>

namespace tariffupdate {

struct ListEntry {
    std::string code;  // tarifa
    std::string unit;  // em
    std::string rate;  // cs, as the statement writes the number
    std::string vat;   // ddv
};

// Every code of the built-in list, in the order the statement inserts them.
// Throws rtl::Exception when a line is not of the form ('code','unit',rate,vat).
const std::vector<ListEntry>& builtInList();

// The entries of one loading statement's text (header line, then one line per code).
std::vector<ListEntry> parseListStatement(std::string_view statement);

}  // namespace tariffupdate
