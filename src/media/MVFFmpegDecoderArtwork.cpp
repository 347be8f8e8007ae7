// Embedded artwork of MVFFmpegDecoder.

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegLocalInput.h"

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
    // FFmpeg lists a FLAC file's pictures in file order, so its first may be a back cover or a
    // leaflet page; the FLAC blocks say which one is the front cover, so they are read first.
    // They are read before FFmpeg opens the file, one block at a time: FFmpeg would hold every
    // picture of the file in memory at once (twelve 16 MB pictures took 200 MB). The blocks
    // are read only in a file that begins with "fLaC", whatever FFmpeg would call it.
    if (MVFFmpegFileBeginsWithFLACMagic(url)) {
        if (std::optional<MVArtworkBytes> fromBlocks = MVFFmpegFLACFallbackArtworkDataForURL(url)) {
            return std::optional<MVArtworkBytes>(std::move(fromBlocks));
        }
    }
    MVResult<MVAVFormatContextHandle> opened = MVFFmpegOpenLocalFileWithStreamInfo(url);
    if (!opened) {
        return opened.error();
    }
    MVAVFormatContextHandle container = std::move(opened.value());
    std::optional<MVArtworkBytes> artwork = MVFFmpegEmbeddedArtworkDataFromFormatContext(container.get());
    const size_t pictureBytes = MVFFmpegAttachedPictureByteCount(container.get());
    container.reset();
    MVFFmpegReturnFreedPictureMemory(pictureBytes);
    return artwork;
}
