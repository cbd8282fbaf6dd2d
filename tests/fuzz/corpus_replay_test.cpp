// Replays every fuzz target's seed corpus (tests/fuzz/corpus/<target>/), and with it
// every input that once crashed a target and was kept there, in the ordinary build:
// a decoder change that breaks on a recorded packet fails here without a fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

namespace {

namespace fs = std::filesystem;

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EverySeedRunsCleanly) {
    const fs::path directory = fs::path(MAINT_FUZZ_CORPUS) / GetParam().name;
    ASSERT_TRUE(fs::is_directory(directory)) << directory;
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        SCOPED_TRACE(entry.path().string());
        GetParam().run(bytes.str());
        ++seeds;
    }
    EXPECT_GT(seeds, 0u) << "no seed for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace fuzz
