#include "mysql/settings/option_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mysql/sql_text.h"
#include "rtl/exception.h"

namespace mysql {
namespace {

namespace fs = std::filesystem;

// The files nest no deeper than the standard clients let them.
constexpr int kMaxIncludeDepth = 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimStart(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string at(const fs::path& file, int line) {
    return file.string() + " at line " + std::to_string(line);
}

// A "#" outside quotes starts a comment; a backslash inside quotes protects the
// next character.
std::string_view withoutComment(std::string_view line) {
    char quote = 0;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '\'' || c == '"') && !escaped) {
            if (quote == 0) {
                quote = c;
            } else if (quote == c) {
                quote = 0;
            }
        }
        if (quote == 0 && c == '#') return line.substr(0, i);
        escaped = quote != 0 && c == '\\' && !escaped;
    }
    return line;
}

std::string unescapedValue(std::string_view value) {
    value = trimEnd(trimStart(value));
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.front() == value.back()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case 'b': text += '\b'; break;
            case 's': text += ' '; break;
            case '"': case '\'': case '\\': text += next; break;
            default: text.append(1, '\\').append(1, next); break;
        }
    }
    return text;
}

// What !include and !includedir name: the rest of the line, blanks trimmed.
std::optional<std::string_view> directiveArgument(std::string_view rest, std::string_view keyword) {
    rest = trimEnd(rest);
    if (!rest.starts_with(keyword)) return std::nullopt;
    if (rest.size() > keyword.size() && !isBlank(rest[keyword.size()])) return std::nullopt;
    return trimEnd(trimStart(rest.substr(keyword.size())));
}

bool holdsPassword(const std::vector<OptionFileLine>& lines, std::size_t from) {
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), [](const auto& line) {
        std::string key = lowerAscii(line.key);
        std::replace(key.begin(), key.end(), '_', '-');
        return key == "password" || key == "loose-password";
    });
}

}  // namespace

std::string OptionFileLine::argument() const {
    std::string text = "--" + key;
    if (value) text.append("=").append(*value);
    return text;
}

void OptionFileReader::read(const fs::path& file, bool required) { readFile(file, required, 0); }

bool OptionFileReader::wanted(std::string_view group) const {
    return std::any_of(groups_.begin(), groups_.end(),
                       [group](const std::string& name) { return equalsIgnoringCase(name, group); });
}

void OptionFileReader::readFile(const fs::path& file, bool required, int depth) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT && !required) return;
        if (errno == ENOENT) throw rtl::Exception("Could not open required defaults file: " + file.string());
        throw rtl::Exception("Cannot read settings file '" + file.string() + "': " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw rtl::Exception("Settings file '" + file.string() + "' is not a regular file");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw rtl::Exception("Settings file '" + file.string() +
                             "' may be written by group or others; refusing to use it (chmod 600)");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw rtl::Exception("Cannot read settings file '" + file.string() + "'");
    std::ostringstream content;
    content << in.rdbuf();

    const std::size_t first = lines_.size();
    parse(content.str(), file, depth);
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0 && holdsPassword(lines_, first)) {
        warnings_.push_back("Settings file '" + file.string() +
                            "' holds a password and may be read by group or others (chmod 600)");
    }
}

void OptionFileReader::parse(std::string_view text, const fs::path& file, int depth) {
    bool inGroup = false;
    bool groupWanted = false;
    std::string_view group;
    for (int lineNumber = 1; !text.empty(); ++lineNumber) {
        const auto end = text.find('\n');
        const std::string_view line = trimStart(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '!') {
            include(trimStart(line.substr(1)), file, lineNumber, depth);
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close == std::string_view::npos) {
                throw rtl::Exception("Wrong group definition in config file: " + at(file, lineNumber));
            }
            inGroup = true;
            group = trimEnd(line.substr(1, close - 1));
            groupWanted = wanted(group);
            continue;
        }
        if (!inGroup) {
            throw rtl::Exception("Found option without preceding group in config file: " + at(file, lineNumber));
        }
        if (!groupWanted) continue;

        const std::string_view option = withoutComment(line);
        OptionFileLine read{.group = std::string(group), .key = {}, .value = std::nullopt, .file = file,
                            .line = lineNumber};
        if (const auto equals = option.find('='); equals == std::string_view::npos) {
            read.key = trimEnd(option);
        } else {
            read.key = trimEnd(option.substr(0, equals));
            read.value = unescapedValue(option.substr(equals + 1));
        }
        lines_.push_back(std::move(read));
    }
}

void OptionFileReader::include(std::string_view directive, const fs::path& file, int line, int depth) {
    std::vector<fs::path> files;
    if (const auto dir = directiveArgument(directive, "includedir")) {
        if (dir->empty()) throw rtl::Exception("Wrong '!includedir' directive in config file: " + at(file, line));
        if (depth >= kMaxIncludeDepth) {
            warnings_.push_back("Skipping '!includedir' as the files nest too deep: " + at(file, line));
            return;
        }
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(*dir), error)) {
            if (entry.path().extension() == ".cnf") files.push_back(entry.path());
        }
        if (error) throw rtl::Exception("Can't read dir of '" + std::string(*dir) + "': " + error.message());
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    } else if (const auto name = directiveArgument(directive, "include")) {
        if (name->empty()) throw rtl::Exception("Wrong '!include' directive in config file: " + at(file, line));
        if (depth >= kMaxIncludeDepth) {
            warnings_.push_back("Skipping '!include' as the files nest too deep: " + at(file, line));
            return;
        }
        files.emplace_back(*name);
    } else {
        return;  // other directives are passed over, as the standard clients do
    }
    for (const auto& included : files) {
        try {
            readFile(included, false, depth + 1);
        } catch (const rtl::Exception& error) {
            warnings_.push_back(error.message());  // ends only the included file
        }
    }
}

}  // namespace mysql
