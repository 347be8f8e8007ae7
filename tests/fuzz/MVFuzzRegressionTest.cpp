// Every input the fuzzers were seeded with, and every input that ever made a fuzz target fail
// (fuzz/regression/<target>/), goes through the same target here on every test run: a fault
// that comes back fails here without fuzzing.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>

#include "MVFuzzTargets.h"

namespace {

std::vector<std::filesystem::path> inputsOf(std::string_view target)
{
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : {"fuzz/corpus", "fuzz/regression"}) {
        const std::filesystem::path path = std::filesystem::path(MORVANE_SOURCE_DIR) / folder / target;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class MVFuzzRegression : public testing::TestWithParam<MVFuzzTarget> { };

} // namespace

void PrintTo(const MVFuzzTarget& target, std::ostream* stream)
{
    *stream << target.name;
}

TEST_P(MVFuzzRegression, EveryStoredInputPasses)
{
    const MVFuzzTarget& target = GetParam();
    const std::vector<std::filesystem::path> inputs = inputsOf(target.name);
    // Every target has seeds: an empty list means the folders moved.
    ASSERT_FALSE(inputs.empty()) << target.name;
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream stream(input, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        EXPECT_EQ(target.function(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, MVFuzzRegression, testing::ValuesIn(MVFuzzAllTargets()),
    [](const testing::TestParamInfo<MVFuzzTarget>& info) { return std::string(info.param.name); });
