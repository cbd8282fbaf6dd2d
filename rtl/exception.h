#pragma once
// The base of every error the programs raise. Its message is Windows-1251 text,
// exactly as it is shown in the error box; its class name appears in the
// start-up error box ("Exception EMyError in module ...").
#include <exception>
#include <string>
#include <string_view>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const char* what() const noexcept override;
    const std::string& message() const noexcept { return message_; }
    virtual std::string_view className() const noexcept { return "Exception"; }
    // Where the error was raised: the code address that constructed it, for the
    // start-up error box ("... at 0001A2B3.").
    const void* address() const noexcept { return address_; }

private:
    std::string message_;
    const void* address_;
};

// The message of any error as the error box shows it: Windows-1251 for our own
// errors, words for memory exhaustion (std::bad_alloc), what() for the others.
std::string messageOf(const std::exception& error);

inline constexpr std::string_view kOutOfMemoryText = "out of memory: the system gave the program no more memory";

}  // namespace rtl
