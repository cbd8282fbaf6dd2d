#include "mysql/settings/option_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "rtl/ascii_case.h"
#include "rtl/exception.h"

namespace mysql {
namespace {

namespace fs = std::filesystem;

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;
// The files nest no deeper than the standard clients let them.
constexpr int kMaxIncludeDepth = 10;
// The standard reader's line buffer: a longer line goes on as the next line.
constexpr std::size_t kMaxLinePiece = 4094;
// Far beyond any settings file; a larger one is not read at all.
constexpr std::uintmax_t kMaxFileSize = 1024 * 1024;

// The standard reader's blanks, those of Latin-1, the no-break space among them.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\xA0';
}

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
        std::string key = rtl::lowerAscii(line.key);
        std::replace(key.begin(), key.end(), '_', '-');
        return key == "password" || key == "loose-password";
    });
}

// Who may have written a settings file: the running user and root only.
bool trustedOwner(const struct stat& info) { return info.st_uid == 0 || info.st_uid == ::geteuid(); }

// The first directory above the file, up to "/", that someone else could use to
// put another file in its place: one owned by another user, or one that group or
// others may write without the sticky bit (as /tmp has). Both the path as named
// and the one its links lead to are walked. Empty when there is none.
std::optional<std::string> untrustedDirectory(const fs::path& file) {
    std::error_code error;
    std::vector<fs::path> paths{fs::absolute(file, error).lexically_normal()};
    if (auto real = fs::canonical(file, error); !error) paths.push_back(std::move(real));
    for (const fs::path& path : paths) {
        for (fs::path directory = path.parent_path();; directory = directory.parent_path()) {
            struct stat info {};
            if (::stat(directory.c_str(), &info) != 0) {
                return "directory '" + directory.string() + "', which cannot be checked";
            }
            if (!trustedOwner(info)) {
                return "directory '" + directory.string() + "', which belongs to another user (uid " +
                       std::to_string(info.st_uid) + ")";
            }
            if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
                return "directory '" + directory.string() + "', which group or others may write";
            }
            if (directory == directory.root_path() || directory.empty()) break;
        }
    }
    return std::nullopt;
}

// A symbolic link on the way to the file that someone else owns: they can point it
// elsewhere at any time, between any check and any read. Every link met while the
// path is resolved counts, those of its directories too. Empty when there is none.
std::optional<std::string> untrustedLink(const fs::path& file) {
    std::error_code error;
    std::vector<fs::path> pending;  // what is left to walk, the next part last
    const fs::path start = fs::absolute(file, error).lexically_normal();
    for (const auto& part : start.relative_path()) pending.insert(pending.begin(), part);
    fs::path reached = start.root_path();
    for (int links = 0; !pending.empty();) {
        const fs::path part = pending.back();
        pending.pop_back();
        if (part == "." || part.empty()) continue;
        if (part == "..") {
            reached = reached.parent_path();
            continue;
        }
        const fs::path next = reached / part;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            reached = next;
            continue;
        }
        if (!trustedOwner(info)) {
            return "the link '" + next.string() + "', which belongs to another user (uid " +
                   std::to_string(info.st_uid) + ")";
        }
        if (++links > kMaxLinks) return "too many links";
        const fs::path target = fs::read_symlink(next, error);
        if (error) return "the link '" + next.string() + "', which cannot be read";
        for (auto it = target.end(); it != target.begin();) pending.push_back(*--it);
        if (target.is_absolute()) {
            pending.pop_back();  // the root itself
            reached = target.root_path();
        }
    }
    return std::nullopt;
}

// Closes the descriptor it holds.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }
};

// Up to one byte past the largest file taken.
std::string readAll(int fd, const fs::path& file) {
    std::string content(kMaxFileSize + 1, '\0');
    std::size_t size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw rtl::Exception("Cannot read settings file '" + file.string() + "': " + std::strerror(errno));
        }
        size += static_cast<std::size_t>(got);
    }
    content.resize(size);
    return content;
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
                       [group](const std::string& name) { return rtl::equalsIgnoringCase(name, group); });
}

void OptionFileReader::readFile(const fs::path& file, bool required, int depth) {
    // Opened once: what is checked below is the file that is read, whatever the
    // path names by then.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int why = errno;
        if (why == ENOENT && !required) return;
        // A default file this user may not read (/etc/maintenance.cnf is root's) is
        // passed over, as the standard clients do; one named to be read is not.
        if (why == EACCES && !required && depth == 0) {
            unreadable_.push_back("cannot read '" + file.string() + "': " + std::strerror(why));
            return;
        }
        if (why == ENOENT) throw rtl::Exception("Could not open required defaults file: " + file.string());
        throw rtl::Exception("Cannot read settings file '" + file.string() + "': " + std::strerror(why));
    }
    const FileDescriptor opened{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw rtl::Exception("Cannot read settings file '" + file.string() + "': " + std::strerror(errno));
    }
    // A pipe named on the command line (/dev/stdin, /dev/fd/N) hands the settings
    // over from the parent without a file on disk that could outlive the run.
    const bool namedPipe = S_ISFIFO(info.st_mode) && required && depth == 0;
    if (!S_ISREG(info.st_mode) && !namedPipe) {
        throw rtl::Exception("Settings file '" + file.string() + "' is not a regular file");
    }
    // Opened without waiting; a pipe is read to its end, as its writer closes it.
    if (namedPipe && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        throw rtl::Exception("Cannot read settings file '" + file.string() + "': " + std::strerror(errno));
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw rtl::Exception("Settings file '" + file.string() +
                             "' may be written by group or others; refusing to use it (chmod 600)");
    }
    if (!trustedOwner(info)) {
        throw rtl::Exception("Settings file '" + file.string() + "' belongs to another user (uid " +
                             std::to_string(info.st_uid) + "); refusing to use it");
    }
    if (const auto link = untrustedLink(file)) {
        throw rtl::Exception("Settings file '" + file.string() + "' is reached through " + *link +
                             "; refusing to use it");
    }
    if (const auto directory = untrustedDirectory(file)) {
        throw rtl::Exception("Settings file '" + file.string() + "' lies in " + *directory +
                             "; refusing to use it");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileSize) {
        throw rtl::Exception("Settings file '" + file.string() + "' is larger than 1 MiB; refusing to read it");
    }
    std::string content = readAll(fd, file);  // a file that grew since is still cut off
    if (content.size() > kMaxFileSize) {
        throw rtl::Exception("Settings file '" + file.string() + "' is larger than 1 MiB; refusing to read it");
    }

    const std::size_t first = lines_.size();
    parse(content, file, depth);
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0 && holdsPassword(lines_, first)) {
        warnings_.push_back("Settings file '" + file.string() +
                            "' holds a password and may be read by group or others (chmod 600)");
    }
}

void OptionFileReader::parse(std::string_view text, const fs::path& file, int depth) {
    inGroup_ = false;
    groupWanted_ = false;
    group_.clear();
    int lineNumber = 1;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The standard reader reads pieces of at most kMaxLinePiece bytes, each one
        // a C string.
        do {
            const std::string_view piece = line.substr(0, kMaxLinePiece);
            line.remove_prefix(piece.size());
            parseLine(piece.substr(0, piece.find('\0')), file, lineNumber++, depth);
        } while (!line.empty());
    }
}

void OptionFileReader::parseLine(std::string_view line, const fs::path& file, int lineNumber, int depth) {
    line = trimStart(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    if (line.front() == '!') {
        // An included file has groups of its own; this file's group goes on after it.
        const bool inGroup = inGroup_;
        const bool groupWanted = groupWanted_;
        std::string group = group_;
        include(trimStart(line.substr(1)), file, lineNumber, depth);
        inGroup_ = inGroup;
        groupWanted_ = groupWanted;
        group_ = std::move(group);
        return;
    }
    if (line.front() == '[') {
        const auto close = line.find(']');
        if (close == std::string_view::npos) {
            throw rtl::Exception("Wrong group definition in config file: " + at(file, lineNumber));
        }
        inGroup_ = true;
        group_ = trimEnd(line.substr(1, close - 1));
        groupWanted_ = wanted(group_);
        return;
    }
    if (!inGroup_) {
        throw rtl::Exception("Found option without preceding group in config file: " + at(file, lineNumber));
    }
    if (!groupWanted_) return;

    const std::string_view option = withoutComment(line);
    OptionFileLine read{.group = group_, .key = {}, .value = std::nullopt, .file = file, .line = lineNumber};
    if (const auto equals = option.find('='); equals == std::string_view::npos) {
        read.key = trimEnd(option);
    } else {
        read.key = trimEnd(option.substr(0, equals));
        read.value = unescapedValue(option.substr(equals + 1));
    }
    lines_.push_back(std::move(read));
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
