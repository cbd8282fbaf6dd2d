/*
 * Builds JSON as text. jsonString converts Windows-1251 to UTF-8 and escapes it. JsonWriter
 * appends keys, values and brackets, and its needComma_ flag puts ", " between siblings. Callers
 * must issue the calls in valid JSON order, because the writer does not track nesting.
 */
#include "rtl/json_text.h"

#include <cstdio>

#include "rtl/cp1251.h"

namespace rtl {

std::string jsonString(std::string_view cp1251) {
    const std::string utf8 = cp1251ToUtf8(cp1251);
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::separate() {
    if (needComma_) text_ += ", ";
    needComma_ = true;
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    text_ += bracket;
    // The first member after an opening bracket takes no comma. close sets the flag, so the next
    // sibling gets one.
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    text_ += bracket;
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    text_ += jsonString(name);
    text_ += ": ";
    needComma_ = false;  // the value follows without a comma
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view cp1251) {
    separate();
    text_ += jsonString(cp1251);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    separate();
    text_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    text_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::seconds(double value) {
    separate();
    char number[32];
    // A negative duration prints as 0.000, and three decimals are kept, so 1.23456 prints as
    // "1.235".
    std::snprintf(number, sizeof number, "%.3f", value < 0 ? 0.0 : value);
    text_ += number;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    text_ += "null";
    return *this;
}

}  // namespace rtl
