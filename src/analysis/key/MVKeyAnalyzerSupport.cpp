/*
 * Supplies the steps around the key detector: loading a signal, wording errors and progress, and
 * reading the detector's record. Two loaders fill the same MVKeyPCMData, one through the
 * detector's reader for the whole file, the other through the media decoder for a selected
 * channel. When a file cannot be opened, both first look for an explanation in its header before
 * giving a more general error. The record helpers pick the best candidate and build the timeline,
 * from which modulation and stability are then derived.
 */
#include "analysis/key/MVKeyAnalyzerSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

#include "analysis/key/key_detector/key_audio_loader.h"
#include "foundation/MVLocalization.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "platform/MVCancellation.h"
#include "platform/MVNotFound.h"

const std::string MVKeyAnalyzerErrorDomain = "com.morvane.player.key-analyzer";
// Stored in each result built from a detector record, archived with it and part of its equality,
// so changing this text makes new results differ from stored ones.
const std::string MVKeyAnalyzerAlgorithmVersion = "tonewright-detector-2026.04.20-key2-reference-input";

namespace {

constexpr double kLoadingStart = 0.03;
constexpr double kLoadingEnd = 0.24;
constexpr double kDecodingStart = 0.05;
// Start and span must add up to the end of loading: 0.05 + 0.19 = 0.24. A larger span would make
// progress step back when the detector starts.
constexpr double kDecodingSpan = 0.19;
constexpr double kMaximumReservedSeconds = 3600.0;

// The handler is tested here as well as in the emitter, so no phase text is built when nobody
// listens.
void mv_emitLoading(const MVKeyProgressHandler& handler, double value)
{
    if (handler) {
        MVKeyAnalyzerEmitProgress(handler, MVKeyAnalyzerPhaseDescriptionForProgress(false, value), value);
    }
}

MVError mv_error(int64_t code)
{
    return MVKeyAnalyzerError(code, MVKeyAnalyzerMessageForCode(code));
}

MVError mv_outOfMemory()
{
    return MVKeyAnalyzerError(
        MVKeyAnalyzerErrorDetector, MVKeyAnalyzerLocalizedMessageForDetectorStatus(KEY_DETECTOR_OUT_OF_MEMORY));
}

// Shared by both label functions, which differ only in the detector formatter they pass. An empty
// string means "no label", and callers test for that. The tonic is checked first so that the
// formatter is called only with 0..11.
std::string mv_labelFrom(void (*format)(int, int, char*, size_t), const key_candidate& candidate)
{
    if (candidate.tonic < 0 || candidate.tonic > 11) {
        return {};
    }
    // The formatter is told the buffer's size, and the zero fill leaves an empty string if it
    // writes nothing.
    char text[32] = {};
    format(candidate.tonic, candidate.is_minor, text, sizeof text);
    std::string label(text);
    // The detector writes ASCII names; anything else is no label.
    const bool plain = std::all_of(label.begin(), label.end(), [](char c) { return c > 0 && c < 0x7f; });
    return plain ? label : std::string();
}

} // namespace

// Only an absent message is replaced by the general text; a message that is present but empty is
// kept.
MVError MVKeyAnalyzerError(int64_t code, std::optional<std::string> message)
{
    return MVError(MVKeyAnalyzerErrorDomain, code,
        message ? std::move(*message) : MVLocalizedPair("KEY 分析失败。", "Key analysis failed."));
}

std::string MVKeyAnalyzerMessageForCode(int64_t code)
{
    switch (code) {
    case MVKeyAnalyzerErrorMissingBuffer:
        return MVLocalizedPair("测调缓冲区参数缺失。", "Missing key-analysis buffer parameters.");
    case MVKeyAnalyzerErrorNoSamples:
        return MVLocalizedPair("音频解码后没有可分析的采样。", "Decoded audio produced no analyzable samples.");
    case MVKeyAnalyzerErrorBufferLength:
        return MVLocalizedPair("测调采样缓冲区长度异常。", "Key-analysis sample buffer length is invalid.");
    case MVKeyAnalyzerErrorInvalidSampleRate:
        return MVLocalizedPair("测调采样率无效。", "Key-analysis sample rate is invalid.");
    case MVKeyAnalyzerErrorNotLocalFile:
        return MVLocalizedPair("测调需要本地音频文件。", "Key analysis requires a local audio file.");
    case MVKeyAnalyzerErrorNoKey:
        return MVLocalizedPair("没有得到可靠调性。", "No reliable key could be resolved.");
    // Detector failures land here as well if asked by code alone; their specific wording comes
    // from the status function below.
    default:
        return MVLocalizedPair("KEY 分析失败。", "Key analysis failed.");
    }
}

// Statuses without their own case, KEY_DETECTOR_OK and KEY_DETECTOR_CANCELLED included, get the
// internal-error text, so callers have to sort those two out first.
std::string MVKeyAnalyzerLocalizedMessageForDetectorStatus(int status)
{
    switch (status) {
    case KEY_DETECTOR_INVALID_ARGUMENT:
        return MVLocalizedPair("测调输入无效。", "Invalid key-analysis input.");
    case KEY_DETECTOR_OUT_OF_MEMORY:
        return MVLocalizedPair("测调内存不足。", "Key analysis ran out of memory.");
    case KEY_DETECTOR_TOO_SHORT:
        return MVLocalizedPair("音频过短，无法可靠测调。", "Audio is too short for reliable key analysis.");
    default:
        return MVLocalizedPair("测调核心内部错误。", "The key-analysis core reported an internal error.");
    }
}

// Called only after a load has failed, to find a reason the user can act on. The checks run from
// the file to its channels to its sample rate, and the first one that applies supplies the
// message. No value means that nothing was found here and the caller should use its own error.
std::optional<std::string> MVKeyAnalyzerUnreadableFormatMessage(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return std::nullopt;
    }
    std::error_code error;
    // This overload reports a failed query through the error code instead of throwing.
    if (!std::filesystem::exists(url.path(), error)) {
        return MVLocalizedPair("文件不存在。", "The file does not exist.");
    }
    // FFmpeg refuses such headers with its own words (or, for a rate past 2^31, as no WAV file at
    // all); the header says what the user can understand.
    const MVFFmpegWaveMetadataProbeResult wave = MVFFmpegProbeWaveMetadataChunks(url.path());
    // Without a format chunk there is no channel count or rate to judge, as with a file in another
    // container format.
    if (!wave.hasFormatChunk) {
        return std::nullopt;
    }
    if (wave.fmtChannelCount <= 0) {
        return MVLocalizedPair("此文件未声明任何音频声道。", "This file declares no audio channels.");
    }
    if (wave.fmtChannelCount > MVKeyAnalyzerMaximumSourceChannelCount) {
        return MVLocalizedFormat("此文件声明了 %lld 个音频声道，最多只能读取 %lld 个。",
            "This file declares %lld audio channels; at most %lld can be read.",
            static_cast<long long>(wave.fmtChannelCount),
            static_cast<long long>(MVKeyAnalyzerMaximumSourceChannelCount));
    }
    if (!MVFFmpegSourceSampleRateIsSupported(wave.fmtSampleRate)) {
        return MVLocalizedFormat("此文件的采样率（%lld Hz）超出可读取的范围（%lld 至 %lld Hz）。",
            "This file's sample rate (%lld Hz) is outside the range that can be read (%lld to %lld Hz).",
            static_cast<long long>(wave.fmtSampleRate), static_cast<long long>(MVFFmpegMinimumSourceSampleRate),
            static_cast<long long>(MVFFmpegMaximumSourceSampleRate));
    }
    return std::nullopt;
}

// An empty handler means the run cannot be cancelled; the test on the left keeps it from being
// called.
bool MVKeyAnalyzerShouldCancel(const MVKeyCancellationHandler& handler)
{
    return handler && handler();
}

// The handler takes the value first and the phase second, the reverse of this function's order. A
// NaN or infinite value is reported as 0, and an absent phase as an empty string.
void MVKeyAnalyzerEmitProgress(
    const MVKeyProgressHandler& handler, const std::optional<std::string>& phase, double value)
{
    if (!handler) {
        return;
    }
    handler(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0, phase.value_or(std::string()));
}

// The limits apply to the scale of the whole run, not to the fraction within a stage. On the
// detector's own scale 0.36 is reached at (0.36 - 0.24) / 0.72, about 0.17, and 0.82 at about
// 0.81. Changing the bridge's mapping therefore shifts the moments at which these texts change.
std::string MVKeyAnalyzerPhaseDescriptionForProgress(bool analysing, double value)
{
    if (!analysing) {
        return value < 0.1 ? MVLocalizedPair("读取文件信息", "Reading file metadata")
                           : MVLocalizedPair("解码音频", "Decoding audio");
    }
    if (value < 0.36) {
        return MVLocalizedPair("预处理与静音修剪", "Preprocessing and trim analysis");
    }
    if (value < 0.82) {
        return MVLocalizedPair("估算主调与 A 频率", "Estimating key and A reference");
    }
    return MVLocalizedPair("整理结果", "Finalizing result");
}

// Called by the detector with the address of the progress handler as context, so the pointer type
// must match the one analyzeURL passes. The detector's fraction is cleaned before scaling, because
// a NaN would otherwise reach the comparisons that choose the phase text.
void MVKeyAnalyzerDetectorProgressBridge(void* context, double fraction)
{
    const auto* handler = static_cast<const MVKeyProgressHandler*>(context);
    if (handler == nullptr || !*handler) {
        return;
    }
    const double p = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Maps 0..1 to 0.24..0.96: a fraction of 0.5 becomes 0.60, which falls in the key-estimating
    // phase. The rest up to 1.0 is left for the end of the run.
    const double value = 0.24 + 0.72 * p;
    MVKeyAnalyzerEmitProgress(*handler, MVKeyAnalyzerPhaseDescriptionForProgress(true, value), value);
}

// Loads the whole file as mono. Cancellation is checked before and after the read, and the frame
// fields are filled only once samples are known to exist.
MVResult<MVKeyPCMData> MVKeyLoadReferencePCMData(
    const MVURL& url, const MVKeyProgressHandler& progress, const MVKeyCancellationHandler& cancellation)
{
    if (MVKeyAnalyzerShouldCancel(cancellation)) {
        return MVError::userCancelled();
    }
    mv_emitLoading(progress, kLoadingStart);
    MVKeyPCMData data;
    // Read straight into the analysis buffer: the mono 22,050 Hz samples are the only copy of the file.
    // The reader asks the cancellation handler between blocks.
    int status = KEY_DETECTOR_OK;
    {
        // The reader's call takes no handler, so the scope is what puts it within reach; the
        // braces end the scope right after the read.
        const MVCancellationScope scope(cancellation);
        status = key_audio_load_file_samples(url.path().c_str(), &data.samples, nullptr);
    }
    // A cancelled read is not a failure, so it must be sorted out before the error branch below.
    if (status == KEY_DETECTOR_CANCELLED) {
        return MVError::userCancelled();
    }
    if (status != KEY_DETECTOR_OK) {
        // A file the reader refuses is no fault of the detector: its header usually says why.
        if (status != KEY_DETECTOR_OUT_OF_MEMORY && status != KEY_DETECTOR_INVALID_ARGUMENT) {
            if (auto message = MVKeyAnalyzerUnreadableFormatMessage(url)) {
                return MVKeyAnalyzerError(MVKeyAnalyzerErrorDetector, std::move(*message));
            }
            return MVKeyAnalyzerError(MVKeyAnalyzerErrorDetector,
                MVLocalizedPair("无法解码此文件中的音频。", "The audio in this file could not be decoded."));
        }
        return MVKeyAnalyzerError(MVKeyAnalyzerErrorDetector, MVKeyAnalyzerLocalizedMessageForDetectorStatus(status));
    }
    if (MVKeyAnalyzerShouldCancel(cancellation)) {
        return MVError::userCancelled();
    }
    if (data.samples.empty()) {
        return mv_error(MVKeyAnalyzerErrorNoSamples);
    }
    // The sample count equals the frame count only because this signal has a single channel.
    data.frameCount = data.samples.size();
    data.channelCount = 1;
    data.sampleRate = kKeyAudioSampleRate;
    mv_emitLoading(progress, kLoadingEnd);
    return data;
}

// Decodes the selected channel chunk by chunk into one growing buffer. Samples and frame count are
// kept in step and compared at the end. Reaching 0.24 is left to the caller, since a file without
// a known duration reports nothing between 0.03 and that point.
MVResult<MVKeyPCMData> MVKeyLoadPCMData(const MVURL& url, int64_t channelIndex, const MVKeyProgressHandler& progress,
    const MVKeyCancellationHandler& cancellation)
{
    if (MVKeyAnalyzerShouldCancel(cancellation)) {
        return MVError::userCancelled();
    }
    mv_emitLoading(progress, kLoadingStart);
    auto opened = MVFFmpegDecoder::create(url, MVKeyAnalyzerDecodeContractForSelectedChannel(channelIndex));
    if (!opened) {
        // An explanation from the header takes precedence; otherwise the decoder's own error is
        // passed on as it came.
        if (auto message = MVKeyAnalyzerUnreadableFormatMessage(url)) {
            return MVKeyAnalyzerError(MVKeyAnalyzerErrorDetector, std::move(*message));
        }
        return opened.error();
    }
    MVFFmpegDecoder& decoder = **opened;
    const double duration = MVKeyAnalyzerResolvedDecoderDuration(&decoder);
    // At least one channel, so that the length check at the end cannot be met by a product of
    // zero.
    const int32_t channels = std::max<int32_t>(decoder.outputChannels(), 1);
    const int32_t rate = decoder.outputSampleRate();
    // The rate divides the frame count in the progress calculation below and is handed on to the
    // detector, so zero or less ends the load here.
    if (rate <= 0) {
        return mv_error(MVKeyAnalyzerErrorInvalidSampleRate);
    }

    MVKeyPCMData data;
    data.channelCount = channels;
    data.sampleRate = rate;
    // Covers the reservation as well as the growth in the loop, so running out of memory becomes
    // an error result instead of an exception for the caller.
    try {
        // A hint only: the declared duration of a file is not trusted beyond one hour.
        data.samples.reserve(MVKeyAnalyzerReservedSampleCount(duration, rate, channels));
        while (!decoder.isAtEndOfStream()) {
            if (MVKeyAnalyzerShouldCancel(cancellation)) {
                return MVError::userCancelled();
            }
            auto decoded = decoder.decodeNextChunk();
            if (!decoded) {
                return decoded.error();
            }
            const MVDecodedAudioChunk* chunk = decoded->get();
            // A call that yields no audio is not the end of the stream; only the loop condition
            // decides that.
            if (chunk == nullptr || chunk->frameCount() == 0 || chunk->pcmData().empty()) {
                continue;
            }
            data.samples.insert(data.samples.end(), chunk->pcmData().begin(), chunk->pcmData().end());
            data.frameCount += chunk->frameCount();
            if (duration > 0.0) {
                // The position comes from the chunk's own start time. With a duration of 200 s, a
                // chunk ending at 100 s gives f = 0.5 and the value 0.05 + 0.19 * 0.5 = 0.145.
                const double end = chunk->startTime() + static_cast<double>(chunk->frameCount()) / rate;
                const double f = std::clamp(end / duration, 0.0, 1.0);
                // The clamp above lets a NaN through, so it is replaced by 0 here.
                const double value = kDecodingStart + kDecodingSpan * (std::isfinite(f) ? f : 0.0);
                mv_emitLoading(progress, value);
            }
        }
    } catch (const std::bad_alloc&) {
        return mv_outOfMemory();
    }
    if (data.frameCount == 0) {
        return mv_error(MVKeyAnalyzerErrorNoSamples);
    }
    // The detector is told frames and channels, not the buffer's length, so a shorter buffer would
    // be read past its end: 1,000 frames of 2 channels need 2,000 samples. Surplus samples are
    // accepted.
    if (data.samples.size() < data.frameCount * static_cast<uint64_t>(channels)) {
        return mv_error(MVKeyAnalyzerErrorBufferLength);
    }
    return data;
}

MVAudioOutputMode MVKeyAnalyzerDecoderOutputModeForSelectedChannel(int64_t channelIndex)
{
    return channelIndex == MVNotFound ? MVAudioOutputModeSourceLayout : MVAudioOutputModeSelectedChannel;
}

// Turns the channel choice into what the decoder should deliver. A selected channel gets exactly
// one output label; the source layout gets none, and only there is the last flag on. The index is
// passed on in both cases, so for the source layout it is MVNotFound.
std::shared_ptr<const MVAudioDecodeContract> MVKeyAnalyzerDecodeContractForSelectedChannel(int64_t channelIndex)
{
    const MVAudioOutputMode mode = MVKeyAnalyzerDecoderOutputModeForSelectedChannel(channelIndex);
    const bool selected = mode == MVAudioOutputModeSelectedChannel;
    return MVAudioDecodeContract::create(mode, channelIndex,
        selected ? std::vector<std::string>{"M"} : std::vector<std::string>{}, {}, MVAudioDownmixPolicyResamplerLayout,
        !selected);
}

// 0 stands for "unknown" and is a value callers rely on: it makes the reservation 0 and switches
// off progress during decoding.
double MVKeyAnalyzerResolvedDecoderDuration(const MVFFmpegDecoder* decoder)
{
    if (decoder == nullptr) {
        return 0.0;
    }
    const double duration = decoder->duration();
    return std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
}

// Rounds up to whole frames before multiplying by the channels, so the figure stays a multiple of
// the channel count. A declared 7,200 s at 48,000 Hz mono is cut to 3,600 s and gives 172,800,000
// samples. Longer audio still loads, since the buffer grows as needed.
uint64_t MVKeyAnalyzerReservedSampleCount(double duration, int32_t sampleRate, int32_t channelCount)
{
    if (!std::isfinite(duration) || duration <= 0.0 || sampleRate <= 0 || channelCount <= 0) {
        return 0;
    }
    const double frames = std::ceil(std::min(duration, kMaximumReservedSeconds) * sampleRate);
    return static_cast<uint64_t>(frames) * static_cast<uint64_t>(channelCount);
}

// The result points into the record and is valid only as long as the record is. The best class is
// searched for by its class number, not used as an index; if no candidate carries it, the first
// one is taken.
const key_candidate* MVKeyAnalyzerBestCandidate(const key_detector_result* record)
{
    if (record == nullptr || record->candidate_count <= 0) {
        return nullptr;
    }
    // The declared count is limited to the array's size before it is used as a loop bound.
    const int count = std::min<int>(record->candidate_count, KEY_DETECTOR_CLASS_COUNT);
    for (int index = 0; index < count; ++index) {
        if (record->candidates[index].class_index == record->best_class) {
            return &record->candidates[index];
        }
    }
    return &record->candidates[0];
}

std::string MVKeyAnalyzerDisplayLabelFromCandidate(const key_candidate& candidate)
{
    return mv_labelFrom(key_detector_format_label, candidate);
}

std::string MVKeyAnalyzerRelativeLabelFromCandidate(const key_candidate& candidate)
{
    return mv_labelFrom(key_detector_format_relative_label, candidate);
}

// Without a label of its own the key gets an empty string, even if a relative label exists;
// without a relative label the key's own stands alone.
std::string MVKeyAnalyzerDisplayLabelWithRelativeKeyFromCandidate(const key_candidate& candidate)
{
    std::string label = MVKeyAnalyzerDisplayLabelFromCandidate(candidate);
    if (label.empty()) {
        return label;
    }
    const std::string relative = MVKeyAnalyzerRelativeLabelFromCandidate(candidate);
    return relative.empty() ? label : label + " / " + relative;
}

MVKeyTimelineSegments MVKeyAnalyzerTimelineSegmentsFromDetectorResult(const key_detector_result* record)
{
    MVKeyTimelineSegments segments;
    if (record == nullptr || record->segment_count <= 0) {
        return segments;
    }
    const int count = std::min<int>(record->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    segments.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        const timeline_segment& segment = record->segments[index];
        // A segment without finite bounds has no usable length and would spoil the stability sums,
        // so it is left out while its neighbours stay.
        if (!std::isfinite(segment.start_seconds) || !std::isfinite(segment.end_seconds)) {
            continue;
        }
        // Built only so that the label functions can be reused. The values are listed by position
        // and must follow the field order of key_candidate; the labels use just the tonic and the
        // mode.
        const key_candidate asCandidate
            = {segment.class_index, segment.tonic, segment.is_minor, segment.score, segment.confidence};
        segments.push_back(MVKeyTimelineSegment::create(segment.start_seconds, segment.end_seconds, segment.class_index,
            segment.tonic, segment.is_minor == 1, segment.confidence,
            MVKeyAnalyzerDisplayLabelFromCandidate(asCandidate), MVKeyAnalyzerRelativeLabelFromCandidate(asCandidate)));
    }
    return segments;
}

// Reports whether two segments carry different classes. Segments without a class are passed over:
// classes 3, none, 3 give false, while 3, none, 5 give true. The elements must not be null.
bool MVKeyAnalyzerHasModulation(const MVKeyTimelineSegments& segments)
{
    if (segments.size() < 2) {
        return false;
    }
    int64_t first = MVNotFound;
    for (const auto& segment : segments) {
        const int64_t classIndex = segment->classIndex();
        if (classIndex == MVNotFound) {
            continue;
        }
        if (first == MVNotFound) {
            first = classIndex;
        } else if (classIndex != first) {
            return true;
        }
    }
    return false;
}

// The share of the timeline's time spent in the given class. Segments of 60 s in class 9, 20 s in
// class 4 and 20 s in class 9 give 80 / 100 = 0.8 for class 9. Gaps between segments do not count.
// The fallback, the confidence in resultFromDetectorRecord, is used when there is nothing to
// measure.
double MVKeyAnalyzerStabilityFromTimelineSegments(
    const MVKeyTimelineSegments& segments, int64_t classIndex, double fallback)
{
    if (segments.empty() || classIndex == MVNotFound) {
        return fallback;
    }
    double total = 0.0;
    double matched = 0.0;
    for (const auto& segment : segments) {
        // A segment that ends before it starts counts as 0 s, so it cannot reduce either sum.
        const double duration = std::max(0.0, segment->endSeconds() - segment->startSeconds());
        total += duration;
        if (segment->classIndex() == classIndex) {
            matched += duration;
        }
    }
    // Rules out a division by zero when each segment has no length.
    if (!std::isfinite(total) || total <= 0.0) {
        return fallback;
    }
    return std::clamp(matched / total, 0.0, 1.0);
}
