#pragma once

// How the decoder names its source channels: the first complete set of role keys among the
// stream's own layout, the WAV chunk metadata and the caller's preferred keys. Pure
// functions (the WAV metadata is read from the file); safe on any thread.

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
    // The stream's own layout names every channel (a reliable layout).
    bool layoutIsSemantic = false;
};

// `layoutDefaulted`: the decoder reported no layout and FFmpeg's default for the count was assumed.
MVFFmpegDecoderSourceRoles MVFFmpegDecoderResolveSourceRoleKeys(const AVChannelLayout& layout, bool layoutDefaulted,
                                                                const AVFormatContext* container,
                                                                const std::filesystem::path& path,
                                                                const std::vector<std::string>& preferredKeys);

// "CH" followed by decimal digits only, after trimming and upper-casing.
bool MVFFmpegDecoderRoleKeyLooksGeneric(const std::string& key);
