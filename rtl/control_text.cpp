/*
 * Makes outside text fit for a terminal or the log. Control bytes become \xNN, and long log
 * entries are shortened to a head and a tail without splitting a UTF-8 character.
 */
#include "rtl/control_text.h"

namespace rtl {
namespace {

constexpr std::size_t kLogEntryHead = 540;
constexpr std::size_t kLogEntryTail = 480;
constexpr std::string_view kCut = " [...] ";

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string escapedControls(std::string_view text, bool keepLineBreaks) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // With keepLineBreaks, the CR of a CR LF pair is dropped and its LF is kept, while a lone
        // CR is still escaped.
        if (keepLineBreaks && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if ((keepLineBreaks && c == '\n') || (c >= 0x20 && c != 0x7F)) {
            shown += static_cast<char>(c);
            continue;
        }
        shown.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 0xF]);
    }
    return shown;
}

std::string cappedLogEntry(std::string_view utf8) {
    // An entry of up to 540 + 7 + 480 = 1027 bytes stays whole.
    if (utf8.size() <= kLogEntryHead + kCut.size() + kLogEntryTail) return std::string(utf8);
    std::size_t headEnd = kLogEntryHead;
    while (headEnd > 0 && continuationByte(utf8[headEnd])) --headEnd;
    std::size_t tailStart = utf8.size() - kLogEntryTail;
    while (tailStart < utf8.size() && continuationByte(utf8[tailStart])) ++tailStart;
    return std::string(utf8.substr(0, headEnd)).append(kCut).append(utf8.substr(tailStart));
}

}  // namespace rtl
