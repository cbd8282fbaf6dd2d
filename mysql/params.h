#pragma once
// Parameters of a statement or query: ":name" marks in the SQL text, replaced on the
// client by string literals before the text is sent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mysql {

class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    void SetAsString(std::string v) { value_ = std::move(v); }
    void SetAsInteger(std::int64_t v) { value_ = std::to_string(v); }
    void Clear() { value_.reset(); }  // SQL NULL
    bool IsNull() const { return !value_.has_value(); }
    const std::optional<std::string>& Value() const { return value_; }

private:
    std::string name_;
    std::optional<std::string> value_;  // unset until assigned: sent as NULL
};

class TParams {
public:
    TParams() = default;
    // One parameter per distinct name (case-insensitive), in order of first appearance.
    explicit TParams(const std::vector<std::string>& namesInText);

    // Throws rtl::Exception "Parameter '<name>' not found".
    TParam& ParamByName(std::string_view name);
    const TParam* FindParam(std::string_view name) const;
    std::size_t Count() const { return params_.size(); }
    TParam& operator[](std::size_t i) { return params_.at(i); }
    const TParam& operator[](std::size_t i) const { return params_.at(i); }

private:
    std::size_t indexOf(std::string_view name) const;  // Count() when absent

    std::vector<TParam> params_;
};

// The parameter names of an SQL text, one per occurrence, in order of appearance.
std::vector<std::string> parameterNamesIn(std::string_view sql);

// The text with every parameter mark replaced by its value as a literal (NULL when
// the value is null). noBackslashEscapes: the server's NO_BACKSLASH_ESCAPES mode,
// which changes both how the text is scanned and how literals are written.
std::string bindParameters(std::string_view sql, const TParams& params, bool noBackslashEscapes);

}  // namespace mysql
