#pragma once
// JSON for the programs' machine-readable summary. Text from the server and the
// programs is Windows-1251; JSON is UTF-8, so strings are converted on the way out.
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// A JSON string literal of Windows-1251 text: quoted, converted to UTF-8, with
// quote, backslash and every control character escaped.
std::string jsonString(std::string_view cp1251);

// Builds one JSON object or array member by member; the caller opens and closes
// the nesting in order.
class JsonWriter {
public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    JsonWriter& key(std::string_view name);  // ASCII
    JsonWriter& value(std::string_view cp1251);
    JsonWriter& value(const char* cp1251) { return value(std::string_view(cp1251)); }
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(bool flag);
    JsonWriter& seconds(double value);  // a number with three decimals
    JsonWriter& null();

    const std::string& text() const { return text_; }

private:
    void separate();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);

    std::string text_;
    bool needComma_ = false;
};

}  // namespace rtl
