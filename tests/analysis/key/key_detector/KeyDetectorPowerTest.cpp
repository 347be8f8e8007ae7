// The chroma's magnitude compression x^0.8: within 2 units in the last place of libm's pow over
// every exponent and interval boundary a magnitude can have, libm's answer outside them, and the
// same bits from the four-lane form as from the plain one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

int64_t unitsApart(double a, double b)
{
    return std::llabs(int64_t(std::bit_cast<uint64_t>(a)) - int64_t(std::bit_cast<uint64_t>(b)));
}

} // namespace

TEST(KeyDetectorPower, IsWithinTwoUnitsOfPowOverEveryExponentAndInterval)
{
    std::vector<double> values;
    // Every power of two of a normal double, each next to its neighbours; the edges of the 128
    // mantissa intervals and their centres; magnitudes of a frame (square roots of float sums).
    for (int e = -1022; e <= 1023; ++e) {
        for (const double m : {1.0, 1.0 + 0x1p-52, 2.0 - 0x1p-52, 1.5, 1.0 + 1.0 / 3.0}) {
            values.push_back(std::ldexp(m, e));
        }
    }
    for (int j = 0; j <= 128; ++j) {
        const double edge = 1.0 + double(j) / 128.0;
        for (const double v : {edge, std::nextafter(edge, 0.0), edge + 0.5 / 128.0}) {
            if (v >= 1.0 && v < 2.0) {
                for (const int e : {-150, -20, -1, 0, 1, 13, 600}) {
                    values.push_back(std::ldexp(v, e));
                }
            }
        }
    }
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<float> sample(-16384.0f, 16384.0f);
    for (int i = 0; i < 200000; ++i) {
        const double re = 0.5 * double(sample(random) * std::ldexp(1.0f, int(random() % 120) - 100));
        const double im = 0.5 * double(sample(random));
        values.push_back(std::sqrt(re * re + im * im));
    }
    std::vector<double> powers(values.size() + 2, -1.0);
    power_08(values.data(), 0, values.size(), powers.data() + 1);
    int64_t worst = 0;
    size_t worstIndex = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const int64_t apart = unitsApart(powers[i + 1], std::pow(values[i], 0.8));
        if (apart > worst) {
            worst = apart;
            worstIndex = i;
        }
    }
    EXPECT_LE(worst, 2) << values[worstIndex];
    // The four-lane form and the plain one give the same bits, whatever the split into lanes.
    const bool wasAllowed = key_detector_allow_vector_code(false);
    std::vector<double> plain(values.size() + 2, -1.0);
    power_08(values.data(), 0, values.size(), plain.data() + 1);
    key_detector_allow_vector_code(wasAllowed);
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        differing += std::bit_cast<uint64_t>(plain[i]) != std::bit_cast<uint64_t>(powers[i]) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    std::vector<double> shifted(values.size(), -1.0);
    power_08(values.data(), 1, values.size() - 2, shifted.data());
    for (size_t i = 1; i < values.size() - 2; ++i) {
        ASSERT_EQ(std::bit_cast<uint64_t>(shifted[i]), std::bit_cast<uint64_t>(powers[i + 1])) << i;
    }
    // The range [from, to) is written and nothing around it.
    std::vector<double> out(6, -1.0);
    const double in[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    power_08(in, 2, 4, out.data());
    EXPECT_EQ(out[1], -1.0);
    EXPECT_EQ(out[4], -1.0);
    EXPECT_LE(unitsApart(out[2], std::pow(3.0, 0.8)), 2);
    EXPECT_LE(unitsApart(out[3], std::pow(4.0, 0.8)), 2);
}

TEST(KeyDetectorPower, ValuesOutsideTheNormalRangeAreLibmsOwn)
{
    const double cases[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 0x1p-1030, 0x1.fffffffffffffp1023,
        std::numeric_limits<double>::infinity(), -1.0, std::numeric_limits<double>::quiet_NaN()};
    // Alone and among normal values (the four-lane form falls back for its whole group).
    for (const double x : cases) {
        double out = 123.0;
        power_08(&x, 0, 1, &out);
        const double group[4] = {2.0, x, 3.0, 5.0};
        double groupOut[4] = {};
        power_08(group, 0, 4, groupOut);
        EXPECT_LE(unitsApart(groupOut[0], std::pow(2.0, 0.8)), 2);
        EXPECT_LE(unitsApart(groupOut[3], std::pow(5.0, 0.8)), 2);
        EXPECT_TRUE(std::bit_cast<uint64_t>(groupOut[1]) == std::bit_cast<uint64_t>(out)
            || (std::isnan(groupOut[1]) && std::isnan(out)))
            << x;
        const double expected = std::pow(x, 0.8);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(out)) << x;
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(out), std::bit_cast<uint64_t>(expected)) << x;
        }
    }
}
