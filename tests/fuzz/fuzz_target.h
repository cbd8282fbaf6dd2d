#pragma once
// Helpers of the fuzz targets. Each target is a plain function of the input bytes,
// so that the same code runs under libFuzzer (entry.cpp makes one program per
// target) and in the ordinary test build, which replays the seed corpus through it.
//
// A target does more than look for crashes: where a decoder's answer can be checked
// against the input (a round trip, a length that must add up), it checks, and a
// failed check aborts like a crash would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The first input byte as a small setting (a slice size, a column count), and the rest.
struct Split {
    std::uint8_t setting = 0;
    std::string_view rest;
};

inline Split splitFirstByte(std::string_view data) {
    if (data.empty()) return {};
    return {static_cast<std::uint8_t>(data[0]), data.substr(1)};
}

}  // namespace fuzz
