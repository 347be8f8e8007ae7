/*
 * Opens a local file and prepares the decoding of its audio stream to interleaved float samples at
 * one output rate. The create functions build the object, store the contract and open the file
 * either as MIDI or through FFmpeg, and any failing step ends the attempt with an error. The
 * FFmpeg path depends on its order: the opened decoder gives the source rate and layout, these and
 * the contract give the output layout and mix matrix, and the resampler is built from all of them.
 */
#include "media/MVFFmpegDecoder.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegDecoderSourceRoles.h"
#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegLegacyStereoMix.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "media/MVUserFileAccess.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

const std::string MVFFmpegErrorDomain = "com.morvane.ffmpeg";

namespace {

// Raised by the constructor and lowered by the destructor, so a decoder whose opening fails is
// counted only until it is dropped. Being atomic, it needs no lock when decoders come and go on
// several threads.
std::atomic<uint32_t> gLiveInstances{0};

constexpr int64_t kInvalidInputCode = 22;
constexpr int64_t kOutOfMemoryCode = 12;
constexpr int64_t kMissingDecoderCode = 2;
const std::string kUnknownFileName = "未知文件";

std::string formatMissingDecoder(const std::string& label)
{
    return "当前 FFmpeg 构建未包含 " + label + " 解码器。";
}

} // namespace

MVFFmpegDecoder::MVFFmpegDecoder(const std::filesystem::path& url)
{
    gLiveInstances.fetch_add(1);
    // A provisional name; mv_openFFmpeg replaces it as its last step. A path ending in a slash has
    // an empty file name and gets the fixed text.
    const std::string fileName = url.filename().string();
    m_displayName = fileName.empty() ? kUnknownFileName : fileName;
}

MVFFmpegDecoder::~MVFFmpegDecoder()
{
    gLiveInstances.fetch_sub(1);
}

uint32_t MVFFmpegDecoder::liveInstanceCount()
{
    return gLiveInstances.load();
}

MVResult<std::unique_ptr<MVFFmpegDecoder>> MVFFmpegDecoder::create(
    const std::filesystem::path& url, std::shared_ptr<const MVAudioDecodeContract> contract)
{
    MVFFmpegConfigureLogging();
    // Owned by the unique_ptr from here on, so every early return below destroys the decoder and
    // lowers the live count again.
    std::unique_ptr<MVFFmpegDecoder> decoder(new MVFFmpegDecoder(url));
    if (!contract) {
        return MVError(MVFFmpegErrorDomain, kInvalidInputCode, "缺少音频解码契约。");
    }
    // Zero or a negative count becomes 0, and a count above INT32_MAX is capped before narrowing.
    // The value is provisional: mv_openFFmpeg overwrites it with the output layout's own count.
    decoder->m_outputChannels = contract->targetChannelCount() > 0
        ? static_cast<int32_t>(std::min<int64_t>(contract->targetChannelCount(), INT32_MAX))
        : 0;
    // Must follow the reads of `contract` above, which is empty after the move, and precede
    // mv_openURL, because the opening code dereferences m_decodeContract.
    decoder->m_decodeContract = std::move(contract);
    if (std::optional<MVError> error = decoder->mv_openURL(url)) {
        return std::move(*error);
    }
    return decoder;
}

MVResult<std::unique_ptr<MVFFmpegDecoder>> MVFFmpegDecoder::create(
    const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract)
{
    if (!url.isFileURL()) {
        // This return never reaches the path overload, which otherwise configures the logging.
        MVFFmpegConfigureLogging();
        return MVFFmpegCreateError(MVFFmpegErrorDomain, AVERROR_PROTOCOL_NOT_FOUND, "FFmpeg 无法打开这个文件。");
    }
    return create(std::filesystem::path(url.path()), std::move(contract));
}

MVError MVFFmpegDecoder::mv_errorForCode(int code, const std::string& message) const
{
    return MVFFmpegCreateError(MVFFmpegErrorDomain, code, message);
}

// A chunk with no samples, stamped with the last returned time, so the reported position does not
// jump.
std::shared_ptr<const MVDecodedAudioChunk> MVFFmpegDecoder::mv_emptyChunk() const
{
    return std::make_shared<const MVDecodedAudioChunk>(std::vector<float>(), 0, m_lastReturnedTime);
}

std::optional<MVError> MVFFmpegDecoder::mv_openURL(const std::filesystem::path& url)
{
    // The MIDI check comes first, so a file that passes it is never offered to FFmpeg.
    if (mv_fileLooksLikeMIDI(url)) {
        return mv_openMIDI(url);
    }
    return mv_openFFmpeg(url);
}

// Returns nullopt on success. Members are filled along the way, so after an error the object is
// only partly set up and must not be used; create drops it.
std::optional<MVError> MVFFmpegDecoder::mv_openFFmpeg(const std::filesystem::path& url)
{
    const MVAudioDecodeContract& contract = *m_decodeContract;

    // 1. The container, through a descriptor opened without blocking (a FIFO or device is
    // refused first); no attached picture is read, as none is ever played.
    int result = 0;
    MVFFmpegProfileMeasure("MVFFmpegDecoder.openURL.avformatOpenInput",
        [&] { result = MVFFmpegOpenLocalFileInput(url, m_formatContext, 0); });
    if (result < 0) {
        return mv_errorForCode(result, "FFmpeg 无法打开这个文件。");
    }

    // 2. Stream information.
    MVFFmpegProfileMeasure("MVFFmpegDecoder.openURL.avformatFindStreamInfo",
        [&] { result = MVFFmpegFindAudioStreamInfo(m_formatContext.get()); });
    if (result < 0) {
        return mv_errorForCode(result, "无法读取媒体流信息。");
    }

    // 3. The audio stream.
    result = av_find_best_stream(m_formatContext.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (result < 0) {
        return mv_errorForCode(result, "没有找到可播放的音频流。");
    }
    // On success av_find_best_stream returns the stream index. It is copied out because `result`
    // is reused for the status of later calls.
    const int streamIndex = result;
    // Borrowed: the stream belongs to m_formatContext and lives only as long as that does.
    AVStream* stream = m_formatContext->streams[streamIndex];
    // The covers FFmpeg read with the container are never played: not held while the file plays.
    MVFFmpegReturnFreedPictureMemory(MVFFmpegReleaseAttachedPictures(m_formatContext.get()));

    // 4. Its decoder.
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return MVError(MVFFmpegErrorDomain, kMissingDecoderCode,
            formatMissingDecoder(MVFFmpegCodecDisplayLabelForID(stream->codecpar->codec_id)));
    }

    // 5. The decoder context. FFmpeg picks the thread count, as its command line does: whole-file
    // decoding (analyses, waveforms) then keeps pace with it on multi-core machines.
    m_codecContext.reset(avcodec_alloc_context3(codec));
    if (!m_codecContext) {
        return MVError::posix(kOutOfMemoryCode, "音频解码器上下文分配失败。");
    }
    // Copies rate, layout and codec setup data into the context, which avcodec_open2 needs to find
    // there.
    result = avcodec_parameters_to_context(m_codecContext.get(), stream->codecpar);
    if (result < 0) {
        return mv_errorForCode(result, "无法加载音频编解码参数。");
    }
    // Takes effect only when set before avcodec_open2, which starts the threads; 0 asks for an
    // automatic count.
    m_codecContext->thread_count = 0;
    MVFFmpegProfileMeasure(
        "MVFFmpegDecoder.openURL.avcodecOpen", [&] { result = avcodec_open2(m_codecContext.get(), codec, nullptr); });
    if (result < 0) {
        return mv_errorForCode(result, "打开音频解码器失败。");
    }

    // 6. Source sample rate.
    const int64_t sourceSampleRate
        = MVFFmpegResolvedPositiveSampleRate(m_codecContext->sample_rate, stream->codecpar->sample_rate);
    if (sourceSampleRate <= 0) {
        return MVError(MVFFmpegErrorDomain, kInvalidInputCode, "无法识别源音频采样率。");
    }
    if (!MVFFmpegSourceSampleRateIsSupported(sourceSampleRate)) {
        return MVError(MVFFmpegErrorDomain, kInvalidInputCode, MVFFmpegUnsupportedSampleRateMessage(sourceSampleRate));
    }

    // 7. Source layout; FFmpeg's default for the stated count (at least 2) when the decoder names none.
    MVChannelLayout sourceLayout;
    // Remembers that the channel positions are a guess; both the role keys and the choice of the
    // legacy mix depend on it.
    bool layoutDefaulted = false;
    // Only the count is tested, so a decoder that reports channels without naming their positions
    // also takes this branch and is not marked as defaulted.
    if (m_codecContext->ch_layout.nb_channels >= 1) {
        result = sourceLayout.copyFrom(m_codecContext->ch_layout);
        if (result < 0) {
            return mv_errorForCode(result, "无法读取源声道布局。");
        }
    } else {
        const int statedCount = stream->codecpar->ch_layout.nb_channels;
        // A missing count becomes 2, while a stated count of 1 stays mono.
        sourceLayout.setDefault(statedCount < 1 ? 2 : statedCount);
        layoutDefaulted = true;
    }
    const int64_t channelCount = sourceLayout.channelCount();

    // 8. The selected channel.
    const int64_t selected = contract.selectedSourceChannelIndex();
    const MVAudioOutputMode mode = contract.outputMode();
    const bool noChannel = selected == MVAudioNoSelectedChannelIndex;
    const bool selectedInRange = selected >= 0 && selected < channelCount;
    // An index outside the source is refused in every mode, and selected-channel mode also refuses
    // the "none" value. With 6 channels, 0 to 5 pass and 6 fails. The later uses of `selected` as
    // an index into the role keys and the mix matrix rely on this check.
    if ((!noChannel && !selectedInRange) || (mode == MVAudioOutputModeSelectedChannel && noChannel)) {
        return MVError(MVFFmpegErrorDomain, kInvalidInputCode, "RuvuVAR 轨道索引超出范围。");
    }

    // 9. Source role keys.
    const MVFFmpegDecoderSourceRoles roles = MVFFmpegDecoderResolveSourceRoleKeys(
        *sourceLayout, layoutDefaulted, m_formatContext.get(), url, contract.preferredSourceChannelRoleKeys());
    m_sourceChannelRoleKeys = roles.keys;

    // 10. The legacy stereo mix for files of more than two channels without a reliable layout.
    // The waveform folds by the same two functions, so that it shows what plays.
    const bool legacyStereoMix = mode == MVAudioOutputModeStereo
        && contract.downmixPolicy() == MVAudioDownmixPolicyLegacyStereoMix
        && MVFFmpegDecoderUsesLegacyStereoMix(roles, layoutDefaulted, channelCount);
    const std::vector<std::string> mixKeys = MVFFmpegDecoderLegacyStereoMixKeys(roles, channelCount);

    // 11. Output layout, channel count and role keys. Every chunk has exactly the output
    // layout's channels, so a contract that asks for more is refused.
    std::vector<std::string> outputKeys;
    if (mode == MVAudioOutputModeStereo) {
        m_outputLayout.setMask(AV_CH_LAYOUT_STEREO);
        const std::vector<std::string>& targets = contract.targetChannelRoleKeys();
        // The contract's keys are used only when there are exactly two, so that the keys always
        // match the two output channels.
        outputKeys = targets.size() == 2 ? targets : std::vector<std::string>{"L", "R"};
    } else if (mode == MVAudioOutputModeSelectedChannel) {
        m_outputLayout.setMask(AV_CH_LAYOUT_MONO);
        const std::vector<std::string>& targets = contract.targetChannelRoleKeys();
        // The contract's first key wins, then the role of the picked source channel, then "M". The
        // size test in the middle branch covers a role list shorter than the channel count.
        if (!targets.empty()) {
            outputKeys = {targets.front()};
        } else if (selected < static_cast<int64_t>(roles.keys.size())) {
            outputKeys = {roles.keys[static_cast<size_t>(selected)]};
        } else {
            outputKeys = {"M"};
        }
    } else {
        // The remaining mode keeps the source layout, so channels pass through without folding and
        // keep their source roles.
        result = m_outputLayout.copyFrom(*sourceLayout);
        if (result < 0) {
            return mv_errorForCode(result, "无法初始化音频重采样器。");
        }
        outputKeys = roles.keys;
    }
    // Asking for fewer channels is accepted, but the layout's count still holds: a contract for 1
    // channel in stereo mode gets 2, and one for 6 is refused.
    if (contract.targetChannelCount() > m_outputLayout.channelCount()) {
        return MVError(MVFFmpegErrorDomain, kInvalidInputCode, "解码契约要求的声道数超出输出布局的声道数。");
    }
    m_outputChannels = m_outputLayout.channelCount();

    // 12-14. The resampler, with the pick or legacy matrix where one applies.
    m_sourceChannelCount = channelCount;
    if (mode == MVAudioOutputModeSelectedChannel) {
        // One row of weights for the single output channel: picking index 2 of 6 gives 0, 0, 1, 0,
        // 0, 0.
        m_mixMatrix.assign(static_cast<size_t>(channelCount), 0.0);
        m_mixMatrix[static_cast<size_t>(selected)] = 1.0;
        m_mixMatrixIsPick = true;
    } else if (legacyStereoMix) {
        // The weights follow the order of `mixKeys`; an empty result is treated as a failed
        // allocation.
        m_mixMatrix = MVFFmpegCreateLegacyStereoMixMatrix(mixKeys, channelCount);
        if (m_mixMatrix.empty()) {
            return MVError::posix(kOutOfMemoryCode, "锁定模式立体声下混矩阵分配失败。");
        }
    }
    // Needs m_outputLayout, m_mixMatrix and m_sourceChannelCount to be final, since it reads all
    // three.
    if (std::optional<MVError> error
        = mv_configureResampler(*sourceLayout, m_codecContext->sample_fmt, sourceSampleRate, true)) {
        return error;
    }

    // 15. Commit.
    m_audioStreamIndex = streamIndex;
    // 0/0 marks an unusable time base; code that converts timestamps must test for it before
    // dividing.
    m_timeBase = MVFFmpegTimeBaseIsValid(stream->time_base) ? stream->time_base : AVRational{0, 0};
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_packet || !m_frame) {
        return MVError::posix(kOutOfMemoryCode, "FFmpeg 解码缓存分配失败。");
    }
    m_reachedPacketEOF = false;
    m_atEndOfStream = false;
    m_lastReturnedTime = 0.0;
    m_sourceSampleRate = sourceSampleRate;
    m_outputChannelRoleKeys = std::move(outputKeys);

    // 16. Duration: a moving picture plays to its end, the audio then followed by silence.
    m_duration = MVFFmpegPlayedDurationSeconds(stream, m_formatContext.get());
    m_playsPictureToEnd = MVFFmpegContainerHasMovingPicture(m_formatContext.get());
    // Infinity stands for an unknown audio end, which no playback time can reach.
    m_audioEndTime = INFINITY;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && MVFFmpegTimeBaseIsValid(stream->time_base)) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // The end lies on the stream's own timeline, so the start offset counts: with a time base
        // of 1/48000, start 4800 and duration 480000 give 10.1 seconds.
        m_audioEndTime = static_cast<double>(start + stream->duration) * av_q2d(stream->time_base);
    }

    // 17. Display name.
    m_displayName = MVFFmpegResolvedDisplayNameForURL(url, stream, m_formatContext.get());
    return std::nullopt;
}

// Builds the new resampler in a local handle and installs it only once swr_init has succeeded, so
// a failure leaves the former resampler and its recorded input values untouched.
std::optional<MVError> MVFFmpegDecoder::mv_configureResampler(
    const AVChannelLayout& inputLayout, int inputFormat, int64_t inputRate, bool profiled)
{
    SwrContext* allocated = nullptr;
    int result = swr_alloc_set_opts2(&allocated, m_outputLayout.get(), AV_SAMPLE_FMT_FLT, kOutputSampleRate,
        const_cast<AVChannelLayout*>(&inputLayout), static_cast<AVSampleFormat>(inputFormat),
        static_cast<int>(std::min<int64_t>(inputRate, INT32_MAX)), 0, nullptr);
    // Takes ownership before the result is checked, so each return below frees the context.
    MVSwrContextHandle resampler(allocated);
    if (result < 0) {
        return mv_errorForCode(result, "无法初始化音频重采样器。");
    }
    if (!resampler) {
        return mv_errorForCode(AVERROR(ENOMEM), "无法初始化音频重采样器。");
    }
    // With no matrix, swr_init derives the mix from the two layouts itself.
    if (!m_mixMatrix.empty()) {
        // Must come before swr_init. The stride is the source channel count, so with 6 channels
        // the second output's weights start at element 6. When a matrix is set, `inputLayout` must
        // therefore have m_sourceChannelCount channels.
        result = swr_set_matrix(resampler.get(), m_mixMatrix.data(), static_cast<int>(m_sourceChannelCount));
        if (result < 0) {
            return mv_errorForCode(
                result, m_mixMatrixIsPick ? "无法建立 RuvuVAR 分轨混音矩阵。" : "无法建立锁定模式立体声下混矩阵。");
        }
    }
    // Shared by the timed and untimed paths; it writes its status into `result` by reference.
    const auto start = [&] { result = swr_init(resampler.get()); };
    if (profiled) {
        MVFFmpegProfileMeasure("MVFFmpegDecoder.openURL.swrInit", start);
    } else {
        start();
    }
    if (result < 0) {
        return mv_errorForCode(result, "音频重采样器启动失败。");
    }
    // The former resampler goes away here together with any samples still buffered in it, so a
    // caller that needs those must drain it first.
    m_swrContext = std::move(resampler);
    // These values describe the installed resampler's input and must change together with it.
    m_resamplerInputChannels = inputLayout.nb_channels;
    m_resamplerInputFormat = inputFormat;
    m_resamplerInputRate = inputRate;
    return std::nullopt;
}
