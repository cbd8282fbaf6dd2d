#pragma once
// Windows-1251 is the text encoding of the application's data, captions and
// messages. The terminal and Qt speak Unicode, so text crosses over here.
#include <string>
#include <string_view>

namespace rtl {

// Every Windows-1251 byte has a Unicode character except 0x98, which becomes U+FFFD.
std::string cp1251ToUtf8(std::string_view cp1251);

// Characters with no Windows-1251 byte, and malformed UTF-8, become '?'.
std::string utf8ToCp1251(std::string_view utf8);

}  // namespace rtl
