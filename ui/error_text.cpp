/*
 * Builds the program's title and the error boxes' texts byte by byte, and turns a code address
 * into an offset within its loaded module through dladdr; ProgramTitle builds on
 * ExecutableFileName, and the others stand alone.
 */
#include "ui/error_text.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>

namespace ui {

std::string ExecutableFileName(std::string_view executablePath) {
    const auto slash = executablePath.find_last_of('/');
    return std::string(slash == std::string_view::npos ? executablePath
                                                       : executablePath.substr(slash + 1));
}

std::string ProgramTitle(std::string_view executablePath) {
    std::string title = ExecutableFileName(executablePath);
    // Cuts at the first dot, then lowers every byte after the first: "ALTER.EXE" gives "ALTER",
    // then "Alter"; with no dot, find gives npos and the whole name stays.
    title = title.substr(0, title.find('.'));
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    }
    return title;
}

std::string ErrorBoxMessage(std::string_view message) {
    std::string text(message);
    // The bytes are compared as unsigned, so Windows-1251 letters above 0x7F count as greater than
    // '.' and get a dot.
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

std::string StartupErrorText(std::string_view className, std::string_view moduleFileName,
                             std::uintptr_t offset, std::string_view message) {
    char address[24];
    std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>(offset));
    std::string text = "Exception ";
    text.append(className).append(" in module ").append(moduleFileName);
    text.append(" at ").append(address).append(".\r\n").append(message);
    if (!message.empty() && message.back() != '.') text += '.';
    text += "\r\n";
    return text;
}

std::uintptr_t ModuleOffset(const void* address) {
    if (address == nullptr) return 0;
    const auto raw = reinterpret_cast<std::uintptr_t>(address);
    Dl_info info{};
    // When no module holds the address, the raw address is returned unchanged.
    if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return raw;
    return raw - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

}  // namespace ui
