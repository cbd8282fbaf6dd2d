/*
 * Keeps the program's arguments in memory, masks password values inside argv, and can start the
 * program again on the console. The restart runs /proc/self/exe with the masked command line as
 * its argv, while the real arguments travel in a memfd whose descriptor number is named by an
 * environment variable. ProgramArguments must run first: it fills the kept list that
 * RestartOnConsole writes out and ForgetKeptArguments zeroes. In the restarted process,
 * ProgramArguments finds the variable and reads the arguments from that file instead of from argv.
 */
#include "ui/argument_secrets.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "rtl/secret.h"

namespace ui {
namespace {

// The descriptor of the unnamed file that holds the arguments a restart hands over.
constexpr const char* kHandoverVariable = "MAINT_RESTART_ARGUMENTS_FD";

std::vector<std::string>& keptArguments() {
    static std::vector<std::string> kept;
    return kept;
}

// "a\0b\0" into {"a", "b"}.
std::vector<std::string> splitAtNul(const std::string& all) {
    std::vector<std::string> arguments;
    // A last piece with no NUL after it is kept: find gives npos, substr takes the rest and at
    // jumps to the end. For "a\0b\0" the loop stops at 4 and adds no empty string.
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        arguments.push_back(all.substr(at, end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return arguments;
}

std::string readAll(int fd) {
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            all.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return all;
        }
    }
}

// The arguments of a restart, read once; the variable and the file are gone after.
bool takeHandedOverArguments(std::vector<std::string>& arguments) {
    const char* text = std::getenv(kHandoverVariable);
    if (text == nullptr) return false;
    const std::string value(text);
    ::unsetenv(kHandoverVariable);
    int fd = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
    if (error != std::errc() || end != value.data() + value.size() || fd < 0) return false;
    // The restarting process left the file offset at the end of what it wrote, and exec keeps both
    // the descriptor and that offset, so reading must start by seeking back.
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    arguments = splitAtNul(readAll(fd));
    ::close(fd);
    return true;
}

}  // namespace

GivenArguments ProgramArguments(int argc, char** argv) {
    GivenArguments given;
    if (takeHandedOverArguments(given.arguments)) {
        given.fromArgv = false;
    } else {
        for (int i = 1; i < argc; ++i) given.arguments.emplace_back(argv[i]);
    }
    keptArguments() = given.arguments;
    return given;
}

void HideSecrets(int argc, char** argv, const CommandLine& commandLine) {
    if (!commandLine.secrets.empty()) rtl::holdingSecret();
    for (const auto& place : commandLine.secrets) {
        // place.argument counts without the program's name, hence the +1 into argv. Places beyond
        // argv or past the string's length are skipped. Example: "-psecret" with offset 2 and
        // length 8 becomes six x's, then a NUL at index 3 leaves "-px".
        if (place.argument + 1 >= static_cast<std::size_t>(argc)) continue;
        char* argument = argv[place.argument + 1];
        const std::size_t length = std::strlen(argument);
        if (place.offset >= length) continue;
        std::memset(argument + place.offset, 'x', length - place.offset);
        if (length - place.offset > 1) argument[place.offset + 1] = '\0';
    }
}

void ForgetKeptArguments() {
    for (std::string& argument : keptArguments()) rtl::zeroSecret(argument);
    keptArguments().clear();
}

void RestartOnConsole() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    // The command line as shown, with passwords already masked, becomes the new argv; the real
    // values reach the new process only through the file.
    std::vector<std::string> shown =
        splitAtNul({std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()});
    if (shown.empty()) return;
    // Flags 0 leave out close-on-exec, so the descriptor stays open across execv into the new
    // process.
    const int fd = ::memfd_create("arguments", 0);
    if (fd < 0) return;
    std::string all;
    for (const auto& argument : keptArguments()) all.append(argument).push_back('\0');
    for (std::size_t at = 0; at < all.size();) {
        const ssize_t written = ::write(fd, all.data() + at, all.size() - at);
        if (written < 0 && errno == EINTR) continue;
        // A write that fails or writes nothing abandons the restart, and the caller goes on in
        // this process.
        if (written <= 0) return static_cast<void>(::close(fd));
        at += static_cast<std::size_t>(written);
    }
    std::vector<char*> argv;
    for (std::string& argument : shown) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::setenv(kHandoverVariable, std::to_string(fd).c_str(), 1);
    ::setenv("MAINT_CONSOLE", "1", 1);
    ::execv("/proc/self/exe", argv.data());
    ::unsetenv(kHandoverVariable);
    ::close(fd);
}

}  // namespace ui
