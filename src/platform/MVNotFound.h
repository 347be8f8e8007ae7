#pragma once

// The one reserved "not found" index (playlist, track, queued track, cue, selected channel):
// the largest signed 64-bit integer.

#include <cstdint>
#include <limits>

inline constexpr int64_t MVNotFound = std::numeric_limits<int64_t>::max();
