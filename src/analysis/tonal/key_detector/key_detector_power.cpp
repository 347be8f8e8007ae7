// x^0.8 of spectrum magnitudes, the chroma's compression, by exact arithmetic on tables made once:
// libm's pow took a fifth of a whole detection.

#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/tonal/key_detector/key_detector_internal.h"
#include "platform/MVTargetClones.h"

namespace {

// The exponent is the double nearest 0.8, y = 4/5 + d (d about 4.4e-17), as libm's pow takes it.
// The mantissa m of x lies in [1, 2); the top kIntervalBits bits of its fraction pick an interval
// whose centre's reciprocal r brings m·r within 2^-8 of 1. x = 2^(5(q - 205) + s)·m, so
// x^y = 2^(4(q - 205)) · 2^(5d(q - 205)) · (2^s / r)^y · (m·r)^y: the first factor is exact, the
// second a tiny correction, the third a table value rounded once from extended precision, the
// fourth a short series.
constexpr int kIntervalBits = 7;
constexpr int kIntervals = 1 << kIntervalBits;
constexpr int kExponentSteps = 5;

constexpr int kExponentGroups = 410; // q of every normal double
constexpr double kExponent = 0.8;

struct PowerTables {
    double reciprocal[kIntervals];
    double scale[kExponentSteps][kIntervals];
    double correction[kExponentGroups]; // 2^(5d(q - 205)) - 1
};

PowerTables* buildPowerTables()
{
    static PowerTables tables = {};
    for (int j = 0; j < kIntervals; ++j) {
        const double centre = 1.0 + (double(j) + 0.5) / double(kIntervals);
        tables.reciprocal[j] = 1.0 / centre;
        for (int s = 0; s < kExponentSteps; ++s) {
            const long double base = std::ldexp(1.0L, s) / static_cast<long double>(tables.reciprocal[j]);
            tables.scale[s][j] = double(std::pow(base, static_cast<long double>(kExponent)));
        }
    }
    const long double excess = static_cast<long double>(kExponent) - 4.0L / 5.0L;
    for (int q = 0; q < kExponentGroups; ++q) {
        tables.correction[q] = double(std::expm1(5.0L * excess * (q - 205) * std::log(2.0L)));
    }
    return &tables;
}

const PowerTables& powerTables()
{
    static const PowerTables* const tables = buildPowerTables(); // built once, thread-safe
    return *tables;
}

// (1 + u)^y - 1 for |u| <= 2^-8 by its binomial series; the first term left out is below 2^-63.
constexpr double kSeries1 = kExponent;
constexpr double kSeries2 = kSeries1 * (kExponent - 1.0) / 2.0;
constexpr double kSeries3 = kSeries2 * (kExponent - 2.0) / 3.0;
constexpr double kSeries4 = kSeries3 * (kExponent - 3.0) / 4.0;
constexpr double kSeries5 = kSeries4 * (kExponent - 4.0) / 5.0;
constexpr double kSeries6 = kSeries5 * (kExponent - 5.0) / 6.0;

constexpr uint64_t kFractionMask = (uint64_t(1) << 52) - 1;
constexpr uint64_t kOneBits = uint64_t(1023) << 52;

// Plain arithmetic only, so that the AVX2 clone and the plain code give the same bits.
MV_AVX2_CLONES void powers(const PowerTables& tables, const double* in, size_t from, size_t to, double* out)
{
    for (size_t i = from; i < to; ++i) {
        const double x = in[i];
        if (!(x >= 0x1p-1022 && x <= 0x1p1023)) {
            out[i] = std::pow(x, kExponent); // zero, subnormal, huge, infinite or NaN: never a magnitude here
            continue;
        }
        const uint64_t bits = std::bit_cast<uint64_t>(x);
        const uint32_t shifted = uint32_t(bits >> 52) + 2; // e + 1025, from 3 to 2048
        const uint32_t q = shifted / kExponentSteps;
        const uint32_t s = shifted - q * kExponentSteps;
        const uint32_t j = uint32_t((bits & kFractionMask) >> (52 - kIntervalBits));
        const double m = std::bit_cast<double>((bits & kFractionMask) | kOneBits);
        const double u = m * tables.reciprocal[j] - 1.0;
        const double series
            = u * (kSeries1 + u * (kSeries2 + u * (kSeries3 + u * (kSeries4 + u * (kSeries5 + u * kSeries6)))));
        const double correction = tables.correction[q];
        const double factor = series + correction + series * correction;
        const double power = std::bit_cast<double>(uint64_t(4 * q + 203) << 52); // 2^(4(q - 205))
        const double scale = tables.scale[s][j];
        out[i] = (scale + scale * factor) * power;
    }
}

} // namespace

void power_08(const double* in, size_t from, size_t to, double* out)
{
    powers(powerTables(), in, from, to, out);
}
