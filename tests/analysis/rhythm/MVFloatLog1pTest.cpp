#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/rhythm/MVFloatLog1p.h"

namespace {

float floatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// The eight-lane loop gives the scalar form's bits for every kind of value, whatever its
// neighbours (a lane that needs the scalar form sends its whole group there).
TEST(MVFloatLog1p, BufferMatchesTheScalarFormBitForBit)
{
    std::vector<float> values;
    // Every 2,053rd float pattern: both signs, subnormals, the huge range, infinities and NaNs.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 2053) {
        values.push_back(floatOf(static_cast<uint32_t>(bits)));
    }
    // Silence, exact powers of two for 1 + x, the range edges.
    for (float special : {0.0f, -0.0f, 1.0f, 3.0f, 7.0f, 0.41421f, 0.41422f, 0.41423f, 1e-9f, 1e-17f, 1e-30f, 9.1e15f,
             1e20f, -1.0f, -0.5f, -2.0f}) {
        values.push_back(special);
    }
    std::vector<float> buffer = values;
    MVFloatLog1pInPlace(buffer.data(), buffer.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const float expected = MVFloatLog1p(values[i]);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(buffer[i])) << std::hexfloat << values[i];
        } else {
            EXPECT_EQ(bitsOf(buffer[i]), bitsOf(expected)) << std::hexfloat << values[i];
        }
    }
}

TEST(MVFloatLog1p, WithinOneUnitInTheLastPlaceOfTheTrueValue)
{
    for (uint32_t bits = 0; bits < 0x7f800000u; bits += 4099) {
        const float x = floatOf(bits);
        const float result = MVFloatLog1p(x);
        const auto exact = static_cast<float>(std::log1p(static_cast<double>(x)));
        const float ulp = std::nextafter(exact, std::numeric_limits<float>::infinity()) - exact;
        EXPECT_LE(std::fabs(result - exact), ulp) << std::hexfloat << x;
    }
}

TEST(MVFloatLog1p, SpecialValues)
{
    EXPECT_EQ(bitsOf(MVFloatLog1p(0.0f)), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(MVFloatLog1p(-0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(MVFloatLog1p(-1.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(MVFloatLog1p(-2.0f)));
    EXPECT_TRUE(std::isnan(MVFloatLog1p(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(MVFloatLog1p(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_EQ(MVFloatLog1p(1e-30f), 1e-30f);
    EXPECT_FLOAT_EQ(MVFloatLog1p(1.0f), 0.6931472f);
    EXPECT_FLOAT_EQ(MVFloatLog1p(std::exp(5.0f) - 1.0f), 5.0f);
    std::vector<float> empty;
    MVFloatLog1pInPlace(empty.data(), 0);
}
