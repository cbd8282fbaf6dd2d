#include "rtl/exception.h"

#include <new>
#include <utility>

namespace rtl {

// Not inlined, so that the return address is the code that raised the error.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

const char* Exception::what() const noexcept { return message_.c_str(); }

std::string messageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->message();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return std::string(kOutOfMemoryText);
    return error.what();
}

}  // namespace rtl
