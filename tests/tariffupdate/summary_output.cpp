/*
 * Turns the summary a run prints into one line of per-database states, keeping only unindented
 * result lines and joining each as its name and the words before the first comma.
 */
#include "tests/tariffupdate/summary_output.h"

#include <sstream>

namespace tariffupdate_test {

std::string summaryStates(const std::string& summaryText) {
    std::istringstream lines(summaryText);
    std::string line, states;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ' ') continue;  // the details of a block
        const auto colon = line.find(": ");
        const auto comma = line.find(',', colon);
        if (colon == std::string::npos || comma == std::string::npos) continue;
        if (!states.empty()) states += ", ";
        // For "baza: updated, 3.1 s" the colon is at 4 and the comma at 13, so 7 characters from 6
        // give "updated" and the entry "baza updated".
        states += line.substr(0, colon) + " " + line.substr(colon + 2, comma - colon - 2);
    }
    return states;
}

}  // namespace tariffupdate_test
