#include "analysis/rhythm/MVFloatLog1p.h"
#include "platform/MVTargetClones.h"

#include <cstdint>
#include <cstring>
#include <limits>

// The eight-lane helpers are always inlined into the per-processor copies of the loop; no
// vector crosses a call, so the ABI note on 32-byte vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr float kLn2High = 6.9313812256e-01f; // 0x3f317180
constexpr float kLn2Low = 9.0580006145e-06f; // 0x3717f7d1
constexpr float kLp1 = 6.6666668653e-01f; // 0x3f2aaaab
constexpr float kLp2 = 4.0000000596e-01f; // 0x3ecccccd
constexpr float kLp3 = 2.8571429849e-01f; // 0x3e924925
constexpr float kLp4 = 2.2222198546e-01f; // 0x3e638e29
constexpr float kLp5 = 1.8183572590e-01f; // 0x3e3a3325
constexpr float kLp6 = 1.5313838422e-01f; // 0x3e1cd04f
constexpr float kLp7 = 1.4798198640e-01f; // 0x3e178897

// Bit patterns of the range limits.
constexpr int32_t kTinyBits = 0x31000000; // 2^−29
constexpr int32_t kNegligibleBits = 0x24800000; // 2^−54
constexpr int32_t kReduceBits = 0x3ed413d7; // 0.41422 (√2 − 1)
constexpr int32_t kHugeBits = 0x5a000000; // 2^53
constexpr int32_t kMantissaMask = 0x007fffff;
constexpr int32_t kHalfSqrt2Mantissa = 0x3504f7;

int32_t bitsOf(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Eight lanes: one AVX register, or two SSE registers on processors without AVX.
constexpr size_t kLanes = 8;
using Floats = float __attribute__((vector_size(4 * kLanes)));
using Ints = int32_t __attribute__((vector_size(4 * kLanes)));

// Vectors pass by reference: clang refuses a 32-byte vector by value in the plain (no-AVX)
// clone, even through an always-inlined call.
__attribute__((always_inline)) inline bool anyLane(const Ints& mask)
{
    int32_t any = 0;
    for (size_t lane = 0; lane < kLanes; ++lane) {
        any |= mask[lane];
    }
    return any != 0;
}

__attribute__((always_inline)) inline bool allLanes(const Ints& mask)
{
    int32_t all = -1;
    for (size_t lane = 0; lane < kLanes; ++lane) {
        all &= mask[lane];
    }
    return all != 0;
}

// f − (hfsq − s·(hfsq + R)) with s = f / (2 + f), z = s², R the polynomial in z.
__attribute__((always_inline)) inline void reducedLog1p(
    const Floats& f, const Floats& hfsq, Floats& s, Floats& r, Floats& result)
{
    s = f / (2.0f + f);
    const Floats z = s * s;
    r = z * (kLp1 + z * (kLp2 + z * (kLp3 + z * (kLp4 + z * (kLp5 + z * (kLp6 + z * kLp7))))));
    result = f - (hfsq - s * (hfsq + r));
}

__attribute__((always_inline)) inline float scalarLog1p(float x)
{
    const int32_t hx = bitsOf(x);
    const int32_t ax = hx & 0x7fffffff;
    int32_t k = 1;
    int32_t hu = 0;
    float f = 0.0f;
    float c = 0.0f;
    if (hx < kReduceBits) {
        if (ax >= 0x3f800000) { // x ≤ −1
            if (x == -1.0f) {
                return -std::numeric_limits<float>::infinity();
            }
            return std::numeric_limits<float>::quiet_NaN();
        }
        if (ax < kTinyBits) {
            if (ax < kNegligibleBits) { // |x| < 2^−54
                return x;
            }
            return x - x * x * 0.5f;
        }
        if (hx > 0 || hx <= static_cast<int32_t>(0xbe95f61f)) { // −0.2929 < x < 0.41422
            k = 0;
            f = x;
            hu = 1;
        }
    } else if (hx >= 0x7f800000) {
        return x + x;
    }
    if (k != 0) {
        float u;
        if (hx < kHugeBits) {
            u = 1.0f + x;
            hu = bitsOf(u);
            k = (hu >> 23) - 127;
            // The rounding error of 1 + x, carried as a correction.
            c = k > 0 ? 1.0f - (u - x) : x - (u - 1.0f);
            c /= u;
        } else {
            u = x;
            hu = bitsOf(u);
            k = (hu >> 23) - 127;
            c = 0.0f;
        }
        hu &= kMantissaMask;
        if (hu < kHalfSqrt2Mantissa) {
            u = floatOf(hu | 0x3f800000);
        } else {
            k += 1;
            u = floatOf(hu | 0x3f000000);
            hu = (0x00800000 - hu) >> 2;
        }
        f = u - 1.0f;
    }
    const float hfsq = 0.5f * f * f;
    const auto kf = static_cast<float>(k);
    if (hu == 0) { // |f| < 2^−20
        if (f == 0.0f) {
            if (k == 0) {
                return 0.0f;
            }
            c += kf * kLn2Low;
            return kf * kLn2High + c;
        }
        const float r = hfsq * (1.0f - 0.66666666666666666f * f);
        if (k == 0) {
            return f - r;
        }
        return kf * kLn2High - ((r - (c + kf * kLn2Low)) - f);
    }
    const float s = f / (2.0f + f);
    const float z = s * s;
    const float r = z * (kLp1 + z * (kLp2 + z * (kLp3 + z * (kLp4 + z * (kLp5 + z * (kLp6 + z * kLp7))))));
    if (k == 0) {
        return f - (hfsq - s * (hfsq + r));
    }
    return kf * kLn2High - ((hfsq - (s * (hfsq + r) + (c + kf * kLn2Low))) - f);
}

} // namespace

float MVFloatLog1p(float x)
{
    return scalarLog1p(x);
}

MV_AVX2_CLONES void MVFloatLog1pInPlace(float* values, size_t count)
{
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Floats x;
        std::memcpy(&x, values + i, sizeof x);
        Ints hx;
        std::memcpy(&hx, &x, sizeof hx);
        // Below 0.41422 the value itself is f (k = 0).
        const Ints direct = hx < kReduceBits;
        Floats result;
        if (allLanes(direct & (hx >= kTinyBits))) {
            const Floats hfsq = 0.5f * x * x;
            Floats s, r;
            reducedLog1p(x, hfsq, s, r, result);
        } else {
            // From 0.41422 on: 1 + x normalised to [√2/2, √2) · 2^k, its rounding error in c.
            const Floats u = 1.0f + x;
            Ints hu;
            std::memcpy(&hu, &u, sizeof hu);
            Ints k = (hu >> 23) - 127;
            Floats c = k > 0 ? 1.0f - (u - x) : x - (u - 1.0f);
            c = c / u;
            hu &= kMantissaMask;
            const Ints halve = hu >= kHalfSqrt2Mantissa;
            k -= halve; // a mask lane is −1
            const Ints normalisedBits = halve ? (hu | 0x3f000000) : (hu | 0x3f800000);
            hu = halve ? ((0x00800000 - hu) >> 2) : hu;
            Floats normalised;
            std::memcpy(&normalised, &normalisedBits, sizeof normalised);
            // Negative values, huge ones, infinities, NaN and 1 + x a power of two go to the
            // scalar form; silence (0 and values below 2^−29) stays here.
            const Ints unusual = (hx < 0) | (hx >= kHugeBits) | (~direct & (hu == 0));
            if (anyLane(unusual)) {
                for (size_t lane = 0; lane < kLanes; ++lane) {
                    values[i + lane] = scalarLog1p(values[i + lane]);
                }
                continue;
            }
            const Floats f = direct ? x : normalised - 1.0f;
            const Floats hfsq = 0.5f * f * f;
            Floats s, r;
            Floats plain;
            reducedLog1p(f, hfsq, s, r, plain);
            const Floats kf = __builtin_convertvector(k, Floats);
            const Floats scaled = kf * kLn2High - ((hfsq - (s * (hfsq + r) + (c + kf * kLn2Low))) - f);
            result = (direct | (k == 0)) ? plain : scaled;
            // Below 2^−29: x − x²/2, and x itself below 2^−54 (squared as 0 there, so that no
            // subnormal square slows the lane down).
            const Ints tiny = hx < kTinyBits;
            if (anyLane(tiny)) {
                const Ints negligible = hx < kNegligibleBits;
                const Floats squared = negligible ? Floats{} : x;
                const Floats small = negligible ? x : x - squared * squared * 0.5f;
                result = tiny ? small : result;
            }
        }
        std::memcpy(values + i, &result, sizeof result);
    }
    for (; i < count; ++i) {
        values[i] = scalarLog1p(values[i]);
    }
}
