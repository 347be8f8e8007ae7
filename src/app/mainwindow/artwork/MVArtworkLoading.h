#pragma once

// The rules of now-playing artwork that need no controller: the cache key of a file, and the
// decoding of embedded picture bytes into the picture the cover shows. Decoding is bounded so
// that a hostile or oversized file cannot take the memory or the time of the program: a
// payload over 16 MiB, or a picture whose header gives more than 8,192 pixels a side, counts as
// no picture, and pictures are decoded scaled to at most 512 pixels a side. A format that can
// only decode in full before scaling (PNG, unlike JPEG) is decoded up to 4,096 x 4,096 pixels
// (64 MiB in 32-bit); a larger one counts as no picture. Any thread.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"

inline constexpr size_t MVArtworkMaximumPayloadBytes = 16 * 1024 * 1024;
inline constexpr int MVArtworkMaximumSourceSide = 8192;
inline constexpr int MVArtworkMaximumDecodedSide = 512;
inline constexpr int64_t MVArtworkMaximumFullyDecodedPixels = int64_t(4096) * 4096;

// A file URL with its path standardized; any other URL unchanged; none stays none.
std::optional<MVURL> MVNormalizedArtworkFileURL(const std::optional<MVURL>& url);
// "<standardized path>|<signature>" (an absent signature is ""); none for a URL that is not a
// file URL or has an empty path.
std::optional<std::string> MVArtworkCacheKeyForURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& signature);
// The picture in the bytes, scaled down to fit 512 × 512; a null image for empty, oversized,
// undecodable or too large pictures.
QImage MVDecodeArtworkImage(const std::vector<uint8_t>& bytes);
