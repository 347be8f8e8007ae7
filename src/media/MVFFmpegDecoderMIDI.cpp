// MVFFmpegDecoder: the MIDI backend. Standard MIDI files are rendered by the built-in
// synthesizer instead of FFmpeg; until that lands, no file takes this path.

#include "media/MVFFmpegDecoder.h"

namespace {

constexpr int64_t kInvalidInputCode = 22;

MVError rendererNotReady()
{
    return MVError(MVFFmpegErrorDomain, kInvalidInputCode, "MIDI 渲染器未准备就绪。");
}

} // namespace

bool MVFFmpegDecoder::mv_fileLooksLikeMIDI(const std::filesystem::path&)
{
    return false;
}

std::optional<MVError> MVFFmpegDecoder::mv_openMIDI(const std::filesystem::path&)
{
    return rendererNotReady();
}

MVFFmpegDecoder::ChunkResult MVFFmpegDecoder::mv_decodeNextMIDIChunk()
{
    return rendererNotReady();
}

MVResult<bool> MVFFmpegDecoder::mv_seekMIDI(double)
{
    return rendererNotReady();
}
