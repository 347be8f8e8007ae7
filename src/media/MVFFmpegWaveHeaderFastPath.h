#pragma once

// A plain WAV read from its header alone. A RIFF/WAVE file whose only chunks are "fmt ", "fact"
// and "data" (PCM 8/16/24/32-bit or float 32/64-bit, plain or extensible, 1 to 8 channels) is
// described by a format context that holds its one stream exactly as FFmpeg's WAV reader and
// stream-information read would fill it, so the file probe skips both. Anything else (other
// chunks, odd sizes, a truncated data chunk, 16-bit data that might carry compressed audio, a
// rate the decoder refuses) gives none, and the probe takes FFmpeg's full path. Any thread.

#include <filesystem>
#include <memory>
#include <string_view>

#include "media/MVFFmpegAudioFileInfo.h"
#include "platform/MVError.h"

extern "C" {
#include <libavformat/avformat.h>
}

struct MVFFmpegFastWaveContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using MVFFmpegFastWaveContext = std::unique_ptr<AVFormatContext, MVFFmpegFastWaveContextDeleter>;

// `head` is the file's first bytes (at least 12 to be taken).
MVFFmpegFastWaveContext MVFFmpegFastWaveContextForFile(int descriptor, std::string_view head);

// The file probe with the header fast path allowed or not (the decoder's probe allows it); the
// two answer the same fields for every file.
MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> MVFFmpegProbeAudioFile(
    const std::filesystem::path& url, bool allowWaveHeaderFastPath);
