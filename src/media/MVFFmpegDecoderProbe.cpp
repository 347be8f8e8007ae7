// The file probe of MVFFmpegDecoder: one container open and one stream-information read, no
// decoding; a WAV-family file's chunks are walked once and that walk serves every later step.
// The file is opened once: its first bytes tell MIDI and the container, FFmpeg reads through
// the same descriptor, and so does the chunk walk.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegBitDepth.h"
#include "media/MVFFmpegContainerDisplayName.h"
#include "media/MVFFmpegContainerMagic.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "media/MVFFmpegTempoHint.h"
#include "media/MVFFmpegTimecode.h"
#include "media/MVFFmpegWaveHeaderFastPath.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "media/MVMIDISequence.h"
#include "media/MVUserFileAccess.h"
#include "platform/MVFileDescriptor.h"

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int64_t kProbeInvalidPathCode = 4;
constexpr int64_t kProbeInvalidInputCode = 22;
const std::string kProbeInvalidPathMessage = "无效的音频文件路径。";

const std::vector<std::string> kArtistExactKeys
    = {"artist", "album_artist", "album artist", "author", "performer", "composer", "TPE1"};
const std::vector<std::string> kArtistTokens
    = {"artist", "album_artist", "album artist", "author", "performer", "composer"};
const std::vector<std::string> kArtistExcludedTokens = {"sort", "website", "web", "url", "id", "mbid"};

// A name within the bound of tag text (a MIDI track name is a text event of any length).
std::string boundedText(const std::string& text)
{
    return std::string(MVFFmpegMetadataTextPrefix(text, MVFFmpegMetadataTextMaximumCharacters));
}

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> midiFileInfo(const std::filesystem::path& url)
{
    auto sequence = MVMIDISequence::sequenceWithContentsOfURL(url);
    if (!sequence) {
        return sequence.error();
    }
    const MVMIDISequence& midi = *sequence.value();
    return std::make_shared<const MVFFmpegAudioFileInfo>(midi.duration(), 2, std::vector<std::string>{"L", "R"}, 48000,
        32, MVFFmpegBitDepthKindFloatingPoint, 0, boundedText(midi.displayName()), std::nullopt, midi.initialTempoBPM(),
        "SMF Synth", "midi", "Standard MIDI File", "MIDI", std::nullopt, std::nullopt, std::nullopt, nullptr, false);
}

// Reads up to `size` bytes at `offset`; fewer at the end of the file or on a read error.
std::string readAt(int descriptor, uint64_t offset, size_t size)
{
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t count = ::pread(descriptor, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        got += static_cast<size_t>(count);
    }
    bytes.resize(got);
    return bytes;
}

// FFmpeg's packet size for PCM in a WAV: 4096 bytes rounded down to whole sample frames.
int64_t wavePacketSize(const AVCodecParameters* parameters)
{
    int64_t size = 4096;
    if (parameters->block_align > 1) {
        size = std::max<int64_t>(size, parameters->block_align);
        size = size / parameters->block_align * parameters->block_align;
    }
    return size;
}

// A 16-bit PCM stream whose first 32 packets might hold compressed audio, which only FFmpeg's
// full search tells.
bool mayHideCompressedAudio(const AVFormatContext* container, int descriptor)
{
    for (unsigned index = 0; index < container->nb_streams; ++index) {
        const AVCodecParameters* parameters = container->streams[index]->codecpar;
        if (parameters->codec_id != AV_CODEC_ID_PCM_S16LE) {
            continue;
        }
        const int64_t dataStart = avio_tell(container->pb);
        if (dataStart < 0) {
            return true;
        }
        constexpr int64_t kSearchedPackets = 32;
        const std::string data = readAt(descriptor, static_cast<uint64_t>(dataStart),
            static_cast<size_t>(kSearchedPackets * wavePacketSize(parameters)));
        if (MVFFmpegPCMDataMayCarryCompressedAudio(data)) {
            return true;
        }
    }
    return false;
}

// Opens the container through `descriptor` and reads its stream information, with the errors
// of MVFFmpegOpenLocalFileWithStreamInfo. The container named by the file's magic bytes is
// given to FFmpeg, which then skips its own detection. For a WAV, FFmpeg's search of a 16-bit
// PCM stream for compressed audio is limited to the first packet unless the data might hold
// such audio, in which case the file is opened again and searched in full, as always.
MVResult<MVAVFormatContextHandle> openContainer(int descriptor, const std::filesystem::path& url, std::string_view head)
{
    const char* formatName = MVFFmpegContainerFormatNameFromMagic(head);
    const AVInputFormat* format = formatName != nullptr ? av_find_input_format(formatName) : nullptr;
    const bool isWAV = format != nullptr && std::string_view(formatName) == "wav";
    MVAVFormatContextHandle input;
    auto open = [&](const AVInputFormat* given, bool searchFirstPacketOnly) {
        AVDictionary* options = nullptr;
        if (searchFirstPacketOnly) {
            av_dict_set(&options, "max_probe_packets", "1", 0);
        }
        const int result
            = MVFFmpegOpenDescriptorInput(descriptor, url, given, &options, MVFFmpegDescribedPictureByteBudget, input);
        av_dict_free(&options);
        return result;
    };
    int result = open(format, isWAV);
    if (result >= 0 && isWAV) {
        if (mayHideCompressedAudio(input.get(), descriptor)) {
            result = open(format, false);
        } else if (input->nb_streams == 1 && input->streams[0]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
            // The one search left runs over the first packet; a smaller first packet makes it
            // cheaper and changes nothing else about PCM.
            (void)av_opt_set_int(input->priv_data, "max_size", 1024, 0);
        }
    }
    if (result < 0 && format != nullptr) {
        // Whatever the magic bytes said, FFmpeg's own detection has the last word.
        result = open(nullptr, false);
    }
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "FFmpeg 无法打开这个文件。");
    }
    result = MVFFmpegFindAudioStreamInfo(input.get());
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "无法读取媒体流信息。");
    }
    return input;
}

MVOptionalText nonEmptyOrNone(MVOptionalText text)
{
    return text && !text->empty() ? std::move(text) : std::nullopt;
}

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> infoFromContainer(
    int descriptor, const std::filesystem::path& url, const AVFormatContext* container);

} // namespace

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> MVFFmpegDecoder::audioFileInfoForURL(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return MVError(MVCocoaErrorDomain, kProbeInvalidPathCode, kProbeInvalidPathMessage);
    }
    return audioFileInfoForURL(std::filesystem::path(url.path()));
}

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> MVFFmpegDecoder::audioFileInfoForURL(
    const std::filesystem::path& url)
{
    return MVFFmpegProbeAudioFile(url, true);
}

MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> MVFFmpegProbeAudioFile(
    const std::filesystem::path& url, bool allowWaveHeaderFastPath)
{
    MVFFmpegConfigureLogging();
    if (url.empty()) {
        return MVError(MVCocoaErrorDomain, kProbeInvalidPathCode, kProbeInvalidPathMessage);
    }
    if (MVMIDISequence::fileURLHasMIDIExtension(url)) {
        return midiFileInfo(url);
    }
    // A FIFO, device or folder is refused before anything is read.
    int openError = 0;
    const MVFileDescriptor file = MVOpenUserRegularFile(url, openError);
    if (!file.valid()) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, AVERROR(openError), "FFmpeg 无法打开这个文件。");
    }
    const std::string head = readAt(file.get(), 0, MVFFmpegContainerMagicLength);
    if (MVMIDISequence::headerLooksLikeMIDI(head)) {
        return midiFileInfo(url);
    }

    if (allowWaveHeaderFastPath) {
        if (const MVFFmpegFastWaveContext fast = MVFFmpegFastWaveContextForFile(file.get(), head)) {
            return infoFromContainer(file.get(), url, fast.get());
        }
    }
    MVResult<MVAVFormatContextHandle> opened = openContainer(file.get(), url, head);
    if (!opened) {
        return opened.error();
    }
    MVAVFormatContextHandle& input = opened.value();
    auto info = infoFromContainer(file.get(), url, input.get());
    const size_t pictureBytes = MVFFmpegAttachedPictureByteCount(input.get());
    input.reset(); // before the descriptor it reads through
    MVFFmpegReturnFreedPictureMemory(pictureBytes);
    return info;
}

namespace {

// The facts of the opened container (FFmpeg's, or the header fast path's) and its best audio
// stream; the chunk walk reads through `descriptor`.
MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> infoFromContainer(
    int descriptor, const std::filesystem::path& url, const AVFormatContext* container)
{
    int result = 0;
    result = av_find_best_stream(const_cast<AVFormatContext*>(container), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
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
        return MVError(MVFFmpegErrorDomain, kProbeInvalidInputCode, MVFFmpegUnsupportedSampleRateMessage(sampleRate));
    }
    const std::string codecName = MVFFmpegSafeString(avcodec_get_name(parameters->codec_id));
    const int64_t bitRate = parameters->bit_rate > 0 ? parameters->bit_rate
        : container->bit_rate > 0                    ? container->bit_rate
                                                     : 0;
    const MVFFmpegResolvedBitDepth depth
        = MVFFmpegResolvedBitDepthForStream(parameters, codecName, sampleRate, channelCount, bitRate);
    const double duration = MVFFmpegPlayedDurationSeconds(stream, container);

    const char* shortName = container->iformat != nullptr ? container->iformat->name : nullptr;
    const char* longName = container->iformat != nullptr ? container->iformat->long_name : nullptr;
    const std::string formatName = MVFFmpegSafeString(shortName);
    const std::string formatLongName = MVFFmpegSafeString(longName);
    const std::string formatDisplayName = MVFFmpegResolvedFormatDisplayName(formatName, url);

    const bool isWAVFamily = MVFFmpegContainerLooksLikeWAVFamily(shortName, longName);
    std::optional<MVFFmpegWaveMetadataProbeResult> wave;
    if (isWAVFamily) {
        wave = MVFFmpegProbeWaveMetadataChunks(descriptor);
    }
    const MVFFmpegWaveMetadataProbeResult* waveProbe = wave ? &*wave : nullptr;

    std::string displayName = MVFFmpegResolvedDisplayNameForURL(url, stream, container);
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
        MVURL::fileURLWithPath(url.string()), container, waveProbe, formatName, formatLongName));
    std::optional<std::string> recordingDevice = detection->displayName;

    std::vector<std::string> roleKeys = MVFFmpegProbeSourceRoleKeys(&parameters->ch_layout, waveProbe);
    const bool ruvuVAR = channelCount > 1 && isWAVFamily && MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(waveProbe);

    auto info = std::make_shared<const MVFFmpegAudioFileInfo>(duration, channelCount, std::move(roleKeys), sampleRate,
        depth.bitDepth, depth.kind, bitRate, std::move(displayName), std::move(artist), tempo, codecName, formatName,
        formatLongName, formatDisplayName, std::move(timecodeRange), std::move(timecodeFrameRate),
        std::move(recordingDevice), std::move(detection), ruvuVAR);
    return info;
}

} // namespace
