#pragma once

// How the decoder names its source channels: the first complete set of role keys among the
// stream's own layout, the WAV chunk metadata and the caller's preferred keys, and whether
// the layout is reliable enough for FFmpeg's own remix. Reads the file's WAV chunks when the
// container is of the WAV family; otherwise pure. Safe on any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

struct MVFFmpegDecoderSourceRoles {
    // One key per source channel, in source order.
    std::vector<std::string> keys;
    // The keys are still those of a layout the decoder had to assume (a guess, not a fact).
    bool keysAreLayoutGuess = false;
    // The layout's keys form a complete semantic set (every channel named, canonical, distinct).
    bool layoutIsSemantic = false;
    // FFmpeg's resampler can remix the layout by itself: it knows speaker positions in their
    // native order only, not ambisonic components or a custom order.
    bool layoutIsRemixable = false;
};

// `layoutDefaulted`: the decoder reported no layout and FFmpeg's default for the count was assumed.
MVFFmpegDecoderSourceRoles MVFFmpegDecoderResolveSourceRoleKeys(const AVChannelLayout& layout, bool layoutDefaulted,
    const AVFormatContext* container, const std::filesystem::path& path, const std::vector<std::string>& preferredKeys);

// Whether a stereo output under the legacy stereo mix policy takes the fixed-gain fold rather
// than the resampler's remix: more than two channels and no layout the resampler can be
// trusted with (assumed, not fully named, or not in native order).
bool MVFFmpegDecoderUsesLegacyStereoMix(const MVFFmpegDecoderSourceRoles& roles, bool layoutDefaulted, int64_t count);
// The keys the fold is built from: the chosen keys, or CH1 to CH<count> while they are still
// the guess of an assumed layout.
std::vector<std::string> MVFFmpegDecoderLegacyStereoMixKeys(const MVFFmpegDecoderSourceRoles& roles, int64_t count);
