// MVFFmpegDecoder: pulling chunks, converting frames, and seeking.

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegSampleRateBounds.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// Damaged-data results tolerated within one decode call.
constexpr int kDamagedDataTolerance = 64;
// Packets the decoder may refuse (EAGAIN) within one call while giving no frame; FFmpeg
// promises this cannot happen, so past it the decoder is treated as stuck.
constexpr int kRefusedPacketLimit = 64;
constexpr double kMinimumSeekMargin = 0.02;
constexpr int64_t kDecodingInvalidInputCode = 22;
constexpr double kMicrosecondsPerSecond = 1000000.0;
// The silence after a video's audio comes in chunks of 0.1 s.
constexpr int64_t kTrailingSilenceChunkFrames = 4800;

} // namespace

MVFFmpegDecoder::ChunkResult MVFFmpegDecoder::decodeNextChunk()
{
    if (m_backend == Backend::MIDI) {
        return mv_decodeNextMIDIChunk();
    }
    if (m_inTrailingSilence) {
        return mv_trailingSilenceChunk();
    }
    int damaged = 0;
    int refused = 0;
    for (;;) {
        // 1. A frame the decoder has ready.
        int result = avcodec_receive_frame(m_codecContext.get(), m_frame.get());
        if (result >= 0) {
            m_unframedPacketBytes = 0;
            ChunkResult chunk = mv_chunkFromCurrentFrame();
            av_frame_unref(m_frame.get());
            if (chunk.ok() && m_discardBefore > 0.0
                && chunk.value()->startTime() + chunk.value()->frameCount() / double(kOutputSampleRate)
                    <= m_discardBefore) {
                continue; // before the target of a seek past the audio's end
            }
            return chunk;
        }
        if (result == AVERROR_EOF) {
            // The resampler still holds the last few milliseconds: deliver them before the end.
            if (!m_resamplerDrained) {
                m_resamplerDrained = true;
                ChunkResult drained = mv_drainResampler();
                if (!drained.ok() || drained.value()->frameCount() > 0) {
                    return drained;
                }
            }
            if (m_playsPictureToEnd) {
                // The picture goes on: silence up to its end.
                m_audioEndTime = std::min(m_audioEndTime, m_lastReturnedTime);
                m_inTrailingSilence = true;
                return mv_trailingSilenceChunk();
            }
            m_atEndOfStream = true;
            return mv_emptyChunk();
        }
        if (result == AVERROR_INVALIDDATA && damaged < kDamagedDataTolerance) {
            ++damaged;
            av_frame_unref(m_frame.get());
        } else if (result != AVERROR(EAGAIN)) {
            return mv_errorForCode(result, "音频解码时发生错误。");
        }

        // A packet refused earlier goes first, unchanged.
        if (m_packetPending) {
            result = avcodec_send_packet(m_codecContext.get(), m_packet.get());
            if (result == AVERROR(EAGAIN)) {
                if (++refused > kRefusedPacketLimit) {
                    return mv_errorForCode(result, "音频数据送入解码器失败。");
                }
                continue;
            }
            m_packetPending = false;
            av_packet_unref(m_packet.get());
            if (result >= 0) {
                continue;
            }
            if (result == AVERROR_INVALIDDATA && damaged < kDamagedDataTolerance) {
                ++damaged;
            } else {
                return mv_errorForCode(result, "音频数据送入解码器失败。");
            }
        }

        // 2. No more packets: flush the decoder.
        if (m_reachedPacketEOF) {
            result = avcodec_send_packet(m_codecContext.get(), nullptr);
            if (result >= 0 || result == AVERROR_EOF) {
                continue;
            }
            return mv_errorForCode(result, "刷新解码器失败。");
        }

        // 3. Read packets until one of the audio stream has been sent.
        for (;;) {
            result = av_read_frame(m_formatContext.get(), m_packet.get());
            if (result < 0) {
                // 4. Reading failed.
                // The read guard stops a parser that finds no frames: what is left is not audio.
                if (MVFFmpegReadReachedEnd(m_formatContext.get(), result)) {
                    m_reachedPacketEOF = true;
                    break;
                }
                if (result == AVERROR_INVALIDDATA && damaged < kDamagedDataTolerance) {
                    ++damaged;
                    break;
                }
                return mv_errorForCode(result, "读取音频数据失败。");
            }
            // An empty packet would read as the flush signal and end the stream early.
            if (m_packet->stream_index != m_audioStreamIndex || m_packet->size <= 0) {
                av_packet_unref(m_packet.get());
                continue;
            }
            // A file padded with what decodes to nothing ends where its audio ends, not after
            // gigabytes of packets without a frame.
            m_unframedPacketBytes += m_packet->size;
            if (m_unframedPacketBytes > MVFFmpegDecoderUnframedPacketByteLimit) {
                av_packet_unref(m_packet.get());
                m_reachedPacketEOF = true;
                break;
            }
            result = avcodec_send_packet(m_codecContext.get(), m_packet.get());
            if (result == AVERROR(EAGAIN)) {
                // Kept and sent again once the decoder has given up its frames.
                m_packetPending = true;
                if (++refused > kRefusedPacketLimit) {
                    return mv_errorForCode(result, "音频数据送入解码器失败。");
                }
                break;
            }
            av_packet_unref(m_packet.get());
            if (result >= 0) {
                break;
            }
            if (result == AVERROR_INVALIDDATA && damaged < kDamagedDataTolerance) {
                ++damaged;
                continue;
            }
            return mv_errorForCode(result, "音频数据送入解码器失败。");
        }
    }
}

MVFFmpegDecoder::ChunkResult MVFFmpegDecoder::mv_chunkFromCurrentFrame()
{
    AVFrame* frame = m_frame.get();
    const int64_t inputRate = MVFFmpegResolvedPositiveSampleRate(frame->sample_rate, m_sourceSampleRate);
    if (inputRate <= 0) {
        return MVError(MVFFmpegErrorDomain, kDecodingInvalidInputCode, "解码后的音频帧缺少有效采样率。");
    }
    // A stream may change its rate mid-way: the new rate is held to the same bounds, so the
    // output below is never sized from an unchecked ratio.
    if (!MVFFmpegSourceSampleRateIsSupported(inputRate)) {
        return MVError(MVFFmpegErrorDomain, kDecodingInvalidInputCode, MVFFmpegUnsupportedSampleRateMessage(inputRate));
    }

    // A frame whose channels, sample format or rate differ from what the resampler was set up
    // for would be read out of bounds: rebuild the resampler for it, or, where a matrix fixes
    // the channel count, pass the frame over.
    const int frameChannels = frame->ch_layout.nb_channels;
    if (frameChannels != m_resamplerInputChannels || frame->format != m_resamplerInputFormat
        || inputRate != m_resamplerInputRate) {
        if (frameChannels < 1 || (!m_mixMatrix.empty() && frameChannels != m_sourceChannelCount)) {
            return mv_emptyChunk();
        }
        if (std::optional<MVError> error = mv_configureResampler(frame->ch_layout, frame->format, inputRate, false)) {
            return std::move(*error);
        }
    }

    const int64_t pending = swr_get_delay(m_swrContext.get(), inputRate);
    const int64_t capacity64 = av_rescale_rnd(pending + frame->nb_samples, kOutputSampleRate, inputRate, AV_ROUND_UP);
    if (capacity64 <= 0 || capacity64 > std::numeric_limits<int32_t>::max()) {
        return mv_emptyChunk();
    }
    const int capacity = static_cast<int>(capacity64);
    // The samples the resampler already held come out first: the chunk begins that much
    // before the frame's own timestamp.
    const double heldSeconds
        = static_cast<double>(swr_get_delay(m_swrContext.get(), static_cast<int64_t>(kMicrosecondsPerSecond)))
        / kMicrosecondsPerSecond;

    const size_t channels = static_cast<size_t>(m_outputChannels);
    std::vector<float> samples(static_cast<size_t>(capacity) * channels, 0.0f);
    uint8_t* output = reinterpret_cast<uint8_t*>(samples.data());
    const int converted = swr_convert(
        m_swrContext.get(), &output, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        return mv_errorForCode(converted, "音频重采样失败。");
    }
    samples.resize(static_cast<size_t>(converted) * channels);

    double start = m_lastReturnedTime;
    int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) {
        timestamp = frame->pts;
    }
    if (timestamp != AV_NOPTS_VALUE && MVFFmpegTimeBaseIsValid(m_timeBase)) {
        const double seconds = static_cast<double>(timestamp) * av_q2d(m_timeBase) - heldSeconds;
        if (std::isfinite(seconds) && seconds >= 0.0) {
            start = seconds;
        }
    }
    m_lastReturnedTime = start + static_cast<double>(converted) / kOutputSampleRate;
    return std::make_shared<const MVDecodedAudioChunk>(std::move(samples), static_cast<uint32_t>(converted), start);
}

MVFFmpegDecoder::ChunkResult MVFFmpegDecoder::mv_trailingSilenceChunk()
{
    const double start = std::max(m_lastReturnedTime, m_discardBefore);
    const int64_t frames = std::min<int64_t>(
        kTrailingSilenceChunkFrames, std::llround((m_duration - start) * static_cast<double>(kOutputSampleRate)));
    if (frames <= 0) {
        m_atEndOfStream = true;
        return mv_emptyChunk();
    }
    m_lastReturnedTime = start + static_cast<double>(frames) / kOutputSampleRate;
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(m_outputChannels), 0.0f);
    return std::make_shared<const MVDecodedAudioChunk>(std::move(samples), static_cast<uint32_t>(frames), start);
}

MVFFmpegDecoder::ChunkResult MVFFmpegDecoder::mv_drainResampler()
{
    const size_t channels = static_cast<size_t>(m_outputChannels);
    std::vector<float> samples;
    size_t frames = 0;
    for (;;) {
        const int capacity = swr_get_out_samples(m_swrContext.get(), 0);
        if (capacity <= 0) {
            break;
        }
        samples.resize((frames + static_cast<size_t>(capacity)) * channels, 0.0f);
        uint8_t* output = reinterpret_cast<uint8_t*>(samples.data() + frames * channels);
        const int converted = swr_convert(m_swrContext.get(), &output, capacity, nullptr, 0);
        if (converted < 0) {
            return mv_errorForCode(converted, "音频重采样失败。");
        }
        frames += static_cast<size_t>(converted);
        if (converted == 0) {
            break;
        }
    }
    samples.resize(frames * channels);
    const double start = m_lastReturnedTime;
    m_lastReturnedTime = start + static_cast<double>(frames) / kOutputSampleRate;
    return std::make_shared<const MVDecodedAudioChunk>(std::move(samples), static_cast<uint32_t>(frames), start);
}

MVResult<bool> MVFFmpegDecoder::seekToTime(double seconds)
{
    if (m_backend == Backend::MIDI) {
        return mv_seekMIDI(seconds);
    }
    if (!MVFFmpegTimeBaseIsValid(m_timeBase)) {
        return MVError(MVFFmpegErrorDomain, kDecodingInvalidInputCode, "当前音频流不支持可靠定位。");
    }
    const double timeBaseSeconds = av_q2d(m_timeBase);
    const double margin = std::max({timeBaseSeconds, 1.0 / m_outputSampleRate, kMinimumSeekMargin});
    double upperBound = m_duration > 0.0 ? m_duration : seconds;
    if (m_duration > margin) {
        upperBound = m_duration - margin;
    }
    double target = std::fmin(seconds, upperBound);
    if (!(target > 0.0)) {
        target = 0.0;
    }
    const double position = target / timeBaseSeconds;
    // Only a file of unknown length lets an endless or absurd target through the clamp.
    if (!std::isfinite(position) || position >= 9.0e18) {
        return MVError(MVFFmpegErrorDomain, kDecodingInvalidInputCode, "定位到新进度失败。");
    }
    m_inTrailingSilence = false;
    m_discardBefore = m_playsPictureToEnd ? target : 0.0;
    if (m_playsPictureToEnd && target >= m_audioEndTime) {
        // Past the audio's end only the picture goes on: silence from the target.
        m_inTrailingSilence = true;
        m_atEndOfStream = false;
        m_lastReturnedTime = target;
        return true;
    }
    const int64_t timestamp = std::llround(position);
    const int flags = AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY;
    int result = avformat_seek_file(m_formatContext.get(), m_audioStreamIndex, std::numeric_limits<int64_t>::min(),
        timestamp, std::numeric_limits<int64_t>::max(), flags);
    if (result == AVERROR(ENOSYS) || result == -1) {
        result = av_seek_frame(m_formatContext.get(), m_audioStreamIndex, timestamp, flags);
    }
    if (result < 0) {
        return mv_errorForCode(result, "定位到新进度失败。");
    }

    avcodec_flush_buffers(m_codecContext.get());
    av_frame_unref(m_frame.get());
    av_packet_unref(m_packet.get());
    m_packetPending = false;
    swr_close(m_swrContext.get());
    result = swr_init(m_swrContext.get());
    if (result < 0) {
        return mv_errorForCode(result, "重建音频重采样器失败。");
    }
    m_reachedPacketEOF = false;
    m_unframedPacketBytes = 0;
    m_atEndOfStream = false;
    m_resamplerDrained = false;
    m_lastReturnedTime = target;
    return true;
}
