#include "live/trigger_body.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "rtl/ascii_case.h"

namespace live {
namespace {

enum class Kind { Word, Quoted, Number, Dot, Comma, Open, Close, Semicolon, Other };

struct Token {
    Kind kind;
    std::string text;  // a word as written; a back-quoted name without its quotes
};

bool isWordByte(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '$' || byte >= 0x80;
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// The end of a string literal opened by `quote` at `at`: a backslash escapes the
// next byte, and a doubled quote stands for itself.
std::size_t stringEnd(std::string_view text, std::size_t at, char quote) {
    std::size_t i = at + 1;
    while (i < text.size()) {
        if (text[i] == '\\') {
            i += 2;
        } else if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return text.size();
}

// Comments are dropped, except MariaDB's executable comments (/*! ... */, /*M! ... */),
// whose text the server runs: only their opening mark is dropped.
std::vector<Token> tokensOf(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        const std::string_view rest = text.substr(i);
        if (isBlank(ch)) {
            ++i;
        } else if (rest.starts_with("/*!") || rest.starts_with("/*M!")) {
            i += rest.starts_with("/*!") ? 3 : 4;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;  // the version
        } else if (rest.starts_with("/*")) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (ch == '#' || (rest.starts_with("--") && (rest.size() == 2 || isBlank(rest[2])))) {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (rest.starts_with("*/")) {
            i += 2;  // the end of an executable comment
        } else if (ch == '\'' || ch == '"') {
            i = stringEnd(text, i, ch);
            tokens.push_back({Kind::Other, "'"});
        } else if (ch == '`') {
            std::string name;
            std::size_t j = i + 1;
            for (; j < text.size(); ++j) {
                if (text[j] != '`') {
                    name += text[j];
                } else if (j + 1 < text.size() && text[j + 1] == '`') {
                    name += '`';
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            tokens.push_back({Kind::Quoted, std::move(name)});
        } else if (isWordByte(ch)) {
            std::size_t j = i;
            while (j < text.size() && isWordByte(text[j])) ++j;
            const std::string_view word = text.substr(i, j - i);
            const bool digits = std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
            tokens.push_back({digits ? Kind::Number : Kind::Word, std::string(word)});
            i = j;
        } else if (ch == '@') {
            // A variable (@x, @@session.x) is no name of a table.
            std::size_t j = i;
            while (j < text.size() && (text[j] == '@' || text[j] == '.' || isWordByte(text[j]))) ++j;
            i = j;
            tokens.push_back({Kind::Other, "@"});
        } else {
            Kind kind = Kind::Other;
            if (ch == '.') kind = Kind::Dot;
            if (ch == ',') kind = Kind::Comma;
            if (ch == '(') kind = Kind::Open;
            if (ch == ')') kind = Kind::Close;
            if (ch == ';') kind = Kind::Semicolon;
            tokens.push_back({kind, std::string(1, ch)});
            ++i;
        }
    }
    return tokens;
}

// What a statement keyword writes to: the tables named in its statement up to a
// keyword, at its own depth of parentheses (a subquery's tables are only read).
struct WriteRegion {
    int depth = 0;
    std::vector<std::string_view> endsAt;
};

class BodyReader {
public:
    explicit BodyReader(std::string_view body) : tokens_(tokensOf(body)) {}

    std::vector<NamedTable> read() {
        int depth = 0;
        std::optional<WriteRegion> region;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const Token& token = tokens_[i];
            if (token.kind == Kind::Open) ++depth;
            if (token.kind == Kind::Close) --depth;
            if (region && (depth < region->depth || token.kind == Kind::Semicolon ||
                           (depth == region->depth && isAny(i, region->endsAt)))) {
                region.reset();
            }
            if (token.kind != Kind::Word) continue;
            const bool inRegion = region && depth == region->depth;
            if (is(i, "INSERT")) {
                nameAt(skipping(i + 1, {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE", "INTO"}), true);
            } else if (is(i, "REPLACE")) {
                nameAt(skipping(i + 1, {"LOW_PRIORITY", "DELAYED", "INTO"}), true);
            } else if (is(i, "UPDATE") && !(i > 0 && isAny(i - 1, {"KEY", "FOR"}))) {
                // Not ON DUPLICATE KEY UPDATE nor SELECT ... FOR UPDATE: the tables up
                // to SET are written (a multi-table UPDATE may write any of them).
                region = WriteRegion{depth, {"SET"}};
                namesFrom(skipping(i + 1, {"LOW_PRIORITY", "IGNORE"}), true);
            } else if (is(i, "DELETE")) {
                region = WriteRegion{depth, {"WHERE", "ORDER", "LIMIT", "RETURNING"}};
                const std::size_t next = skipping(i + 1, {"LOW_PRIORITY", "QUICK", "IGNORE"});
                if (!is(next, "FROM")) namesFrom(next, true);  // DELETE t1, t2 FROM ...
            } else if (isAny(i, {"FROM", "USING"})) {
                if (is(i, "FROM") || inRegion) namesFrom(i + 1, inRegion);
            } else if (isAny(i, {"JOIN", "STRAIGHT_JOIN"})) {
                nameAt(i + 1, inRegion);
            }
        }
        return std::move(found_);
    }

private:
    bool is(std::size_t at, std::string_view keyword) const {
        return at < tokens_.size() && tokens_[at].kind == Kind::Word &&
               rtl::equalsIgnoringCase(tokens_[at].text, keyword);
    }

    bool isAny(std::size_t at, const std::vector<std::string_view>& keywords) const {
        return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view k) { return is(at, k); });
    }

    std::size_t skipping(std::size_t at, const std::vector<std::string_view>& modifiers) const {
        while (isAny(at, modifiers)) ++at;
        return at;
    }

    bool isIdentifier(std::size_t at) const {
        return at < tokens_.size() && (tokens_[at].kind == Kind::Word || tokens_[at].kind == Kind::Quoted);
    }

    // A name (table, or schema.table) at `at`; where it ends, or nothing.
    std::optional<std::size_t> nameAt(std::size_t at, bool written) {
        if (!isIdentifier(at)) return std::nullopt;
        NamedTable named{.schema = "", .table = tokens_[at].text, .written = written};
        std::size_t end = at + 1;
        if (end + 1 < tokens_.size() && tokens_[end].kind == Kind::Dot && isIdentifier(end + 1)) {
            named.schema = named.table;
            named.table = tokens_[end + 1].text;
            end += 2;
        }
        add(std::move(named));
        return end;
    }

    // A list of names, each maybe with an alias ([AS] alias), separated by commas.
    void namesFrom(std::size_t at, bool written) {
        std::optional<std::size_t> end = nameAt(at, written);
        while (end) {
            std::size_t next = *end;
            if (is(next, "AS")) ++next;
            if (isIdentifier(next)) ++next;
            if (next >= tokens_.size() || tokens_[next].kind != Kind::Comma) return;
            end = nameAt(next + 1, written);
        }
    }

    void add(NamedTable named) {
        for (NamedTable& known : found_) {
            if (known.schema == named.schema && known.table == named.table) {
                known.written = known.written || named.written;
                return;
            }
        }
        found_.push_back(std::move(named));
    }

    std::vector<Token> tokens_;
    std::vector<NamedTable> found_;
};

}  // namespace

std::vector<NamedTable> tablesNamedIn(std::string_view body) { return BodyReader(body).read(); }

}  // namespace live
