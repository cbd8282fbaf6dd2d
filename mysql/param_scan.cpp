/*
 * Finds parameter marks in SQL text in one left-to-right pass. step looks at the byte at pos_ and
 * does one of four things: it skips a whole quoted string, name or comment, records a colon mark,
 * or moves on one byte. Skipping quoted text and comments as whole units keeps colons inside them
 * from becoming marks, and marks come out in order of offset.
 */
#include "mysql/param_scan.h"

namespace mysql {

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

class MarkScanner {
public:
    MarkScanner(std::string_view sql, bool noBackslashEscapes)
        : sql_(sql), noBackslashEscapes_(noBackslashEscapes) {}

    std::vector<ParamMark> scan() {
        while (pos_ < sql_.size()) step();
        return marks_;
    }

private:
    // Reads past the end as '\0', so a lookahead at the last byte needs no bounds check.
    char at(std::size_t i) const { return i < sql_.size() ? sql_[i] : '\0'; }

    void step() {
        const char c = sql_[pos_];
        if (c == '\'' || c == '"' || c == '`') return skipQuoted(c);
        if (c == '#') return skipToLineEnd();
        // For example, "--x" is text, while "-- x" and a trailing "--" start comments.
        if (c == '-' && at(pos_ + 1) == '-' && isCommentBlank(pos_ + 2)) return skipToLineEnd();
        if (c == '/' && at(pos_ + 1) == '*') return skipBlockComment();
        if (c == ':') return takeColon();
        ++pos_;
    }

    // "-- " starts a comment only with a blank or control character (or the end) after it.
    bool isCommentBlank(std::size_t i) const {
        return i >= sql_.size() || static_cast<unsigned char>(sql_[i]) <= ' ';
    }

    // A quote doubled inside is part of the text; so is a backslash-escaped byte in a
    // string, but never in a back-quoted name.
    void skipQuoted(char quote) {
        ++pos_;
        while (pos_ < sql_.size()) {
            const char c = sql_[pos_];
            if (c == '\\' && quote != '`' && !noBackslashEscapes_) {
                // Skips the backslash and the byte after it, so an escaped quote does not end the
                // string.
                pos_ += 2;
            } else if (c == quote) {
                ++pos_;
                // A single closing quote ends the string. In 'it''s' the second quote is followed
                // by another, so the scan stays inside.
                if (pos_ >= sql_.size() || sql_[pos_] != quote) return;
                ++pos_;
            } else {
                ++pos_;
            }
        }
    }

    void skipToLineEnd() {
        const auto end = sql_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
    }

    void skipBlockComment() {
        const auto end = sql_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
    }

    void takeColon() {
        if (at(pos_ + 1) == ':') {  // "::" is text, both colons
            pos_ += 2;
            return;
        }
        std::size_t end = pos_ + 1;
        while (end < sql_.size() && isNameChar(sql_[end])) ++end;
        // A lone colon, or one before a non-name byte as in ":=", records nothing. ":id2" gives an
        // offset at the colon, length 4 and name "id2".
        if (end > pos_ + 1) {
            marks_.push_back({pos_, end - pos_, std::string(sql_.substr(pos_ + 1, end - pos_ - 1))});
        }
        pos_ = end;
    }

    std::string_view sql_;
    bool noBackslashEscapes_;
    std::size_t pos_ = 0;
    std::vector<ParamMark> marks_;
};

}  // namespace

std::vector<ParamMark> findParameterMarks(std::string_view sql, bool noBackslashEscapes) {
    return MarkScanner(sql, noBackslashEscapes).scan();
}

}  // namespace mysql
