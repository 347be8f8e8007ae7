/*
 * Copies what a probe found out about an audio file into the arguments of a playlist item still to
 * be created; title, URLs, playable flag and channel choice stay as the caller set them.
 */
#include "tracklist/MVAudioFileInfoArguments.h"

namespace {

// Blank names become absent ones, so the item need not tell the two apart.
std::optional<std::string> nonEmpty(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

void MVApplyAudioFileInfoToItemArguments(const MVFFmpegAudioFileInfo& info, MVPlaylistItemArguments& arguments)
{
    arguments.duration = info.duration();
    arguments.sampleRate = info.sampleRate();
    arguments.bitDepth = info.bitDepth();
    arguments.bitDepthKind = info.bitDepthKind();
    arguments.bitRate = info.bitRate();
    arguments.channelCount = info.channelCount();
    arguments.formatDisplayName = nonEmpty(info.formatDisplayName());
    arguments.artist = info.artist();
    arguments.metadataTempo = info.metadataTempo();
    arguments.codecName = nonEmpty(info.codecName());
    arguments.timecodeRange = info.timecodeRange();
    arguments.timecodeFrameRate = info.timecodeFrameRate();
    arguments.recordingDevice = info.recordingDevice();
}
