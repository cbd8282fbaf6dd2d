#pragma once
// The texts of the title and of the two error boxes. Messages are Windows-1251
// bytes; the rules below look at bytes, never at characters.
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// "/x/Tariff.Update.exe" -> "Tariff", "ALTER.EXE" -> "Alter".
std::string ProgramTitle(std::string_view executablePath);

// The file name without directory, extension kept.
std::string ExecutableFileName(std::string_view executablePath);

// The error box appends "." when the message is not empty and its last byte is
// greater than "." (letters, digits, Cyrillic), not after ".", ",", "-", ")",
// "!", blanks or line breaks.
std::string ErrorBoxMessage(std::string_view message);

// "Exception %s in module %s at %p.\r\n%s%s\r\n", the address as 8 upper-case
// hexadecimal digits and "." after a message that is not empty and lacks one.
std::string StartupErrorText(std::string_view className, std::string_view moduleFileName,
                             std::uintptr_t offset, std::string_view message);

// A code address as an offset into the module (executable or library) holding
// it; 0 for null.
std::uintptr_t ModuleOffset(const void* address);

}  // namespace ui
