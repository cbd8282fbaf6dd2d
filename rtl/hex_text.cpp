/*
 * Writes each byte as its high nibble and then its low nibble in upper case, so byte 0x0A becomes
 * "0A".
 */
#include "rtl/hex_text.h"

namespace rtl {

std::string hexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 15];
    }
    return hex;
}

}  // namespace rtl
