#pragma once

// Turns one media file into 48,000 Hz interleaved 32-bit float chunks under a decode contract:
// a stereo mix, the source layout, or one selected source channel. FFmpeg reads local files
// only. A decoder is created opened or not at all, owns its FFmpeg objects exclusively, and is
// used by one consumer on one thread or serial queue at a time (no locks inside); separate
// decoders are independent. Standard MIDI files take the MIDI backend behind the same calls.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVAudioDecodeContract.h"
#include "media/MVDecodedAudioChunk.h"
#include "media/MVFFmpegAudioFileInfo.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegHandles.h"
#include "media/MVMIDIRenderer.h"
#include "media/MVMIDISequence.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

// Domain of every decoder error that is not an allocation failure.
extern const std::string MVFFmpegErrorDomain; // "com.morvane.ffmpeg"

// The most bytes of audio packets the decoder reads without getting a frame from them (64 MB):
// past that the stream ends, as a file padded with zeros after its audio ends there.
inline constexpr int64_t MVFFmpegDecoderUnframedPacketByteLimit = int64_t(64) << 20;

class MVFFmpegDecoder {
public:
    static constexpr int32_t kOutputSampleRate = 48000;

    // Opens `url` under `contract`; an error value when the file cannot be decoded as asked.
    static MVResult<std::unique_ptr<MVFFmpegDecoder>> create(
        const std::filesystem::path& url, std::shared_ptr<const MVAudioDecodeContract> contract);
    // The same for a URL; only file URLs can be opened.
    static MVResult<std::unique_ptr<MVFFmpegDecoder>> create(
        const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract);
    ~MVFFmpegDecoder();
    MVFFmpegDecoder(const MVFFmpegDecoder&) = delete;
    MVFFmpegDecoder& operator=(const MVFFmpegDecoder&) = delete;

    // Seconds; 0 when unknown. A file with a moving picture plays to the picture's end: past
    // the end of its audio the decoder gives silence up to this length.
    double duration() const { return m_duration; }
    // One key per source channel, in source order.
    const std::vector<std::string>& sourceChannelRoleKeys() const { return m_sourceChannelRoleKeys; }
    // Interleaved channels of every chunk.
    int32_t outputChannels() const { return m_outputChannels; }
    int32_t outputSampleRate() const { return m_outputSampleRate; }
    const std::vector<std::string>& outputChannelRoleKeys() const { return m_outputChannelRoleKeys; }
    const std::string& displayName() const { return m_displayName; }
    // The last chunk has been delivered; every further decode returns another empty chunk.
    bool isAtEndOfStream() const { return m_atEndOfStream; }
    // How far into the file the container has read, in bytes (0 for MIDI): diagnostics and tests.
    int64_t containerReadPosition() const
    {
        return m_formatContext && m_formatContext->pb != nullptr ? m_formatContext->pb->pos : 0;
    }
    std::shared_ptr<const MVAudioDecodeContract> decodeContractSnapshot() const { return m_decodeContract; }

    // The next chunk (possibly empty before the end), or an error after which the caller may call again.
    MVResult<std::shared_ptr<const MVDecodedAudioChunk>> decodeNextChunk();
    // Moves decoding to `seconds` (clamped into the file); clears the end state on success.
    MVResult<bool> seekToTime(double seconds);

    // The file probe: what the file holds (MVFFmpegAudioFileInfo), from its container, stream
    // information and metadata, without decoding. Any thread; calls run side by side.
    static MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> audioFileInfoForURL(const std::filesystem::path& url);
    static MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> audioFileInfoForURL(const MVURL& url);
    // The embedded cover image's bytes as stored; none (and no error) when the file has no
    // picture, an error when it cannot be read. Any thread.
    static MVResult<std::optional<MVArtworkBytes>> embeddedArtworkDataForURL(const std::filesystem::path& url);
    static MVResult<std::optional<MVArtworkBytes>> embeddedArtworkDataForURL(const MVURL& url);

    // Decoders alive in the process (a diagnostic).
    static uint32_t liveInstanceCount();

private:
    enum class Backend { FFmpeg, MIDI };
    using ChunkResult = MVResult<std::shared_ptr<const MVDecodedAudioChunk>>;

    explicit MVFFmpegDecoder(const std::filesystem::path& url);

    std::optional<MVError> mv_openURL(const std::filesystem::path& url);
    std::optional<MVError> mv_openFFmpeg(const std::filesystem::path& url);
    std::optional<MVError> mv_configureResampler(
        const AVChannelLayout& inputLayout, int inputFormat, int64_t inputRate, bool profiled);
    ChunkResult mv_chunkFromCurrentFrame();
    ChunkResult mv_drainResampler();
    // The next chunk of the silence after the audio of a file whose picture plays longer.
    ChunkResult mv_trailingSilenceChunk();
    std::shared_ptr<const MVDecodedAudioChunk> mv_emptyChunk() const;
    MVError mv_errorForCode(int code, const std::string& message) const;

    // The MIDI backend (MVFFmpegDecoderMIDI.cpp).
    static bool mv_fileLooksLikeMIDI(const std::filesystem::path& url);
    std::optional<MVError> mv_openMIDI(const std::filesystem::path& url);
    ChunkResult mv_decodeNextMIDIChunk();
    MVResult<bool> mv_seekMIDI(double seconds);

    Backend m_backend = Backend::FFmpeg;

    // Public properties.
    double m_duration = 0.0;
    std::vector<std::string> m_sourceChannelRoleKeys;
    int32_t m_outputChannels = 0;
    int32_t m_outputSampleRate = kOutputSampleRate;
    std::vector<std::string> m_outputChannelRoleKeys;
    std::string m_displayName;
    bool m_atEndOfStream = false;

    // FFmpeg objects, released in reverse order of declaration: packet, frame, resampler,
    // decoder context, then the container.
    MVAVFormatContextHandle m_formatContext;
    MVAVCodecContextHandle m_codecContext;
    MVSwrContextHandle m_swrContext;
    MVAVFrameHandle m_frame;
    MVAVPacketHandle m_packet;

    int32_t m_audioStreamIndex = -1;
    AVRational m_timeBase = {0, 0};
    int64_t m_sourceSampleRate = 0;
    bool m_reachedPacketEOF = false;
    double m_lastReturnedTime = 0.0;
    int64_t m_sourceChannelCount = 0;
    std::shared_ptr<const MVAudioDecodeContract> m_decodeContract;
    // The MIDI backend: the parsed file and its synthesizer (empty with FFmpeg).
    std::shared_ptr<const MVMIDISequence> m_midiSequence;
    std::unique_ptr<MVMIDIRenderer> m_midiRenderer;

    // Resampler configuration, kept so that it can be rebuilt when frames change format.
    MVChannelLayout m_outputLayout;
    std::vector<double> m_mixMatrix; // row stride m_sourceChannelCount; empty: FFmpeg's own remix
    bool m_mixMatrixIsPick = false;
    int m_resamplerInputChannels = 0;
    int m_resamplerInputFormat = -1;
    int64_t m_resamplerInputRate = 0;
    // The end-of-stream samples held by the resampler have been delivered.
    bool m_resamplerDrained = false;
    // A packet the decoder refused for now (EAGAIN) waits in m_packet to be sent again.
    bool m_packetPending = false;
    // Bytes of audio packets sent since the decoder last gave a frame.
    int64_t m_unframedPacketBytes = 0;

    // A file with a moving picture: silence follows its audio up to m_duration.
    bool m_playsPictureToEnd = false;
    // Where the audio ends, once known (the stream's stated end, or where it ended when read).
    double m_audioEndTime = INFINITY;
    // The audio is done and the silence after it is being given.
    bool m_inTrailingSilence = false;
    // After a seek in such a file: chunks that end before this time are not given (a seek past
    // the audio's end may land at its last packet, or at its start).
    double m_discardBefore = 0.0;
};
