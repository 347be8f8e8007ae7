/*
 * Turns an audio file into waveform peaks, one set for a mono result or two for stereo, with a
 * cache in front. waveformSamplesForURL answers from the cache or calls
 * MVWaveformAnalyzerComputeData, which sends MIDI files to a density calculation and other files
 * to a WaveformExtraction. That object opens the file, settles layout and mixing, then decodes
 * frame by frame into peak bins, through a direct mixer where one could be made and through the
 * resampler otherwise. A failure after some samples were converted can still yield the part read,
 * without an error; only complete results are written to the cache.
 */
#include "analysis/tonal/MVWaveformAnalyzer.h"

#include <cerrno>
#include <cmath>
#include <new>

#include "analysis/tonal/MVWaveformCache.h"
#include "analysis/tonal/MVWaveformChannelMapping.h"
#include "analysis/tonal/MVWaveformFrameMixer.h"
#include "analysis/tonal/MVWaveformMIDIDensity.h"
#include "analysis/tonal/MVWaveformPeakBins.h"
#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegHandles.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVMIDISequence.h"

extern "C" {
#include <libavutil/opt.h>
}

// Used for the analyzer's own codes (2 for a missing decoder, 22 for a channel index out of range)
// and for wrapped FFmpeg codes. Failed allocations are reported as the system's ENOMEM instead.
const std::string MVWaveformAnalyzerErrorDomain = "com.morvane.waveform";

namespace {

// Lower limit of the rate at which samples are counted: a 4000 Hz source is converted to 8000,
// while 44100 stays as it is.
constexpr int kMinimumOutputRate = 8000;
// 65,536 bytes. In 16-bit stereo, at 4 bytes a frame, a packet then holds up to 16,384 frames,
// against 1,024 in one of 4 KiB.
constexpr int64_t kPCMPacketBytes = 1 << 16;

void mv_setError(MVError* error, MVError value)
{
    if (error != nullptr) {
        *error = std::move(value);
    }
}

MVError mv_allocationError(const char* message)
{
    return MVError::posix(ENOMEM, message);
}

// Reads and decodes one file into the bins; the state of one extraction.
class WaveformExtraction {
public:
    WaveformExtraction(
        uint64_t n, int64_t selectedChannelIndex, MVWaveformProgressContext* context, MVWaveformMixingPath mixingPath)
        : m_n(n)
        , m_selectedChannelIndex(selectedChannelIndex)
        , m_context(context)
        , m_mixingPath(mixingPath)
    {
    }

    // Good for one call per object: the handles, counts and bins are not reset afterwards, and
    // decode relies on what open has set.
    MVWaveformComputation run(const std::string& path, int64_t layout, MVError* error);

private:
    bool open(const std::string& path, int64_t layout, MVError* error);
    bool makeResampler(MVError* error);
    void makeMixer(const MVWaveformMixPlan& plan, const std::vector<double>& legacyMatrix);
    bool appendFrame(const AVFrame* frame, MVError* error);
    MVWaveformComputation decode(MVError* error);
    // The part-way result after a failure when something was converted, else the failure.
    MVWaveformComputation stopAfterFailure(MVError failure, MVError* error);
    // Null for a mono result; the helpers receive this pointer in place of a second set of bins.
    MVWaveformPeakBins* rightBins() { return m_right ? &*m_right : nullptr; }

    uint64_t m_n;
    int64_t m_selectedChannelIndex;
    MVWaveformProgressContext* m_context;
    MVWaveformMixingPath m_mixingPath;

    MVAVFormatContextHandle m_input;
    MVAVCodecContextHandle m_decoder;
    MVSwrContextHandle m_resampler;
    std::unique_ptr<MVWaveformFrameMixer> m_mixer;
    MVChannelLayout m_sourceLayout;
    // True when the opened decoder named no channels and a default layout was assumed from a
    // count. The mix plan is given this flag.
    bool m_layoutWasDefaulted = false;
    int m_streamIndex = -1;
    int64_t m_channelCount = 0;
    // 1 gives two output channels, any other value one. It is 0 whenever a single source channel
    // is selected.
    int64_t m_resolvedLayout = 0;
    int m_outputRate = 0;
    // Seconds per timestamp unit, meaningful only while m_hasTimeBase is true.
    double m_timeBaseSeconds = 0.0;
    bool m_hasTimeBase = false;
    // Counted at m_outputRate. It stays 0 when neither the stream nor the container gives a
    // duration, and the bins are then made in chunk mode.
    int64_t m_expectedTotalSamples = 0;
    // Advanced by the helpers that add samples; this class itself just starts it at 0 and reads
    // it. Above 0, a failure can still yield a partial result.
    int64_t m_processedSamples = 0;
    // Empty until decode makes them, so appendFrame must not run earlier. m_right is filled for a
    // stereo result alone.
    std::optional<MVWaveformPeakBins> m_left;
    std::optional<MVWaveformPeakBins> m_right;
    // Work buffer of the resampling path, kept between frames; the mixer path does not use it.
    std::vector<float> m_scratch;
};

// The handles own whatever has been opened so far, so an early return needs no clean-up. Each
// failure fills the error slot before it returns false.
bool WaveformExtraction::open(const std::string& path, int64_t layout, MVError* error)
{
    int result = MVFFmpegOpenLocalFileInput(path, m_input);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法打开音频文件以生成波形。"));
        return false;
    }
    result = avformat_find_stream_info(m_input.get(), nullptr);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法读取音频流信息。"));
        return false;
    }
    // PCM containers hand out 4 KiB packets; larger ones spare every later stage its per-packet
    // work. Set only now: the stream probing above would read (and re-probe) the larger packets.
    // Only a demuxer with options has an AVClass at the start of its private data.
    if (m_input->iformat->priv_class != nullptr && m_input->priv_data != nullptr
        && av_opt_find(m_input->priv_data, "max_size", nullptr, 0, 0) != nullptr) {
        av_opt_set_int(m_input->priv_data, "max_size", kPCMPacketBytes, 0);
    }
    // The result is a stream index or a negative error code, so it is tested before it is stored.
    // No particular stream is asked for; FFmpeg picks the audio stream.
    result = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "没有找到可用于波形分析的音频流。"));
        return false;
    }
    m_streamIndex = result;
    const AVStream* stream = m_input->streams[m_streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        mv_setError(
            error, MVError(MVWaveformAnalyzerErrorDomain, 2, "当前 FFmpeg 构建未包含该音频格式的波形分析解码器。"));
        return false;
    }
    m_decoder.reset(avcodec_alloc_context3(codec));
    if (!m_decoder) {
        mv_setError(error, mv_allocationError("波形分析解码器上下文分配失败。"));
        return false;
    }
    // The parameters must be in the context before it is opened. Raw PCM, for instance, has no
    // header from which a decoder could learn its rate and channel count.
    result = avcodec_parameters_to_context(m_decoder.get(), stream->codecpar);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法加载波形分析解码参数。"));
        return false;
    }
    // One decoding thread: frame threads pass over a frame that fails to decode, and this
    // analysis must see such a failure so as not to keep a result with a hole in it.
    m_decoder->thread_count = 1;
    result = avcodec_open2(m_decoder.get(), codec, nullptr);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法打开波形分析解码器。"));
        return false;
    }
    // Read after avcodec_open2, because a decoder may set its layout while opening. When it names
    // no channels, the stream's count is used, and two channels if that is missing too.
    if (m_decoder->ch_layout.nb_channels > 0) {
        result = m_sourceLayout.copyFrom(m_decoder->ch_layout);
        if (result < 0) {
            mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法读取源声道布局。"));
            return false;
        }
    } else {
        const int count = stream->codecpar->ch_layout.nb_channels > 0 ? stream->codecpar->ch_layout.nb_channels : 2;
        m_sourceLayout.setDefault(count);
        m_layoutWasDefaulted = true;
    }
    m_channelCount = m_sourceLayout.channelCount();
    // With six channels the valid indexes are 0 to 5. The selection arrays built later are indexed
    // with this value without another test, so the check must stay ahead of makeResampler.
    if (m_selectedChannelIndex != MVNotFound
        && (m_selectedChannelIndex < 0 || m_selectedChannelIndex >= m_channelCount)) {
        mv_setError(error, MVError(MVWaveformAnalyzerErrorDomain, 22, "RuvuVAR 波形轨道索引超出范围。"));
        return false;
    }
    // A selected channel gives one output, whatever layout the caller asked for.
    m_resolvedLayout
        = m_selectedChannelIndex == MVNotFound ? MVWaveformAnalyzerResolvedChannelLayout(layout, m_channelCount) : 0;
    // av_q2d divides by the denominator, so a zero one is kept out and leaves the time base marked
    // as absent.
    if (stream->time_base.den != 0) {
        m_timeBaseSeconds = av_q2d(stream->time_base);
        m_hasTimeBase = true;
    }
    m_outputRate = std::max(m_decoder->sample_rate, kMinimumOutputRate);
    return makeResampler(error);
}

// Works in an order that must be kept: allocate the context, set a custom matrix if the plan has
// one, then initialise. The resampler is built even when a mixer follows, because appendFrame
// falls back to it for frames that do not match the mixer.
bool WaveformExtraction::makeResampler(MVError* error)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const MVWaveformMixPlan plan
        = MVWaveformAnalyzerMixPlan(MVWaveformAnalyzerRoleKeysForChannelLayout(m_sourceLayout.get()), m_channelCount,
            m_layoutWasDefaulted, m_resolvedLayout, m_selectedChannelIndex);
    SwrContext* created = nullptr;
    int result = swr_alloc_set_opts2(&created, m_resolvedLayout == 1 ? &stereo : &mono, AV_SAMPLE_FMT_FLT, m_outputRate,
        m_sourceLayout.get(), m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
    // Ownership passes to the handle before the result is tested, so each return from here on
    // frees the context.
    m_resampler.reset(created);
    if (result < 0 || !m_resampler) {
        mv_setError(error,
            MVWaveformAnalyzerNSErrorFromCode(result < 0 ? result : AVERROR(ENOMEM), "无法初始化波形分析重采样器。"));
        return false;
    }
    const size_t channels = static_cast<size_t>(m_channelCount);
    if (plan.kind == MVWaveformMixKind::SelectedChannel) {
        std::vector<double> selection;
        try {
            selection.assign(channels, 0.0);
        } catch (const std::exception&) {
            mv_setError(error, mv_allocationError("RuvuVAR 波形矩阵分配失败。"));
            return false;
        }
        // One row of weights for the single output: index 2 of six channels gives 0, 0, 1, 0, 0,
        // 0.
        selection[static_cast<size_t>(m_selectedChannelIndex)] = 1.0;
        result = swr_set_matrix(m_resampler.get(), selection.data(), static_cast<int>(m_channelCount));
        if (result < 0) {
            mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法建立 RuvuVAR 波形矩阵。"));
            return false;
        }
    }
    std::vector<double> matrix;
    if (plan.kind == MVWaveformMixKind::LegacyStereo) {
        try {
            // An exception leaves the matrix empty, and the size test below then reports it. The
            // right size is one row of weights per output, so six channels need 2 x 6 = 12 values;
            // swr_set_matrix would read past the end of a shorter table.
            matrix = MVWaveformAnalyzerCreateLegacyStereoMixMatrix(plan.foldKeys, m_channelCount);
        } catch (const std::exception&) {
        }
        if (matrix.size() != 2 * channels) {
            mv_setError(error, mv_allocationError("多声道波形立体声下混矩阵分配失败。"));
            return false;
        }
        result = swr_set_matrix(m_resampler.get(), matrix.data(), static_cast<int>(m_channelCount));
        if (result < 0) {
            mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法建立多声道波形立体声下混矩阵。"));
            return false;
        }
    }
    // swr_set_matrix is accepted only before this call. Where no matrix was set, swr_init derives
    // the mix from the source and output layouts.
    result = swr_init(m_resampler.get());
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法启动波形分析重采样器。"));
        return false;
    }
    // The mixer is used only where the rate stays the same. A 4000 Hz source raised to 8000 needs
    // real resampling and keeps to the resampler.
    if (m_mixingPath == MVWaveformMixingPath::Fastest && m_outputRate == m_decoder->sample_rate) {
        makeMixer(plan, matrix);
    }
    return true;
}

// An optional faster path: whenever it leaves m_mixer empty, the resampler takes over, so no error
// is reported. The weights must follow the same plan as the resampler's, or the two paths would
// draw different waveforms for one file.
void WaveformExtraction::makeMixer(const MVWaveformMixPlan& plan, const std::vector<double>& legacyMatrix)
{
    const size_t channels = static_cast<size_t>(m_channelCount);
    const int outputs = m_resolvedLayout == 1 ? 2 : 1;
    std::optional<std::vector<float>> coefficients;
    try {
        if (plan.kind == MVWaveformMixKind::SelectedChannel) {
            coefficients.emplace(channels, 0.0f);
            (*coefficients)[static_cast<size_t>(m_selectedChannelIndex)] = 1.0f;
        } else if (plan.kind == MVWaveformMixKind::LegacyStereo) {
            // Narrows the resampler's weights to float in the same order: all source channels for
            // the left output, then all for the right.
            coefficients.emplace(legacyMatrix.begin(), legacyMatrix.end());
        } else {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            coefficients = MVWaveformAnalyzerDefaultMixCoefficients(*m_sourceLayout, outputs == 2 ? stereo : mono);
        }
    } catch (const std::exception&) {
        return; // the resampler does the work
    }
    if (coefficients) {
        m_mixer = MVWaveformFrameMixer::make(
            *m_sourceLayout, m_decoder->sample_fmt, m_decoder->sample_rate, std::move(*coefficients), outputs);
    }
}

bool WaveformExtraction::appendFrame(const AVFrame* frame, MVError* error)
{
    // The mixer was made for the decoder's format, rate and channel count. A frame that differs,
    // as can happen when a stream changes midway, goes through the resampler helper instead.
    if (!m_mixer || frame->format != m_decoder->sample_fmt || frame->sample_rate != m_decoder->sample_rate
        || frame->ch_layout.nb_channels != m_channelCount) {
        return MVWaveformAnalyzerAppendFramePeaks(frame, m_resampler.get(), m_outputRate, m_timeBaseSeconds,
            m_hasTimeBase, m_n, m_expectedTotalSamples, m_processedSamples, m_scratch, *m_left, rightBins(), error);
    }
    const float* left = nullptr;
    const float* right = nullptr;
    int64_t frames = 0;
    const int result = m_mixer->mix(frame, left, right, frames);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "波形重采样失败。"));
        return false;
    }
    // The position is worked out before the samples are added, while m_processedSamples still
    // counts just the earlier frames.
    const int64_t start
        = MVWaveformAnalyzerFrameStart(frame, m_processedSamples, m_outputRate, m_timeBaseSeconds, m_hasTimeBase);
    MVWaveformAnalyzerAddPlanarSamples(left, m_right ? right : nullptr, frames, start, m_n, m_expectedTotalSamples,
        m_processedSamples, *m_left, rightBins());
    return true;
}

MVWaveformComputation WaveformExtraction::stopAfterFailure(MVError failure, MVError* error)
{
    // The complete flag is not set here; for decoded audio that happens only at the true end in
    // decode. If nothing was converted, samples stays null and the caller gets the failure.
    MVWaveformComputation computation;
    computation.resolvedLayout = m_resolvedLayout;
    if (m_processedSamples > 0) {
        computation.samples = MVWaveformAnalyzerBestEffortDataFromCurrentBins(*m_left, rightBins(), m_n);
    }
    // The part read stands in for the failure, which is then not reported.
    mv_setError(error, computation.samples ? MVError() : std::move(failure));
    return computation;
}

// Each turn of the loop takes a frame if one is ready and otherwise feeds the decoder one packet,
// or the flush once the file is read. The flush must come last, or the frames the decoder still
// holds back would be missing from the peaks.
MVWaveformComputation WaveformExtraction::decode(MVError* error)
{
    MVAVPacketHandle packet(av_packet_alloc());
    MVAVFrameHandle frame(av_frame_alloc());
    if (!packet || !frame) {
        mv_setError(error, mv_allocationError("波形分析缓冲区分配失败。"));
        return {};
    }
    const AVStream* stream = m_input->streams[m_streamIndex];
    double duration = 0.0;
    // The stream's duration is preferred and counts in time base units; the container's counts in
    // microseconds, hence the division. FFmpeg marks an unknown duration with a negative number,
    // which both tests reject.
    if (stream->duration > 0 && m_hasTimeBase) {
        duration = static_cast<double>(stream->duration) * m_timeBaseSeconds;
    } else if (m_input->duration > 0) {
        duration = static_cast<double>(m_input->duration) / 1000000.0;
    }
    if (duration > 0) {
        // Two seconds at 44100 Hz are 88200 samples. With m_n at 1000 the total is 88200; at
        // 100000 it is raised to 100000, so the total is never below m_n. The inner limit keeps
        // the cast to a signed number in range.
        m_expectedTotalSamples = std::max<int64_t>(
            static_cast<int64_t>(std::min<uint64_t>(m_n, INT64_MAX)), std::llround(duration * m_outputRate));
    }
    const bool chunkMode = m_expectedTotalSamples <= 0;
    m_left = MVWaveformPeakBins::make(m_n, chunkMode);
    if (!m_left) {
        mv_setError(error, mv_allocationError("波形分析统计缓冲区分配失败。"));
        return {};
    }
    if (m_resolvedLayout == 1) {
        m_right = MVWaveformPeakBins::make(m_n, chunkMode);
        if (!m_right) {
            mv_setError(error, mv_allocationError("立体声波形统计缓冲区分配失败。"));
            return {};
        }
    }

    bool inputExhausted = false;
    for (;;) {
        // Asked before each frame and each new packet. A cancelled run returns no samples and sets
        // no error.
        if (MVWaveformAnalyzerShouldCancel(m_context)) {
            return {};
        }
        const int received = avcodec_receive_frame(m_decoder.get(), frame.get());
        if (received >= 0) {
            MVError conversionError;
            const bool appended = appendFrame(frame.get(), &conversionError);
            // Released before the outcome is looked at, so the failure path does not hold on to
            // the frame's buffers.
            av_frame_unref(frame.get());
            if (!appended) {
                return stopAfterFailure(std::move(conversionError), error);
            }
            MVWaveformAnalyzerPublishIfNeeded(
                m_context, m_input.get(), *m_left, rightBins(), m_n, m_processedSamples, m_expectedTotalSamples, false);
            continue;
        }
        // Reached after the flush, once the decoder has given out its last delayed frame, so the
        // bins now cover the whole stream.
        if (received == AVERROR_EOF) {
            MVWaveformComputation computation;
            computation.resolvedLayout = m_resolvedLayout;
            computation.samples = MVWaveformAnalyzerBestEffortDataFromCurrentBins(*m_left, rightBins(), m_n);
            computation.complete = true;
            if (m_expectedTotalSamples > 0) {
                // The expected total is passed as the processed count too, so the last report
                // reads as finished even when the real number of samples differs from the
                // estimate.
                MVWaveformAnalyzerPublishIfNeeded(m_context, m_input.get(), *m_left, rightBins(), m_n,
                    m_expectedTotalSamples, m_expectedTotalSamples, true);
            } else {
                // Without a known duration the processed count serves as its own total, raised to
                // 1 so that a file without samples does not pass a total of zero.
                MVWaveformAnalyzerPublishIfNeeded(m_context, m_input.get(), *m_left, rightBins(), m_n,
                    m_processedSamples, std::max<int64_t>(m_processedSamples, 1), true);
            }
            return computation;
        }
        // EAGAIN just means that the decoder wants more input; any other negative code is a real
        // failure.
        if (received != AVERROR(EAGAIN)) {
            return stopAfterFailure(MVWaveformAnalyzerNSErrorFromCode(received, "波形分析解码失败。"), error);
        }
        if (inputExhausted) {
            // A null packet announces the end of the input, after which the decoder hands out the
            // frames it held back. Flushing again answers AVERROR_EOF, which is not treated as a
            // failure.
            const int flushed = avcodec_send_packet(m_decoder.get(), nullptr);
            if (flushed >= 0 || flushed == AVERROR_EOF) {
                continue;
            }
            mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(flushed, "波形分析刷新解码器失败。"));
            return {};
        }
        int read = 0;
        // Packets of other streams, such as cover art, are released and skipped. The loop stops
        // after one audio packet so that the decoder can be asked for frames again.
        while ((read = av_read_frame(m_input.get(), packet.get())) >= 0) {
            if (packet->stream_index != m_streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(m_decoder.get(), packet.get());
            // The decoder keeps its own reference to the data, so the packet is released whatever
            // the send returned.
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                return stopAfterFailure(MVWaveformAnalyzerNSErrorFromCode(sent, "波形分析送入解码器失败。"), error);
            }
            break;
        }
        // After a break the last read result is still 0 or more, so neither branch is taken and
        // the outer loop goes on.
        if (read == AVERROR_EOF) {
            inputExhausted = true;
        } else if (read < 0) {
            return stopAfterFailure(MVWaveformAnalyzerNSErrorFromCode(read, "波形分析读取音频数据失败。"), error);
        }
    }
}

MVWaveformComputation WaveformExtraction::run(const std::string& path, int64_t layout, MVError* error)
{
    if (!open(path, layout, error)) {
        return {};
    }
    return decode(error);
}

} // namespace

// Automatic gives mono for one channel and stereo for two or more, six included. An explicit
// layout is returned unchanged, whatever the channel count.
int64_t MVWaveformAnalyzerResolvedChannelLayout(int64_t layout, int64_t channelCount)
{
    if (layout == MVWaveformChannelLayoutAutomatic) {
        return channelCount >= 2 ? MVWaveformChannelLayoutStereo : MVWaveformChannelLayoutMono;
    }
    return layout;
}

// For 1000 samples stereo needs 2000 floats and mono 1000. Automatic gives 0, because its size is
// unknown until it is resolved; a caller must resolve it first.
uint64_t MVWaveformAnalyzerExpectedFloatCount(uint64_t sampleCount, int64_t layout)
{
    if (layout == MVWaveformChannelLayoutStereo) {
        return 2 * sampleCount;
    }
    return layout == MVWaveformChannelLayoutAutomatic ? 0 : sampleCount;
}

MVError MVWaveformAnalyzerNSErrorFromCode(int code, const std::string& message)
{
    return MVFFmpegCreateError(MVWaveformAnalyzerErrorDomain, code, message);
}

MVWaveformComputation MVWaveformAnalyzerComputeData(const std::string& path, uint64_t sampleCount, int64_t layout,
    int64_t selectedChannelIndex, MVWaveformProgressContext* context, MVError* error, MVWaveformMixingPath mixingPath)
{
    if (MVMIDISequence::fileURLLooksLikeMIDI(path)) {
        MVWaveformComputation computation;
        // A MIDI file has no source channels, so two are assumed and the automatic layout becomes
        // stereo. A selected channel gives mono here as well.
        computation.resolvedLayout
            = selectedChannelIndex == MVNotFound ? MVWaveformAnalyzerResolvedChannelLayout(layout, 2) : 0;
        computation.samples = MVWaveformAnalyzerMIDIDensityData(
            path, sampleCount, computation.resolvedLayout == 1 ? 1 : 0, context, error);
        // There is no separate partial state for MIDI: whatever samples come back count as
        // complete.
        computation.complete = computation.samples != nullptr;
        return computation;
    }
    WaveformExtraction extraction(sampleCount, selectedChannelIndex, context, mixingPath);
    return extraction.run(path, layout, error);
}

// The key is the SHA-256 of a signature made from these same four arguments. No signature means no
// key, so a caller must be ready for none.
std::optional<std::string> MVWaveformAnalyzer::cacheKeyForURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t channelLayout, int64_t selectedChannelIndex)
{
    const std::optional<std::string> signature
        = MVWaveformAnalyzerCacheSignatureForFileURL(url, sampleCount, channelLayout, selectedChannelIndex);
    if (!signature || signature->empty()) {
        return std::nullopt;
    }
    return MVWaveformAnalyzerSHA256String(*signature);
}

// Runs synchronously, handlers included. Zero samples or a URL that is not a file gives an empty
// list, not null, and leaves the error slot alone; null means that the computation gave nothing,
// through a failure or a cancellation.
MVWaveformSamples MVWaveformAnalyzer::waveformSamplesForURL(const std::optional<MVURL>& url, uint64_t sampleCount,
    int64_t channelLayout, int64_t selectedChannelIndex, MVWaveformProgressHandler progressHandler,
    MVWaveformCancellationHandler cancellationHandler, MVError* error)
{
    MVFFmpegConfigureLogging();
    if (sampleCount == 0 || !url || !url->isFileURL()) {
        return std::make_shared<const std::vector<float>>();
    }
    // Set before the cache lookup, so requests for one channel that differ just in layout look for
    // the same entry.
    const int64_t layout = selectedChannelIndex == MVNotFound ? channelLayout : MVWaveformChannelLayoutMono;
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(false);
    if (MVWaveformSamples cached = MVWaveformAnalyzerCachedDataForURL(url, sampleCount, layout, selectedChannelIndex)) {
        // A hit reports once, as finished. This has to stay ahead of the move below, which empties
        // the handler.
        if (progressHandler) {
            progressHandler(cached, 1.0, true);
        }
        return cached;
    }
    MVWaveformProgressContext context;
    context.progressHandler = std::move(progressHandler);
    context.cancellationHandler = std::move(cancellationHandler);
    // Without handlers a null context is passed. Otherwise the context lives on this stack frame
    // and is valid for this call alone.
    const bool hasHandlers = context.progressHandler || context.cancellationHandler;
    MVWaveformComputation computation = MVWaveformAnalyzerComputeData(
        url->path(), sampleCount, layout, selectedChannelIndex, hasHandlers ? &context : nullptr, error);
    // Only a whole-file result is kept; the automatic layout is stored under the count it
    // resolved to (n or 2n), which the reader accepts.
    const uint64_t expected = MVWaveformAnalyzerExpectedFloatCount(
        sampleCount, layout == MVWaveformChannelLayoutAutomatic ? computation.resolvedLayout : layout);
    if (computation.samples && computation.complete && computation.samples->size() == expected) {
        // Stored under the layout as requested, not as resolved, so the next identical request
        // looks it up with the same arguments.
        MVWaveformAnalyzerPersistCachedData(*computation.samples, url, sampleCount, layout, selectedChannelIndex);
        MVWaveformAnalyzerScheduleCachePruneIfNeeded(true);
    }
    return computation.samples;
}
