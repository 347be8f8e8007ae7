// Embedded artwork of MVFFmpegDecoder.

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegContainerDisplayName.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegLocalInput.h"
#include "platform/MVText.h"

namespace {

constexpr int64_t kInvalidPathCode = 4;
const std::string kInvalidPathMessage = "无效的音频文件路径。";

} // namespace

MVResult<std::optional<MVArtworkBytes>> MVFFmpegDecoder::embeddedArtworkDataForURL(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return MVError(MVCocoaErrorDomain, kInvalidPathCode, kInvalidPathMessage);
    }
    return embeddedArtworkDataForURL(std::filesystem::path(url.path()));
}

MVResult<std::optional<MVArtworkBytes>> MVFFmpegDecoder::embeddedArtworkDataForURL(const std::filesystem::path& url)
{
    MVFFmpegConfigureLogging();
    if (url.empty()) {
        return MVError(MVCocoaErrorDomain, kInvalidPathCode, kInvalidPathMessage);
    }
    // A MIDI file holds no picture (and FFmpeg cannot open it).
    if (MVMIDISequence::fileURLLooksLikeMIDI(url)) {
        return std::optional<MVArtworkBytes>();
    }
    MVAVFormatContextHandle container;
    int result = MVFFmpegOpenLocalFileInput(url, container);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "FFmpeg 无法打开这个文件。");
    }
    result = avformat_find_stream_info(container.get(), nullptr);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "无法读取媒体流信息。");
    }

    // FFmpeg lists a FLAC file's pictures in file order, so its first may be a back cover or a
    // leaflet page; the FLAC blocks say which one is the front cover, so they are read first.
    const std::string formatName
        = container->iformat != nullptr && container->iformat->name != nullptr ? container->iformat->name : "";
    const std::string extension = url.extension().string();
    const bool isFLAC = MVFFmpegContainerTokensContainAny(MVFFmpegContainerTokens(formatName), {"flac"})
        || MVTextLowercase(extension) == ".flac";
    if (isFLAC) {
        if (std::optional<MVArtworkBytes> fromBlocks = MVFFmpegFLACFallbackArtworkDataForURL(url)) {
            return std::optional<MVArtworkBytes>(std::move(fromBlocks));
        }
    }
    return MVFFmpegEmbeddedArtworkDataFromFormatContext(container.get());
}
