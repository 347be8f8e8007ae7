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
    MVResult<MVAVFormatContextHandle> opened = MVFFmpegOpenLocalFileWithStreamInfo(url);
    if (!opened) {
        return opened.error();
    }
    MVAVFormatContextHandle container = std::move(opened.value());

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
