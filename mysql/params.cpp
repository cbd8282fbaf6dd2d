/*
 * Keeps a statement's named parameters and substitutes their values into the SQL text. Marks found
 * by findParameterMarks are replaced in place, and names are matched case-insensitively by a
 * linear search.
 */
#include "mysql/params.h"

#include "mysql/literal.h"
#include "mysql/param_scan.h"
#include "rtl/ascii_case.h"
#include "rtl/exception.h"

namespace mysql {

TParams::TParams(const std::vector<std::string>& namesInText) {
    for (const auto& name : namesInText) {
        // Duplicates are skipped, so ":a ... :A" yields one parameter, named as first seen.
        if (!FindParam(name)) params_.emplace_back(name);
    }
}

std::size_t TParams::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < params_.size(); ++i) {
        if (rtl::equalsIgnoringCase(params_[i].Name(), name)) return i;
    }
    return params_.size();
}

const TParam* TParams::FindParam(std::string_view name) const {
    const std::size_t i = indexOf(name);
    return i < params_.size() ? &params_[i] : nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
    const std::size_t i = indexOf(name);
    if (i < params_.size()) return params_[i];
    throw rtl::Exception("Parameter '" + std::string(name) + "' not found");
}

std::vector<std::string> parameterNamesIn(std::string_view sql) {
    std::vector<std::string> names;
    for (auto& mark : findParameterMarks(sql)) names.push_back(std::move(mark.name));
    return names;
}

std::string bindParameters(std::string_view sql, const TParams& params, bool noBackslashEscapes) {
    std::string bound;
    bound.reserve(sql.size());
    std::size_t copied = 0;
    for (const auto& mark : findParameterMarks(sql, noBackslashEscapes)) {
        // Copies the text between the previous mark's end and this mark. For "SELECT :a, :b" the
        // marks are at 7 and 11, each of length 2, so "SELECT " and ", " are copied around the two
        // values.
        bound.append(sql.substr(copied, mark.offset - copied));
        const TParam* param = params.FindParam(mark.name);
        if (!param) throw rtl::Exception("Parameter '" + mark.name + "' not found");
        // Every non-null value goes through quoteString, including integers set with SetAsInteger.
        bound += param->IsNull() ? std::string("NULL") : quoteString(*param->Value(), noBackslashEscapes);
        copied = mark.offset + mark.length;
    }
    bound.append(sql.substr(copied));
    return bound;
}

}  // namespace mysql
