#pragma once
// Every fuzz target, by the name of its seed corpus directory (corpus/<name>/), as
// fuzz_targets.def lists them.
#include <string_view>

namespace fuzz {

#define FUZZ_TARGET(name, function) void function(std::string_view data);
#include "tests/fuzz/fuzz_targets.def"
#undef FUZZ_TARGET

struct Target {
    const char* name;
    void (*run)(std::string_view);
};

inline constexpr Target kTargets[] = {
#define FUZZ_TARGET(name, function) {#name, function},
#include "tests/fuzz/fuzz_targets.def"
#undef FUZZ_TARGET
};

}  // namespace fuzz
