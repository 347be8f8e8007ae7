// The file probe of MVFFmpegDecoder: one container open and one stream-information read, no
// decoding; a WAV-family file's chunks are walked once and that walk serves every later step.

#include <cmath>

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegBitDepth.h"
#include "media/MVFFmpegContainerDisplayName.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "media/MVFFmpegTempoHint.h"
#include "media/MVFFmpegTimecode.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "media/MVMIDISequence.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

namespace {

constexpr int64_t kInvalidPathCode = 4;
constexpr int64_t kInvalidInputCode = 22;
const std::string kInvalidPathMessage = "无效的音频文件路径。";

const std::vector<std::string> kArtistExactKeys
    = {"artist", "album_artist", "album artist", "author", "performer", "composer", "TPE1"};
const std::vector<std::string> kArtistTokens
    = {"artist", "album_artist", "album artist", "author", "performer", "composer"};
const std::vector<std::string> kArtistExcludedTokens = {"sort", "website", "web", "url", "id", "mbid"};

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> midiFileInfo(const std::filesystem::path& url)
{
    auto sequence = MVMIDISequence::sequenceWithContentsOfURL(url);
    if (!sequence) {
        return sequence.error();
    }
    const MVMIDISequence& midi = *sequence.value();
    return std::make_shared<const MVFFmpegAudioFileInfo>(midi.duration(), 2, std::vector<std::string>{"L", "R"}, 48000,
        32, MVFFmpegBitDepthKindFloatingPoint, 0, midi.displayName(), std::nullopt, midi.initialTempoBPM(), "SMF Synth",
        "midi", "Standard MIDI File", "MIDI", std::nullopt, std::nullopt, std::nullopt, nullptr, false);
}

double streamDuration(const AVStream* stream, const AVFormatContext* container)
{
    double duration = 0;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && MVFFmpegTimeBaseIsValid(stream->time_base)) {
        duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (container->duration > 0 && container->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(container->duration) / 1000000.0;
    }
    return MVFFmpegNormalizedFiniteNonNegativeDouble(duration);
}

MVOptionalText nonEmptyOrNone(MVOptionalText text)
{
    return text && !text->empty() ? std::move(text) : std::nullopt;
}

} // namespace

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> MVFFmpegDecoder::audioFileInfoForURL(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return MVError(MVCocoaErrorDomain, kInvalidPathCode, kInvalidPathMessage);
    }
    return audioFileInfoForURL(std::filesystem::path(url.path()));
}

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> MVFFmpegDecoder::audioFileInfoForURL(
    const std::filesystem::path& url)
{
    MVFFmpegConfigureLogging();
    if (url.empty()) {
        return MVError(MVCocoaErrorDomain, kInvalidPathCode, kInvalidPathMessage);
    }
    if (MVMIDISequence::fileURLLooksLikeMIDI(url)) {
        return midiFileInfo(url);
    }

    MVResult<MVAVFormatContextHandle> opened = MVFFmpegOpenLocalFileWithStreamInfo(url);
    if (!opened) {
        return opened.error();
    }
    MVAVFormatContextHandle container = std::move(opened.value());
    int result = 0;
    result = av_find_best_stream(container.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "没有找到可播放的音频流。");
    }
    const AVStream* stream = container->streams[result];
    const AVCodecParameters* parameters = stream->codecpar;
    const AVDictionary* streamTags = stream->metadata;
    const AVDictionary* containerTags = container->metadata;

    const int64_t channelCount = MVFFmpegResolvedChannelCount(&parameters->ch_layout);
    const int64_t sampleRate = parameters->sample_rate >= 1 ? parameters->sample_rate : 0;
    // A stated rate the decoder would refuse is refused here too, so the file is never listed
    // as playable.
    if (sampleRate > 0 && !MVFFmpegSourceSampleRateIsSupported(sampleRate)) {
        return MVError(MVFFmpegErrorDomain, kInvalidInputCode, MVFFmpegUnsupportedSampleRateMessage(sampleRate));
    }
    const std::string codecName = MVFFmpegSafeString(avcodec_get_name(parameters->codec_id));
    const int64_t bitRate = parameters->bit_rate > 0 ? parameters->bit_rate
        : container->bit_rate > 0                    ? container->bit_rate
                                                     : 0;
    const MVFFmpegResolvedBitDepth depth
        = MVFFmpegResolvedBitDepthForStream(parameters, codecName, sampleRate, channelCount, bitRate);
    const double duration = streamDuration(stream, container.get());

    const char* shortName = container->iformat != nullptr ? container->iformat->name : nullptr;
    const char* longName = container->iformat != nullptr ? container->iformat->long_name : nullptr;
    const std::string formatName = MVFFmpegSafeString(shortName);
    const std::string formatLongName = MVFFmpegSafeString(longName);
    const std::string formatDisplayName = MVFFmpegResolvedFormatDisplayName(formatName, url);

    const bool isWAVFamily = MVFFmpegContainerLooksLikeWAVFamily(shortName, longName);
    std::optional<MVFFmpegWaveMetadataProbeResult> wave;
    if (isWAVFamily) {
        wave = MVFFmpegProbeWaveMetadataChunks(url);
    }
    const MVFFmpegWaveMetadataProbeResult* waveProbe = wave ? &*wave : nullptr;

    std::string displayName = MVFFmpegResolvedDisplayNameForURL(url, stream, container.get());
    MVOptionalText artist = nonEmptyOrNone(MVFFmpegMetadataValueFromStreamOrContainer(
        streamTags, containerTags, kArtistExactKeys, kArtistTokens, kArtistExcludedTokens));
    const double tempo = MVFFmpegResolvedMetadataTempo(streamTags, containerTags,
        waveProbe != nullptr ? waveProbe->xmlSegments : std::vector<std::string>(),
        waveProbe != nullptr ? waveProbe->bextDescription : std::nullopt, url,
        waveProbe != nullptr ? waveProbe->acidTempo : 0.0, duration);
    MVOptionalText timecodeRange
        = nonEmptyOrNone(MVFFmpegDetectedTimecodeRange(streamTags, containerTags, waveProbe, sampleRate, duration));
    MVOptionalText timecodeFrameRate = nonEmptyOrNone(MVFFmpegDetectedTimecodeFrameRateDisplayString(
        streamTags, containerTags, waveProbe, MVFFmpegDetectedTimecodeText(streamTags, containerTags)));

    auto detection = std::make_shared<const MVRecordingDeviceDetectionResult>(MVFFmpegDetectedRecordingDeviceResult(
        MVURL::fileURLWithPath(url.string()), container.get(), waveProbe, formatName, formatLongName));
    std::optional<std::string> recordingDevice = detection->displayName;

    std::vector<std::string> roleKeys = MVFFmpegProbeSourceRoleKeys(&parameters->ch_layout, waveProbe);
    const bool ruvuVAR = channelCount > 1 && isWAVFamily && MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(waveProbe);

    return std::make_shared<const MVFFmpegAudioFileInfo>(duration, channelCount, std::move(roleKeys), sampleRate,
        depth.bitDepth, depth.kind, bitRate, std::move(displayName), std::move(artist), tempo, codecName, formatName,
        formatLongName, formatDisplayName, std::move(timecodeRange), std::move(timecodeFrameRate),
        std::move(recordingDevice), std::move(detection), ruvuVAR);
}
