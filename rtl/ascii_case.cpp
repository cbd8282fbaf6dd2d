/*
 * Lowers only A to Z, byte by byte. Comparison checks the lengths first and then compares the
 * lowered copies.
 */
#include "rtl/ascii_case.h"

#include <algorithm>

namespace rtl {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

}  // namespace rtl
