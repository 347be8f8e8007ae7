#pragma once

// Decodes the picture of a local media file with FFmpeg into shared BGRA frames.
// Confined to one serial queue (the player's video queue); two decoders of one file are
// independent. Only the file itself opens (MVFFmpegOpenLocalFileInput: no other file it names).

#include <memory>
#include <optional>
#include <string>

#include "media/MVFFmpegHandles.h"
#include "platform/MVURL.h"
#include "playback/MVVideoFrameSource.h"

extern "C" {
#include <libswscale/swscale.h>
}

struct MVSwsContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using MVSwsContextHandle = std::unique_ptr<SwsContext, MVSwsContextDeleter>;

// 0 names a native asset-reader backend, which Linux does not have; FFmpeg is the one backend.
enum class MVVideoDecoderBackendKind : unsigned { AssetReader = 0, FFmpeg = 1 };

class MVVideoDecoder final : public MVVideoFrameSource {
public:
    // Opens `url` (a file URL) and chooses its displayable video stream; cover art never counts.
    static MVResult<std::shared_ptr<MVVideoDecoder>> createWithURL(const MVURL& url);

    MVResult<MVVideoFramePtr> decodeNextFrame() override;
    std::optional<MVError> seekToTime(double seconds) override;

    int64_t streamIndex() const override { return m_streamIndex; }
    double duration() const override { return m_duration; }
    MVVideoSize naturalSize() const override { return m_naturalSize; }
    int displayRotationQuarterTurns() const override { return m_displayRotationQuarterTurns; }
    double nominalFrameRate() const override { return m_nominalFrameRate; }
    std::string codecName() const override { return m_codecName; }
    const std::string& decoderBackendIdentifier() const { return m_decoderBackendIdentifier; }
    MVVideoDecoderBackendKind backendKind() const { return m_backendKind; }
    bool isAtEndOfStream() const { return m_atEndOfStream; }

    MVVideoDecoder(const MVVideoDecoder&) = delete;
    MVVideoDecoder& operator=(const MVVideoDecoder&) = delete;
    ~MVVideoDecoder() override;

private:
    MVVideoDecoder();
    std::optional<MVError> mv_openFFmpeg(const MVURL& url);
    MVResult<MVVideoFramePtr> mv_convertFrame();

    int64_t m_streamIndex;
    double m_duration = 0;
    MVVideoSize m_naturalSize;
    int m_displayRotationQuarterTurns = 0;
    double m_nominalFrameRate = 0;
    std::string m_codecName;
    std::string m_decoderBackendIdentifier;
    MVVideoDecoderBackendKind m_backendKind = MVVideoDecoderBackendKind::AssetReader;
    bool m_atEndOfStream = false;

    // Released in reverse order: scaler, frame, packet, codec context, then the container.
    MVAVFormatContextHandle m_formatContext;
    MVAVCodecContextHandle m_codecContext;
    MVAVPacketHandle m_packet;
    MVAVFrameHandle m_frame;
    MVSwsContextHandle m_scaler;
    int m_videoStreamIndex = -1;
    AVRational m_timeBase = {0, 0};
    bool m_sentFlushPacket = false;
    bool m_hasReturnedFrame = false;
    double m_lastReturnedTime = 0;
    double m_fallbackFrameDuration = 1.0 / 30.0;
};
