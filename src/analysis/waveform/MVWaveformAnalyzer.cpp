/*
 * Turns a file's audio into a requested number of waveform values, with a cache in front. On a
 * cache miss a MIDI file goes to a density routine; other files go to an extraction object that
 * opens the input, sets up a resampler and, where possible, a direct mixer, then adds decoded
 * frames to peak bins. Long files that can be seeked may be read in parts on several threads, with
 * a single pass as the fallback. The object's members are filled in that order, so it serves one
 * run. Whole results are cached; those cut short by a failure are returned but not stored.
 */
#include "analysis/waveform/MVWaveformAnalyzer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "analysis/waveform/MVWaveformCache.h"
#include "analysis/waveform/MVWaveformChannelMapping.h"
#include "analysis/waveform/MVWaveformFrameMixer.h"
#include "analysis/waveform/MVWaveformMIDIDensity.h"
#include "analysis/waveform/MVWaveformPeakBins.h"
#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegHandles.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVMIDISequence.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

const std::string MVWaveformAnalyzerErrorDomain = "com.morvane.waveform";

namespace {

// Floor for the rate the samples are analysed at: a source at 4000 Hz is converted to 8000 Hz,
// while one at 44100 Hz keeps its rate.
constexpr int kMinimumOutputRate = 8000;
constexpr int64_t kPCMPacketBytes = 1 << 16;
// Reading in parts: at most this many at once, each at least this long, and only for counts of
// values whose per-part copies stay small.
constexpr size_t kMaximumParts = 4;
constexpr int64_t kMinimumPartSeconds = 10;
constexpr uint64_t kMinimumPartedCount = 64;
constexpr uint64_t kMaximumPartedCount = 1 << 20;
// How long the requesting thread waits at most before it looks at cancellation and progress again
// while the parts read.
constexpr auto kPartPollInterval = std::chrono::milliseconds(10);

// One stretch of the file read on a thread of its own: the samples at resampled positions
// [begin, end), into bins of its own (only those of its slices are touched).
struct WaveformPart {
    // Positions count samples at the output rate. The first part keeps begin at 0 and the last
    // keeps the open end, so samples past the estimated total are not cut off by a part's bounds.
    int64_t begin = 0;
    int64_t end = INT64_MAX;
    // Half-open range of bins this part answers for; gatherParts copies this range and leaves the
    // rest.
    uint64_t firstBin = 0;
    uint64_t endBin = 0;
    std::optional<MVWaveformPeakBins> left;
    std::optional<MVWaveformPeakBins> right;
    std::mutex lock; // the bins, between the part's thread and the requesting thread's snapshots
    // Samples added so far. The requesting thread sums these for progress without taking the lock;
    // relaxed order is enough because no other data is read on the strength of the count.
    std::atomic<int64_t> added{0};
    // Written under the finish lock in decodeInParts and read there after the threads are joined.
    bool succeeded = false;
};

// Codecs whose packets decode on their own, so that a part can start at any packet and get the
// samples one pass gets there.
bool mv_codecDecodesPacketsAlone(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S8:
        return true;
    // Codecs such as MP3 and AAC carry state from one packet to the next, so a start in the middle
    // would give other samples than a single pass.
    default:
        return false;
    }
}

// PCM containers hand out 4 KiB packets; larger ones spare every later stage its per-packet
// work. Set only after the stream probing, which would read (and re-probe) the larger packets.
// Only a demuxer with options has an AVClass at the start of its private data.
void mv_enlargePCMPackets(AVFormatContext* input)
{
    if (input->iformat->priv_class != nullptr && input->priv_data != nullptr
        && av_opt_find(input->priv_data, "max_size", nullptr, 0, 0) != nullptr) {
        av_opt_set_int(input->priv_data, "max_size", kPCMPacketBytes, 0);
    }
}

void mv_setError(MVError* error, MVError value)
{
    // A caller may pass no error slot; the value is then dropped.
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
    // The context is borrowed and may be null, which is what a request without handlers passes.
    WaveformExtraction(
        uint64_t n, int64_t selectedChannelIndex, MVWaveformProgressContext* context, MVWaveformMixingPath mixingPath)
        : m_n(n)
        , m_selectedChannelIndex(selectedChannelIndex)
        , m_context(context)
        , m_mixingPath(mixingPath)
    {
    }

    MVWaveformComputation run(const std::string& path, int64_t layout, MVError* error);

private:
    // How many parts the file can be read in at once; below 2 it is read in one pass.
    size_t partCount() const;
    // The whole file read in parts: nothing when a part could not read its stretch as one pass
    // would (the caller then reads the file in one pass), an empty result after cancellation.
    std::optional<MVWaveformComputation> decodeInParts(size_t count);
    // Runs on the part's own thread. It is const because its siblings read the same members at the
    // same time; its results go into the part.
    bool decodePart(WaveformPart& part, const std::atomic<bool>& stop) const;
    // The parts' bins copied into the request's own.
    void gatherParts(std::vector<std::unique_ptr<WaveformPart>>& parts);
    MVWaveformComputation finish();
    bool open(const std::string& path, int64_t layout, MVError* error);
    bool makeResampler(MVError* error);
    void makeMixer(const MVWaveformMixPlan& plan, const std::vector<double>& legacyMatrix);
    bool appendFrame(const AVFrame* frame, MVError* error);
    MVWaveformComputation decode(MVError* error);
    // The part-way result after a failure when something was converted, else the failure.
    MVWaveformComputation stopAfterFailure(MVError failure, MVError* error);
    // Null unless the output is stereo, since decode makes the right bins for that layout alone.
    MVWaveformPeakBins* rightBins() { return m_right ? &*m_right : nullptr; }

    std::string m_path;
    // Bins per side: a mono result holds this many floats, a stereo one twice as many.
    uint64_t m_n;
    // MVNotFound means that no channel is singled out and the layout decides the mix.
    int64_t m_selectedChannelIndex;
    MVWaveformProgressContext* m_context;
    MVWaveformMixingPath m_mixingPath;

    MVAVFormatContextHandle m_input;
    MVAVCodecContextHandle m_decoder;
    MVSwrContextHandle m_resampler;
    std::unique_ptr<MVWaveformFrameMixer> m_mixer;
    // Kept beside the mixer so that each part can build one of its own with the same weights; when
    // empty, the file is read in one pass.
    std::vector<float> m_mixerCoefficients;
    int m_mixerOutputs = 0;
    MVChannelLayout m_sourceLayout;
    bool m_layoutWasDefaulted = false;
    int m_streamIndex = -1;
    int64_t m_channelCount = 0;
    // 1 gives two output sides; other values give one.
    int64_t m_resolvedLayout = 0;
    int m_outputRate = 0;
    double m_timeBaseSeconds = 0.0;
    bool m_hasTimeBase = false;
    // Estimated length at the output rate, raised to the bin count for very short files. It stays
    // 0 when the file states no duration.
    int64_t m_expectedTotalSamples = 0;
    // Position reached by the single pass. Once above zero, a failure yields the waveform so far
    // instead of an error.
    int64_t m_processedSamples = 0;
    std::optional<MVWaveformPeakBins> m_left;
    std::optional<MVWaveformPeakBins> m_right;
    // Handed to the resampler route with each frame, so its storage can be reused between frames.
    std::vector<float> m_scratch;
};

// Fills what makeResampler and decode rely on: input, stream index, decoder, source layout, time
// base and output rate. It stops at the first failure with the error set, and what was opened so
// far stays with the handle members.
bool WaveformExtraction::open(const std::string& path, int64_t layout, MVError* error)
{
    int result = MVFFmpegOpenLocalFileInput(path, m_input);
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法打开音频文件以生成波形。"));
        return false;
    }
    result = MVFFmpegFindAudioStreamInfo(m_input.get());
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法读取音频流信息。"));
        return false;
    }
    mv_enlargePCMPackets(m_input.get());
    // Covers read with the container are not held while the sound is read.
    MVFFmpegReturnFreedPictureMemory(MVFFmpegReleaseAttachedPictures(m_input.get()));
    // The two -1 arguments state no wanted and no related stream, so FFmpeg picks the audio stream
    // it rates best. The parts reuse this index instead of choosing again.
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
    if (m_decoder->ch_layout.nb_channels > 0) {
        result = m_sourceLayout.copyFrom(m_decoder->ch_layout);
        if (result < 0) {
            mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法读取源声道布局。"));
            return false;
        }
    } else {
        // When the decoder gives no channel count the container's is used, and two channels when
        // that is missing as well. The flag tells the role resolution that the channel order is
        // assumed, not read.
        const int count = stream->codecpar->ch_layout.nb_channels > 0 ? stream->codecpar->ch_layout.nb_channels : 2;
        m_sourceLayout.setDefault(count);
        m_layoutWasDefaulted = true;
    }
    m_channelCount = m_sourceLayout.channelCount();
    // The index counts source channels from 0, so a six-channel file takes 0 to 5. It must be
    // checked before makeResampler and makeMixer, which use it to index their weight rows.
    if (m_selectedChannelIndex != MVNotFound
        && (m_selectedChannelIndex < 0 || m_selectedChannelIndex >= m_channelCount)) {
        mv_setError(error, MVError(MVWaveformAnalyzerErrorDomain, 22, "RuvuVAR 波形轨道索引超出范围。"));
        return false;
    }
    // A selected channel gives a single output side, whatever layout was asked for.
    m_resolvedLayout
        = m_selectedChannelIndex == MVNotFound ? MVWaveformAnalyzerResolvedChannelLayout(layout, m_channelCount) : 0;
    // Dividing by a zero denominator would give infinity or NaN, so the time base is then marked
    // as absent, which also keeps partCount at one pass.
    if (stream->time_base.den != 0) {
        m_timeBaseSeconds = av_q2d(stream->time_base);
        m_hasTimeBase = true;
    }
    m_outputRate = std::max(m_decoder->sample_rate, kMinimumOutputRate);
    return makeResampler(error);
}

// Sets up swr in the order it needs: options first, then a matrix where the plan calls for one,
// then swr_init, which otherwise builds a default matrix from the two layouts. The resampler is
// made even when a direct mixer follows, because appendFrame falls back to it.
bool WaveformExtraction::makeResampler(MVError* error)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // The decoder's resolution, WAV chunk roles included: the waveform folds as playback does.
    const MVFFmpegDecoderSourceRoles roles = MVFFmpegDecoderResolveSourceRoleKeys(
        *m_sourceLayout, m_layoutWasDefaulted, m_input.get(), std::filesystem::path(m_path), {});
    const MVWaveformMixPlan plan = MVWaveformAnalyzerMixPlan(
        roles, m_channelCount, m_layoutWasDefaulted, m_resolvedLayout, m_selectedChannelIndex);
    SwrContext* created = nullptr;
    int result = swr_alloc_set_opts2(&created, m_resolvedLayout == 1 ? &stereo : &mono, AV_SAMPLE_FMT_FLT, m_outputRate,
        m_sourceLayout.get(), m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
    m_resampler.reset(created);
    if (result < 0 || !m_resampler) {
        // A missing context without an error code is reported as out of memory.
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
        // One output row with a weight for each source channel: channel 2 of 4 gives 0, 0, 1, 0.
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
            matrix = MVWaveformAnalyzerCreateLegacyStereoMixMatrix(plan.foldKeys, m_channelCount);
        } catch (const std::exception&) {
        }
        // The matrix holds two rows, so six channels need 12 weights. An exception above leaves it
        // empty and is caught by this same test. swr_set_matrix is given no length and would read
        // past the end of a short one.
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
    result = swr_init(m_resampler.get());
    if (result < 0) {
        mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(result, "无法启动波形分析重采样器。"));
        return false;
    }
    // The mixer applies weights without changing the rate, so a source raised to the minimum rate
    // stays with swr. Failing to get a mixer is not an error.
    if (m_mixingPath != MVWaveformMixingPath::Resampler && m_outputRate == m_decoder->sample_rate) {
        makeMixer(plan, matrix);
    }
    return true;
}

// Finds the weights that match the resampler's setup and builds a frame mixer from them. There is
// nothing to report on failure: m_mixer stays null and appendFrame sends the frames through swr.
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
            // The matrix already given to swr, narrowed to float, so both routes fold the channels
            // alike.
            coefficients.emplace(legacyMatrix.begin(), legacyMatrix.end());
        } else {
            // No matrix was set on the resampler for this kind of plan, so the default weights for
            // the same pair of layouts are looked up. Without a value no mixer is made.
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            coefficients = MVWaveformAnalyzerDefaultMixCoefficients(*m_sourceLayout, outputs == 2 ? stereo : mono);
        }
    } catch (const std::exception&) {
        return; // the resampler does the work
    }
    if (coefficients) {
        try {
            // Copied first, because the move into the mixer below empties the source.
            m_mixerCoefficients = *coefficients;
            m_mixerOutputs = outputs;
        } catch (const std::exception&) {
            m_mixerCoefficients.clear(); // no parts: one pass needs no copy
        }
        m_mixer = MVWaveformFrameMixer::make(
            *m_sourceLayout, m_decoder->sample_fmt, m_decoder->sample_rate, std::move(*coefficients), outputs);
    }
}

// Takes a decoded frame into the bins through the direct mixer, or through swr when there is no
// mixer or the frame does not fit it. Both routes work on the same bins and the same processed
// count.
bool WaveformExtraction::appendFrame(const AVFrame* frame, MVError* error)
{
    // The mixer was built for one sample format, rate and channel count. A frame that departs from
    // them in the middle of a stream would be read with the wrong memory layout.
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
    // The processed count stands in for the position when the frame carries no timestamp.
    const int64_t start
        = MVWaveformAnalyzerFrameStart(frame, m_processedSamples, m_outputRate, m_timeBaseSeconds, m_hasTimeBase);
    MVWaveformAnalyzerAddPlanarSamples(left, m_right ? right : nullptr, frames, start, m_n, m_expectedTotalSamples,
        m_processedSamples, *m_left, rightBins());
    return true;
}

// Chooses between a part-way waveform and the failure. Unlike finish it does not mark the result
// as complete, so waveformSamplesForURL hands it on without caching it.
MVWaveformComputation WaveformExtraction::stopAfterFailure(MVError failure, MVError* error)
{
    MVWaveformComputation computation;
    computation.resolvedLayout = m_resolvedLayout;
    if (m_processedSamples > 0) {
        computation.samples = MVWaveformAnalyzerBestEffortDataFromCurrentBins(*m_left, rightBins(), m_n);
    }
    // The part read stands in for the failure, which is then not reported.
    mv_setError(error, computation.samples ? MVError() : std::move(failure));
    return computation;
}

// Estimates the length, makes the bins, tries the parts, and otherwise runs the single pass: drain
// the decoder's frames, send a packet when it asks for input, flush at the end of the file.
// Cancellation gives an empty result and sets no error.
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
    // The stream's duration counts in time base units and is preferred; the container's counts in
    // microseconds.
    if (stream->duration > 0 && m_hasTimeBase) {
        duration = static_cast<double>(stream->duration) * m_timeBaseSeconds;
    } else if (m_input->duration > 0) {
        duration = static_cast<double>(m_input->duration) / 1000000.0;
    }
    if (duration > 0) {
        // 180 seconds at 44100 Hz give 7938000 samples. A clip of 0.01 seconds gives 441, which is
        // raised to the bin count, say 1000, so that there is at least one position for each bin.
        // The inner minimum keeps a huge unsigned count from turning negative in the cast.
        m_expectedTotalSamples = std::max<int64_t>(
            static_cast<int64_t>(std::min<uint64_t>(m_n, INT64_MAX)), std::llround(duration * m_outputRate));
    }
    // Without an estimated total there is no fixed share of samples per bin, so the bins are made
    // in their other mode.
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

    // The bins must exist by now, since the parts are gathered into them. An engaged optional ends
    // the extraction, even when it holds the empty result of a cancellation. The parts open inputs
    // and decoders of their own, so m_input and m_decoder are still unread when the single pass
    // takes over.
    if (const size_t parts = partCount(); parts >= 2) {
        if (std::optional<MVWaveformComputation> parted = decodeInParts(parts)) {
            return std::move(*parted);
        }
    }

    bool inputExhausted = false;
    for (;;) {
        if (MVWaveformAnalyzerShouldCancel(m_context)) {
            return {};
        }
        // Frames are drained before more input is sent, since one packet can yield several frames.
        const int received = avcodec_receive_frame(m_decoder.get(), frame.get());
        if (received >= 0) {
            MVError conversionError;
            const bool appended = appendFrame(frame.get(), &conversionError);
            av_frame_unref(frame.get());
            if (!appended) {
                return stopAfterFailure(std::move(conversionError), error);
            }
            MVWaveformAnalyzerPublishIfNeeded(
                m_context, m_input.get(), *m_left, rightBins(), m_n, m_processedSamples, m_expectedTotalSamples, false);
            continue;
        }
        // The normal way out: the decoder answers this once the null packet sent below has drained
        // it.
        if (received == AVERROR_EOF) {
            return finish();
        }
        if (received != AVERROR(EAGAIN)) {
            return stopAfterFailure(MVWaveformAnalyzerNSErrorFromCode(received, "波形分析解码失败。"), error);
        }
        // The null packet puts the decoder into draining. If it is draining already it answers
        // AVERROR_EOF, which is no fault, and the next receive brings the remaining frames or the
        // end.
        if (inputExhausted) {
            const int flushed = avcodec_send_packet(m_decoder.get(), nullptr);
            if (flushed >= 0 || flushed == AVERROR_EOF) {
                continue;
            }
            mv_setError(error, MVWaveformAnalyzerNSErrorFromCode(flushed, "波形分析刷新解码器失败。"));
            return {};
        }
        int read = 0;
        // Reads on until one packet of the chosen stream has been sent; packets of other streams
        // are dropped on the way.
        while ((read = av_read_frame(m_input.get(), packet.get())) >= 0) {
            if (packet->stream_index != m_streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            // The decoder has just answered EAGAIN on output, and FFmpeg does not let both
            // directions do so at once, so the packet is taken or a real error comes back.
            const int sent = avcodec_send_packet(m_decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                return stopAfterFailure(MVWaveformAnalyzerNSErrorFromCode(sent, "波形分析送入解码器失败。"), error);
            }
            break;
        }
        // A read failure must be kept apart from the end of the file: taken for the end, it would
        // let finish mark a cut-off waveform as complete, and that would then be cached.
        if (MVFFmpegReadReachedEnd(m_input.get(), read)) {
            inputExhausted = true;
        } else if (read < 0) {
            return stopAfterFailure(MVWaveformAnalyzerNSErrorFromCode(read, "波形分析读取音频数据失败。"), error);
        }
    }
}

// Builds the final values and marks them complete; the single pass and the parts both end here.
// The last progress call passes the total as the processed count, so it shows the end even when
// the estimate was off. Without an estimate the processed count serves as the total, raised to 1
// so that an empty stream does not give a total of zero.
MVWaveformComputation WaveformExtraction::finish()
{
    MVWaveformComputation computation;
    computation.resolvedLayout = m_resolvedLayout;
    computation.samples = MVWaveformAnalyzerBestEffortDataFromCurrentBins(*m_left, rightBins(), m_n);
    computation.complete = true;
    if (m_expectedTotalSamples > 0) {
        MVWaveformAnalyzerPublishIfNeeded(
            m_context, m_input.get(), *m_left, rightBins(), m_n, m_expectedTotalSamples, m_expectedTotalSamples, true);
    } else {
        MVWaveformAnalyzerPublishIfNeeded(m_context, m_input.get(), *m_left, rightBins(), m_n, m_processedSamples,
            std::max<int64_t>(m_processedSamples, 1), true);
    }
    return computation;
}

// Parts need a known total and a time base to turn bins into seek targets, a seekable input, a
// codec that can start at any packet, and mixer weights to copy, since swr is not used in them. If
// one of these is lacking the file is read in one pass.
size_t WaveformExtraction::partCount() const
{
    if (m_mixingPath != MVWaveformMixingPath::Fastest || !m_mixer || m_mixerCoefficients.empty()
        || m_expectedTotalSamples <= 0 || !m_hasTimeBase || m_n < kMinimumPartedCount || m_n > kMaximumPartedCount
        || m_input->pb == nullptr || (m_input->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0
        || !mv_codecDecodesPacketsAlone(m_input->streams[m_streamIndex]->codecpar->codec_id)) {
        return 1;
    }
    // hardware_concurrency may answer 0 when the number is unknown; that is taken as 1 and so
    // leads to one pass.
    const auto hardware = static_cast<size_t>(std::max(1U, std::thread::hardware_concurrency()));
    // At 44100 Hz a part needs 441000 samples, so 25 seconds, or 1102500 samples, allow two parts.
    // Under ten seconds this is 0, which decode treats like 1.
    const auto bySize = static_cast<size_t>(m_expectedTotalSamples / (kMinimumPartSeconds * m_outputRate));
    return std::min({kMaximumParts, hardware, bySize});
}

// Reads one stretch with an input, decoder and mixer of its own, so that no decoding state is
// shared between threads. It returns true once the part's end or the end of the stream is reached;
// false, whether from a fault or from stop, makes the parts as a whole unusable.
bool WaveformExtraction::decodePart(WaveformPart& part, const std::atomic<bool>& stop) const
{
    MVAVFormatContextHandle input;
    // The file is opened anew here, so the stream index found by open is checked against this
    // input before it is used.
    if (MVFFmpegOpenLocalFileInput(m_path, input) < 0 || MVFFmpegFindAudioStreamInfo(input.get()) < 0
        || m_streamIndex >= static_cast<int>(input->nb_streams)) {
        return false;
    }
    mv_enlargePCMPackets(input.get());
    MVFFmpegReturnFreedPictureMemory(MVFFmpegReleaseAttachedPictures(input.get()));
    const AVStream* stream = input->streams[m_streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return false;
    }
    MVAVCodecContextHandle decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        return false;
    }
    decoder->thread_count = 1; // as in one pass: a failing frame must not be passed over
    // The shared weights and the mixer's setup come from the first decoder, so one that settles on
    // another format, rate or channel count is refused.
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0 || decoder->sample_fmt != m_decoder->sample_fmt
        || decoder->sample_rate != m_decoder->sample_rate || decoder->ch_layout.nb_channels != m_channelCount) {
        return false;
    }
    std::unique_ptr<MVWaveformFrameMixer> mixer = MVWaveformFrameMixer::make(
        *m_sourceLayout, m_decoder->sample_fmt, m_decoder->sample_rate, m_mixerCoefficients, m_mixerOutputs);
    MVAVPacketHandle packet(av_packet_alloc());
    MVAVFrameHandle frame(av_frame_alloc());
    if (!mixer || !packet || !frame) {
        return false;
    }
    // The position is converted to stream time: sample 441000 at 44100 Hz becomes 10000 in a time
    // base of 1/1000. Seeking backward aims at or before the target, and addFrame cuts off the
    // surplus. The first part starts at the beginning and needs no seek.
    if (part.begin > 0) {
        const int64_t target = av_rescale_q(part.begin, AVRational{1, m_outputRate}, stream->time_base);
        if (av_seek_frame(input.get(), m_streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
            return false;
        }
    }
    // As one pass counts them, for a frame without a timestamp (which only the first part takes).
    int64_t processed = 0;
    // -1 until a frame has been placed, which is how addFrame knows the first one.
    int64_t previousEnd = -1;
    // addFrame returns true for a frame that is in order, so reaching the part's end needs a flag
    // of its own.
    bool reachedEnd = false;
    // Adds the frame's samples within the part; false when the part cannot be read as one pass.
    auto addFrame = [&](const AVFrame* decoded) {
        if (decoded->format != m_decoder->sample_fmt || decoded->sample_rate != m_decoder->sample_rate
            || decoded->ch_layout.nb_channels != m_channelCount) {
            return false;
        }
        int64_t timestamp = decoded->best_effort_timestamp;
        if (timestamp == AV_NOPTS_VALUE) {
            timestamp = decoded->pts;
        }
        // After a seek the count in processed says nothing about the place in the file, so a later
        // part cannot do without a timestamp. The first part can count from zero.
        if (part.begin > 0 && (timestamp == AV_NOPTS_VALUE || timestamp < 0)) {
            return false;
        }
        const float* left = nullptr;
        const float* right = nullptr;
        int64_t frames = 0;
        if (mixer->mix(decoded, left, right, frames) < 0) {
            return false;
        }
        const int64_t start
            = MVWaveformAnalyzerFrameStart(decoded, processed, m_outputRate, m_timeBaseSeconds, m_hasTimeBase);
        // A seek that lands past the part's start, or frames out of order, would leave samples out.
        if ((previousEnd < 0 && start > part.begin) || (previousEnd >= 0 && start < previousEnd)) {
            // With begin at 441000, a first frame at 443000 would lose 2000 samples. A later frame
            // that starts beyond previousEnd, a gap in the timestamps, is let through.
            return false;
        }
        previousEnd = start + frames;
        // A frame that starts at or past the end belongs to the next part, so reading stops
        // without touching the bins.
        if (start >= part.end) {
            reachedEnd = true;
            return true;
        }
        // Cuts the frame to the part. With begin at 441000, a frame of 4096 samples at 438272
        // gives from 2728 and to 4096, so 1368 samples are added. A frame that ends before begin
        // leaves to no greater than from and adds nothing.
        const int64_t from = std::max<int64_t>(0, part.begin - start);
        const int64_t to = std::min<int64_t>(frames, part.end - start);
        if (to > from) {
            // Held for the bin update alone. Decoding and mixing stay outside it, so a progress
            // snapshot does not have to wait for them.
            const std::lock_guard<std::mutex> guard(part.lock);
            MVWaveformAnalyzerAddPlanarSamples(left + from, part.right ? right + from : nullptr, to - from,
                start + from, m_n, m_expectedTotalSamples, processed, *part.left, part.right ? &*part.right : nullptr);
            part.added.fetch_add(to - from, std::memory_order_relaxed);
        }
        // Moves on even for frames before the part that added nothing, and the maximum keeps the
        // count from going back.
        processed = std::max(processed, start + frames);
        return true;
    };
    bool inputExhausted = false;
    // A stop ends the loop and returns false just as a fault does; the requesting thread tells
    // cancellation apart by a flag of its own.
    while (!stop.load(std::memory_order_relaxed)) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received >= 0) {
            const bool added = addFrame(frame.get());
            av_frame_unref(frame.get());
            if (!added) {
                return false;
            }
            if (reachedEnd) {
                return true;
            }
            continue;
        }
        // The end of the stream counts as success in whichever part meets it, because the
        // estimated total may lie past the real end.
        if (received == AVERROR_EOF) {
            return true;
        }
        if (received != AVERROR(EAGAIN)) {
            return false;
        }
        if (inputExhausted) {
            const int flushed = avcodec_send_packet(decoder.get(), nullptr);
            if (flushed >= 0 || flushed == AVERROR_EOF) {
                continue;
            }
            return false;
        }
        int read = 0;
        // The same feeding as in decode, but faults are not described here: the single pass that
        // follows does the reporting.
        while ((read = av_read_frame(input.get(), packet.get())) >= 0) {
            if (packet->stream_index != m_streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                return false;
            }
            break;
        }
        if (MVFFmpegReadReachedEnd(input.get(), read)) {
            inputExhausted = true;
        } else if (read < 0) {
            return false;
        }
    }
    return false;
}

// Copies each part's range to the same indices in the request's bins. The ranges join without
// overlap, so the order of parts does not matter, and a repeated call simply replaces the older
// snapshot.
void WaveformExtraction::gatherParts(std::vector<std::unique_ptr<WaveformPart>>& parts)
{
    for (auto& part : parts) {
        // The part's thread may be adding samples; a bin's peak, sum and count have to come from
        // the same moment.
        const std::lock_guard<std::mutex> guard(part->lock);
        const auto first = static_cast<std::ptrdiff_t>(part->firstBin);
        const auto end = static_cast<std::ptrdiff_t>(part->endBin);
        auto copy = [&](const MVWaveformPeakBins& from, MVWaveformPeakBins& to) {
            std::copy(from.peaks.begin() + first, from.peaks.begin() + end, to.peaks.begin() + first);
            std::copy(from.sumSquares.begin() + first, from.sumSquares.begin() + end, to.sumSquares.begin() + first);
            std::copy(from.counts.begin() + first, from.counts.begin() + end, to.counts.begin() + first);
        };
        copy(*part->left, *m_left);
        if (m_right) {
            copy(*part->right, *m_right);
        }
    }
}

// Splits the bins, starts a thread for each part and stays on the requesting thread to poll for
// cancellation and publish snapshots. After the joins it finishes from the gathered bins, returns
// an empty result if cancelled, or returns nothing so that decode reads the file in one pass.
std::optional<MVWaveformComputation> WaveformExtraction::decodeInParts(size_t count)
{
    // Parts end where slices begin, so each slice is read by one part in the order one pass
    // reads it, and its statistics come out the same to the bit.
    std::vector<std::unique_ptr<WaveformPart>> parts;
    try {
        for (size_t k = 0; k < count; ++k) {
            auto part = std::make_unique<WaveformPart>();
            // With 1000 bins and three parts the ranges are 0 to 333, 333 to 666 and 666 to 1000,
            // each end being the next start. The cap on the bin count in partCount keeps the
            // product small.
            part->firstBin = m_n * k / count;
            part->endBin = m_n * (k + 1) / count;
            // Each part gets bins of full size, so an index means the same in the part and in the
            // request. The flag is false because a total is known whenever parts are used.
            part->left = MVWaveformPeakBins::make(m_n, false);
            if (m_right) {
                part->right = MVWaveformPeakBins::make(m_n, false);
            }
            if (!part->left || (m_right && !part->right)) {
                return std::nullopt;
            }
            parts.push_back(std::move(part));
        }
    } catch (const std::exception&) {
        // No thread has started and the request's bins are untouched, so the single pass can begin
        // at once.
        return std::nullopt;
    }
    for (size_t k = 1; k < count; ++k) {
        // The first position of the part's first slice: ceil(bin * total / n).
        const __int128 numerator = static_cast<__int128>(parts[k]->firstBin) * m_expectedTotalSamples + (m_n - 1);
        // With 441001 samples over 100 bins, bin 50 would begin at 220500.5, so the part begins at
        // 220501. The product is taken in 128 bits because a long file times a large bin index
        // could pass 64.
        parts[k]->begin = static_cast<int64_t>(numerator / m_n);
        // Both parts share the boundary, so a sample at it falls to the later one alone.
        parts[k - 1]->end = parts[k]->begin;
    }

    // The threads hold references to these locals and to parts, so the returns below come after
    // the joins.
    std::atomic<bool> stop{false};
    std::mutex finishedLock;
    std::condition_variable finishedChanged;
    size_t finished = 0;
    std::vector<std::thread> threads;
    for (auto& part : parts) {
        try {
            // The raw pointer is copied into the thread because the loop variable moves on to the
            // next part.
            threads.emplace_back([&, raw = part.get()] {
                const bool succeeded = decodePart(*raw, stop);
                {
                    // The count changes under the lock that the waiting thread holds while testing
                    // it, so the notification cannot slip in between its test and its sleep.
                    const std::lock_guard<std::mutex> guard(finishedLock);
                    raw->succeeded = succeeded;
                    ++finished;
                }
                // One failed part means the file will be read again, so the others need not go on.
                if (!succeeded) {
                    stop = true;
                }
                finishedChanged.notify_one();
            });
        } catch (const std::system_error&) {
            // If a thread cannot be started, those already running are told to stop, and the
            // mismatch in numbers after the joins leads to the single pass.
            stop = true;
            break;
        }
    }
    // Handlers run here, on the requesting thread, while the parts read.
    bool cancelled = false;
    // Given to the publisher as a callable, not as finished data, so the copying is done when it
    // is called.
    auto currentSamples = [&] {
        gatherParts(parts);
        MVWaveformPeakBins* right = rightBins();
        return right != nullptr ? MVWaveformAnalyzerStereoDataFromDualChannelBins(*m_left, *right, m_n)
                                : MVWaveformAnalyzerFinalizedDataFromBins(*m_left, m_n);
    };
    for (;;) {
        {
            // Compared with the number of threads, not of parts, as fewer may have started. The
            // timeout brings the loop round for the polling below.
            std::unique_lock<std::mutex> lock(finishedLock);
            if (finishedChanged.wait_for(lock, kPartPollInterval, [&] { return finished == threads.size(); })) {
                break;
            }
        }
        // After a cancel the loop goes on waiting instead of returning, because the threads still
        // use the parts and the locals above.
        if (!cancelled && MVWaveformAnalyzerShouldCancel(m_context)) {
            cancelled = true;
            stop = true;
            continue;
        }
        int64_t added = 0;
        for (const auto& part : parts) {
            added += part->added.load(std::memory_order_relaxed);
        }
        // After a stop the parts will not be used, so their progress is no longer shown. No input
        // is passed, since the parts read through their own and m_input does not move.
        if (!stop) {
            MVWaveformAnalyzerPublishIfNeeded(m_context, nullptr, currentSamples, added, m_expectedTotalSamples, false);
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Tested before the success check: parts stopped by a cancel report false too, and would
    // otherwise send decode into a full single pass.
    if (cancelled) {
        return MVWaveformComputation{};
    }
    // A missing thread or a single failed part voids the attempt. The bins have to be cleared
    // then, because progress snapshots were gathered into them and the single pass would count
    // those samples again.
    if (threads.size() != parts.size()
        || !std::all_of(parts.begin(), parts.end(), [](const auto& part) { return part->succeeded; })) {
        // Read in one pass instead, from zeroed bins.
        std::fill(m_left->peaks.begin(), m_left->peaks.end(), 0.0f);
        std::fill(m_left->sumSquares.begin(), m_left->sumSquares.end(), 0.0);
        std::fill(m_left->counts.begin(), m_left->counts.end(), 0u);
        if (m_right) {
            std::fill(m_right->peaks.begin(), m_right->peaks.end(), 0.0f);
            std::fill(m_right->sumSquares.begin(), m_right->sumSquares.end(), 0.0);
            std::fill(m_right->counts.begin(), m_right->counts.end(), 0u);
        }
        return std::nullopt;
    }
    // The last snapshot may be older than the last samples added, so the bins are gathered once
    // more now that the threads are done.
    gatherParts(parts);
    m_processedSamples = m_expectedTotalSamples;
    return finish();
}

// The path is stored first because makeResampler, reached through open, uses it to resolve the
// source roles, and the parts open the file again by it.
MVWaveformComputation WaveformExtraction::run(const std::string& path, int64_t layout, MVError* error)
{
    m_path = path;
    if (!open(path, layout, error)) {
        return {};
    }
    return decode(error);
}

} // namespace

// Automatic becomes stereo from two channels up and mono below. An explicit layout passes
// unchanged, even if the source has a single channel.
int64_t MVWaveformAnalyzerResolvedChannelLayout(int64_t layout, int64_t channelCount)
{
    if (layout == MVWaveformChannelLayoutAutomatic) {
        return channelCount >= 2 ? MVWaveformChannelLayoutStereo : MVWaveformChannelLayoutMono;
    }
    return layout;
}

// Length a finished result must have: for 1000 samples, 2000 floats in stereo and 1000 in mono.
// Automatic gives 0, as the length is not settled until the layout is resolved.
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

// Does the work behind the cache. The extraction object lives for this one call, and its handles
// close the file when it ends.
MVWaveformComputation MVWaveformAnalyzerComputeData(const std::string& path, uint64_t sampleCount, int64_t layout,
    int64_t selectedChannelIndex, MVWaveformProgressContext* context, MVError* error, MVWaveformMixingPath mixingPath)
{
    if (MVMIDISequence::fileURLLooksLikeMIDI(path)) {
        MVWaveformComputation computation;
        // No channel count is read from a MIDI file; 2 is passed instead, so automatic resolves to
        // stereo. A selected channel gives 0, one side.
        computation.resolvedLayout
            = selectedChannelIndex == MVNotFound ? MVWaveformAnalyzerResolvedChannelLayout(layout, 2) : 0;
        computation.samples = MVWaveformAnalyzerMIDIDensityData(
            path, sampleCount, computation.resolvedLayout == 1 ? 1 : 0, context, error);
        computation.complete = computation.samples != nullptr;
        return computation;
    }
    WaveformExtraction extraction(sampleCount, selectedChannelIndex, context, mixingPath);
    return extraction.run(path, layout, error);
}

// Hashes the signature built from the file, count, layout and channel. Without a signature there
// is no key.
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

// Answers from the cache or computes on the calling thread. A zero count, a missing URL or one
// that is no file URL gives an empty vector without an error or a progress call; a null result
// means that nothing could be computed or that the request was cancelled.
MVWaveformSamples MVWaveformAnalyzer::waveformSamplesForURL(const std::optional<MVURL>& url, uint64_t sampleCount,
    int64_t channelLayout, int64_t selectedChannelIndex, MVWaveformProgressHandler progressHandler,
    MVWaveformCancellationHandler cancellationHandler, MVError* error)
{
    MVFFmpegConfigureLogging();
    if (sampleCount == 0 || !url || !url->isFileURL()) {
        return std::make_shared<const std::vector<float>>();
    }
    // A selected channel is a mono request whatever layout came in, so requests for it under
    // different layouts share a cache entry.
    const int64_t layout = selectedChannelIndex == MVNotFound ? channelLayout : MVWaveformChannelLayoutMono;
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(false);
    if (MVWaveformSamples cached = MVWaveformAnalyzerCachedDataForURL(url, sampleCount, layout, selectedChannelIndex)) {
        // A hit is reported once, as finished, so a handler learns of the end on this route too.
        if (progressHandler) {
            progressHandler(cached, 1.0, true);
        }
        return cached;
    }
    MVWaveformProgressContext context;
    context.progressHandler = std::move(progressHandler);
    context.cancellationHandler = std::move(cancellationHandler);
    // Without handlers a null context is passed on. Otherwise the context lives in this call's
    // frame, and so outlasts the computation that borrows it.
    const bool hasHandlers = context.progressHandler || context.cancellationHandler;
    MVWaveformComputation computation = MVWaveformAnalyzerComputeData(
        url->path(), sampleCount, layout, selectedChannelIndex, hasHandlers ? &context : nullptr, error);
    // Only a whole-file result is kept; the automatic layout is stored under the count it
    // resolved to (n or 2n), which the reader accepts.
    const uint64_t expected = MVWaveformAnalyzerExpectedFloatCount(
        sampleCount, layout == MVWaveformChannelLayoutAutomatic ? computation.resolvedLayout : layout);
    // Samples may be missing after a failure and incomplete after a part-way stop. The length test
    // uses the resolved layout: an automatic request for 1000 that resolved to stereo must hold
    // 2000 floats, yet it is stored under the layout asked for, so the next automatic request
    // finds it.
    if (computation.samples && computation.complete && computation.samples->size() == expected) {
        MVWaveformAnalyzerPersistCachedData(*computation.samples, url, sampleCount, layout, selectedChannelIndex);
        MVWaveformAnalyzerScheduleCachePruneIfNeeded(true);
    }
    return computation.samples;
}
