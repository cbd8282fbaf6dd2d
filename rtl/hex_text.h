#pragma once
// Bytes as the server's HEX() shows them: two upper-case digits each. Comparing
// hex keeps a comparison of stored bytes free of any character set conversion.
#include <string>
#include <string_view>

namespace rtl {

std::string hexText(std::string_view bytes);

}  // namespace rtl
