/*
 * embeddedRows parses the embedded 2020 statement once, on first call, into a static vector that
 * later calls share. embeddedLines splits the same text on CRLF into views without copying it.
 */
#include "embedded_list.h"

#include "tariffupdate/resource/tarifa2020.h"

namespace tariffupdate::test {

const std::vector<StagedRow>& embeddedRows() {
    static const std::vector<StagedRow> rows = parseStatement(tarifa2020Statement());
    return rows;
}

std::vector<std::string_view> embeddedLines() {
    std::vector<std::string_view> lines;
    std::string_view rest = tarifa2020Statement();
    // A lone "\n" does not split. The text after the last CRLF is always added, even when it is
    // empty.
    for (auto end = rest.find("\r\n"); end != std::string_view::npos; end = rest.find("\r\n")) {
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    lines.push_back(rest);
    return lines;
}

}  // namespace tariffupdate::test
