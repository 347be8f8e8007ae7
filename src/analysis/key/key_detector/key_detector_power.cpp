// x^0.8 of spectrum magnitudes, the chroma's compression, by exact arithmetic on tables made once:
// libm's pow took a fifth of a whole detection.

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "analysis/key/key_detector/key_detector_internal.h"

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

// Lane i's x^y, its arguments out of the tables; plain IEEE arithmetic in a fixed order (no fused
// multiply-add), so that the four-lane form below gives the same bits.
inline double powerOf(const PowerTables& tables, double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint64_t shifted = ((bits >> 52) & 0x7ff) + 2; // e + 1025 for a normal x, from 3 to 2048
    const uint64_t q = (shifted * 52429) >> 18; // shifted / 5 for every shifted below 5,000
    const uint64_t s = shifted - q * kExponentSteps;
    const uint64_t j = (bits & kFractionMask) >> (52 - kIntervalBits);
    const double m = std::bit_cast<double>((bits & kFractionMask) | kOneBits);
    const double u = m * tables.reciprocal[j] - 1.0;
    const double series
        = u * (kSeries1 + u * (kSeries2 + u * (kSeries3 + u * (kSeries4 + u * (kSeries5 + u * kSeries6)))));
    const double correction = tables.correction[q];
    const double factor = (series + correction) + series * correction;
    const double scale = tables.scale[s][j];
    const double power = std::bit_cast<double>((4 * q + 203) << 52); // 2^(4(q - 205))
    return (scale + scale * factor) * power;
}

bool isNormalRange(double x)
{
    return x >= 0x1p-1022 && x <= 0x1p1023;
}

void powersPlain(const PowerTables& tables, const double* in, size_t from, size_t to, double* out)
{
    for (size_t i = from; i < to; ++i) {
        // Zero, subnormal, huge, infinite or NaN (never a magnitude here): libm's answer.
        out[i] = isNormalRange(in[i]) ? powerOf(tables, in[i]) : std::pow(in[i], kExponent);
    }
}

#if defined(__x86_64__)
// Four lanes at once: the same operations as powerOf, lane by lane.
[[gnu::target("avx2")]] void powersAVX2(
    const PowerTables& tables, const double* in, size_t from, size_t to, double* out)
{
    const __m256i exponentMask = _mm256_set1_epi64x(0x7ff);
    const __m256i two = _mm256_set1_epi64x(2);
    const __m256i divisor = _mm256_set1_epi64x(52429);
    const __m256i steps = _mm256_set1_epi64x(kExponentSteps);
    const __m256i intervals = _mm256_set1_epi64x(kIntervals);
    const __m256i fraction = _mm256_set1_epi64x(int64_t(kFractionMask));
    const __m256i one = _mm256_set1_epi64x(int64_t(kOneBits));
    const __m256i bias = _mm256_set1_epi64x(203);
    const __m256d low = _mm256_set1_pd(0x1p-1022);
    const __m256d high = _mm256_set1_pd(0x1p1023);
    size_t i = from;
    for (; i + 4 <= to; i += 4) {
        const __m256d x = _mm256_loadu_pd(in + i);
        const __m256i bits = _mm256_castpd_si256(x);
        const __m256i shifted = _mm256_add_epi64(_mm256_and_si256(_mm256_srli_epi64(bits, 52), exponentMask), two);
        const __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(shifted, divisor), 18);
        const __m256i s = _mm256_sub_epi64(shifted, _mm256_mul_epu32(q, steps));
        const __m256i j = _mm256_srli_epi64(_mm256_and_si256(bits, fraction), 52 - kIntervalBits);
        const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, fraction), one));
        const __m256d u
            = _mm256_sub_pd(_mm256_mul_pd(m, _mm256_i64gather_pd(tables.reciprocal, j, 8)), _mm256_set1_pd(1.0));
        __m256d series = _mm256_mul_pd(u, _mm256_set1_pd(kSeries6));
        series = _mm256_mul_pd(u, _mm256_add_pd(_mm256_set1_pd(kSeries5), series));
        series = _mm256_mul_pd(u, _mm256_add_pd(_mm256_set1_pd(kSeries4), series));
        series = _mm256_mul_pd(u, _mm256_add_pd(_mm256_set1_pd(kSeries3), series));
        series = _mm256_mul_pd(u, _mm256_add_pd(_mm256_set1_pd(kSeries2), series));
        series = _mm256_mul_pd(u, _mm256_add_pd(_mm256_set1_pd(kSeries1), series));
        const __m256d correction = _mm256_i64gather_pd(tables.correction, q, 8);
        const __m256d factor = _mm256_add_pd(_mm256_add_pd(series, correction), _mm256_mul_pd(series, correction));
        const __m256i scaleIndex = _mm256_add_epi64(_mm256_mul_epu32(s, intervals), j);
        const __m256d scale = _mm256_i64gather_pd(&tables.scale[0][0], scaleIndex, 8);
        const __m256d power
            = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(_mm256_slli_epi64(q, 2), bias), 52));
        _mm256_storeu_pd(out + i, _mm256_mul_pd(_mm256_add_pd(scale, _mm256_mul_pd(scale, factor)), power));
        const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(x, low, _CMP_GE_OQ), _mm256_cmp_pd(x, high, _CMP_LE_OQ));
        if (_mm256_movemask_pd(inRange) != 0xf) {
            powersPlain(tables, in, i, i + 4, out);
        }
    }
    powersPlain(tables, in, i, to, out);
}
#endif

} // namespace

void power_08(const double* in, size_t from, size_t to, double* out)
{
    const PowerTables& tables = powerTables();
#if defined(__x86_64__)
    if (key_detector_uses_vector_code()) {
        powersAVX2(tables, in, from, to, out);
        return;
    }
#endif
    powersPlain(tables, in, from, to, out);
}
