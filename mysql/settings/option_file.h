#pragma once
// The MySQL option-file syntax, read as the standard clients' parser reads it:
//   [group]            a group header; names compare without regard to case
//   key=value, key     an option (a bare key has no value)
//   # and ; lines      comments; "#" also ends an option line outside quotes
//   !include FILE      reads FILE there (a missing one is passed over)
//   !includedir DIR    reads DIR's *.cnf files in byte order of their names
// A value loses its surrounding blanks and one pair of matching quotes, then
// \n \t \r \b \s \" \' \\ become their characters; any other backslash stays.
// As with the standard reader, a no-break space (0xA0) is a blank, a line longer
// than 4,094 bytes goes on as the next line, and a NUL byte ends its line. A file
// larger than 1 MiB is refused: nobody's settings are that long.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mysql {

struct OptionFileLine {
    std::string group;                 // the group's name as written in its header
    std::string key;                   // as written, between the line's start and "="
    std::optional<std::string> value;  // absent for a bare key
    std::filesystem::path file;        // the file it was read from (an included one)
    int line = 0;
    // "--key=value" or "--key", as my_print_defaults prints it.
    std::string argument() const;
};

// Reads option files keeping the lines of the wanted groups in the order read.
// Every file read, included ones too, must be a regular file (or, named on the
// command line, a pipe such as /dev/stdin) that neither group
// nor others may write, owned by the running user or root, in directories up to
// "/" owned by them too that neither group nor others may write (a sticky one such
// as /tmp aside), reached through no symbolic link of another user: it may hold a
// password, and whoever rewrites or replaces it can send the programs to another
// server. Each file is opened once; its owner and mode are those of the file
// opened, and it is read from there.
class OptionFileReader {
public:
    explicit OptionFileReader(std::vector<std::string> groups) : groups_(std::move(groups)) {}

    // A missing file is passed over unless required; so is one this user may not
    // read, noted in unreadable() (not an included one, which ends with a warning anyway). Throws rtl::Exception naming
    // the file (and line) for a required file that is missing, an untrusted file,
    // a group header without "]", an option before any group, a bare !include or
    // an !includedir that cannot be listed. In an included file these end that
    // file only, with a warning, as with the standard clients.
    void read(const std::filesystem::path& file, bool required = false);

    const std::vector<OptionFileLine>& lines() const { return lines_; }
    // Included files that failed, and files that others may read though they hold
    // a password.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Default files passed over because this user may not read them: "cannot read
    // '/etc/maintenance.cnf': Permission denied".
    const std::vector<std::string>& unreadable() const { return unreadable_; }

private:
    void readFile(const std::filesystem::path& file, bool required, int depth);
    void parse(std::string_view text, const std::filesystem::path& file, int depth);
    void parseLine(std::string_view line, const std::filesystem::path& file, int lineNumber, int depth);
    void include(std::string_view directive, const std::filesystem::path& file, int line, int depth);
    bool wanted(std::string_view group) const;

    std::vector<std::string> groups_;
    std::vector<OptionFileLine> lines_;
    std::vector<std::string> warnings_;
    std::vector<std::string> unreadable_;
    // Where parse() stands: the group of the lines read.
    bool inGroup_ = false;
    bool groupWanted_ = false;
    std::string group_;
};

}  // namespace mysql
