#pragma once

// log1p over float buffers, four values at a time.
//
// The spectrogram of the rhythm extractors takes log1p of a thousand magnitudes per frame, and a
// call of the C library's log1pf per value was the largest cost of a tempo analysis. These
// functions compute the same single-precision algorithm as the C library's log1pf on this
// platform (the classic fdlibm reduction: f = u − 1 from 1 + x normalised to [√2/2, √2), then
// s = f / (2 + f) and a degree-7 polynomial in s²), with the same float operations in the same
// order, so every result is bit for bit the value log1pf gives. Values outside the ordinary
// range (below 2^−29, from 2^53 on, infinities, NaN, and 1 + x an exact power of two) go to
// the scalar transcription. Reentrant; no allocation.

#include <cstddef>

// The scalar transcription of the algorithm, for every float (x ≤ −1 included).
float MVFloatLog1p(float x);

// values[i] = MVFloatLog1p(values[i]) for i < count.
void MVFloatLog1pInPlace(float* values, size_t count);
