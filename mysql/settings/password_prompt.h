#pragma once
// Asks for a password on the controlling terminal with echo off, as the
// standard clients do for -p without a value.
#include <string>

namespace mysql {

// Throws rtl::Exception when there is no terminal to ask on.
std::string askPasswordOnTerminal(const char* prompt);

}  // namespace mysql
