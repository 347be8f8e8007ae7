#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

#include "platform/MVHugePages.h"

// The advice reaches the kernel for the buffer's whole huge pages, keeps what the buffer holds,
// and is harmless on small, empty or unaligned ranges.

namespace {

// The VmFlags line of the mapping in /proc/self/smaps that holds `address`.
std::string mappingFlags(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = at >= begin && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool kernelHasHugePages()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    return std::getline(enabled, text) && text.find("[never]") == std::string::npos;
}

} // namespace

TEST(MVHugePages, ReservingALargeBufferAdvisesItsHugePagesAndKeepsItsValues)
{
    std::vector<float> buffer(1000);
    std::iota(buffer.begin(), buffer.end(), 0.0f);
    MVReserveWithHugePages(buffer, size_t{8} << 20); // 32 MiB of floats
    ASSERT_GE(buffer.capacity(), size_t{8} << 20);
    ASSERT_EQ(buffer.size(), 1000u);
    EXPECT_EQ(buffer[999], 999.0f);
    if (!kernelHasHugePages()) {
        GTEST_SKIP() << "transparent huge pages are off on this kernel";
    }
    // Somewhere past the first 2 MiB the range is whole huge pages, advised.
    EXPECT_NE(mappingFlags(buffer.data() + (size_t{4} << 20)).find(" hg"), std::string::npos);
    buffer.resize(size_t{8} << 20, 1.0f);
    EXPECT_EQ(buffer.back(), 1.0f);
}

TEST(MVHugePages, SmallEmptyAndRepeatedRequestsAreHarmless)
{
    MVAdviseHugePages(nullptr, size_t{64} << 20);
    std::vector<char> small(100);
    MVAdviseHugePages(small.data(), small.size());
    MVAdviseHugePages(small.data() + 1, 0);
    std::vector<double> empty;
    MVReserveWithHugePages(empty, 0);
    EXPECT_EQ(empty.capacity(), 0u);
    std::vector<double> twice;
    MVReserveWithHugePages(twice, 1u << 20);
    const double* first = twice.data();
    MVReserveWithHugePages(twice, 1000); // already room: nothing moves
    EXPECT_EQ(twice.data(), first);
}
