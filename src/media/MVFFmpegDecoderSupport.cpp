/*
 * Turns raw FFmpeg values and file names into values the decoder and probe can use without further
 * checks. Absent or unusable input becomes 0, an empty string or a fixed label instead of an
 * error. The duration helper builds on the others: it checks the time base, looks for a moving
 * picture and normalises its result last. The profiling wrapper stands apart and guards against a
 * hook that does not run its step.
 */
#include "media/MVFFmpegDecoderSupport.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVStartupProfiler.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "platform/MVText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace {

const std::string kSupportUnknownFileName = "未知文件";
const std::string kUnknownCodecLabel = "该音频";

} // namespace

int64_t MVFFmpegResolvedChannelCount(const AVChannelLayout* layout)
{
    return layout != nullptr && layout->nb_channels > 0 ? layout->nb_channels : 0;
}

int64_t MVFFmpegResolvedPositiveSampleRate(int64_t preferred, int64_t fallback)
{
    if (preferred > 0) {
        return preferred;
    }
    return fallback > 0 ? fallback : 0;
}

std::string MVFFmpegSafeString(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return {};
    }
    std::string value(text);
    // Bytes that are not valid UTF-8 are dropped whole, not repaired, so callers see them as an
    // absent name.
    return MVTextIsValidUTF8(value) ? value : std::string();
}

bool MVFFmpegTimeBaseIsValid(AVRational timeBase)
{
    return timeBase.num > 0 && timeBase.den > 0;
}

double MVFFmpegNormalizedFiniteNonNegativeDouble(double value)
{
    return std::isfinite(value) && value >= 0.0 ? value : 0.0;
}

bool MVFFmpegContainerHasMovingPicture(const AVFormatContext* container)
{
    for (unsigned index = 0; container != nullptr && index < container->nb_streams; ++index) {
        const AVStream* stream = container->streams[index];
        // Cover art also appears as a video stream; the attached-picture flag is what separates it
        // from real video.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return true;
        }
    }
    return false;
}

// Both pointers must be non-null. For example, an audio duration of 441000 in a 1/44100 time base
// is 10 s, and a container duration of 12500000 microseconds is 12.5 s. The result is 10 s with
// only a cover present, and 12.5 s with a moving picture.
double MVFFmpegPlayedDurationSeconds(const AVStream* audio, const AVFormatContext* container)
{
    const bool containerStatesDuration = container->duration > 0 && container->duration != AV_NOPTS_VALUE;
    const double containerDuration = static_cast<double>(container->duration) / 1000000.0;
    double duration = 0;
    if (audio->duration > 0 && audio->duration != AV_NOPTS_VALUE && MVFFmpegTimeBaseIsValid(audio->time_base)) {
        duration = static_cast<double>(audio->duration) * av_q2d(audio->time_base);
    } else if (containerStatesDuration) {
        duration = containerDuration;
    }
    if (containerStatesDuration && MVFFmpegContainerHasMovingPicture(container)) {
        duration = std::max(duration, containerDuration);
    }
    return MVFFmpegNormalizedFiniteNonNegativeDouble(duration);
}

std::vector<std::string> MVFFmpegGenericRoleKeysForChannelCount(int64_t channelCount)
{
    std::vector<std::string> keys;
    for (int64_t channel = 1; channel <= channelCount; ++channel) {
        keys.push_back("CH" + std::to_string(channel));
    }
    return keys;
}

std::string MVFFmpegResolvedDisplayNameForURL(
    const std::filesystem::path& url, const AVStream* stream, const AVFormatContext* container)
{
    const MVOptionalText title
        = MVFFmpegMetadataValueFromStreamOrContainer(stream != nullptr ? stream->metadata : nullptr,
            container != nullptr ? container->metadata : nullptr, {"title"}, {}, {});
    if (title && !title->empty()) {
        // A file with two title tags shows the first, not both run together.
        return MVFFmpegFirstOfJoinedTagValues(*title);
    }
    // A path that ends in a separator has an empty filename, which is when the fixed label is
    // used.
    const std::string fileName = url.filename().string();
    return fileName.empty() ? kSupportUnknownFileName : fileName;
}

std::string MVFFmpegCodecDisplayLabelForID(AVCodecID codecID)
{
    switch (codecID) {
    case AV_CODEC_ID_AC3:
        return "AC-3";
    case AV_CODEC_ID_DTS:
        return "DTS";
    case AV_CODEC_ID_MLP:
        return "MLP";
    case AV_CODEC_ID_EAC3:
        return "E-AC-3";
    case AV_CODEC_ID_TRUEHD:
        return "TrueHD";
    default:
        break; // FFmpeg 5.1 has no AC-4 codec identifier.
    }
    // The name is checked for UTF-8 before it is trimmed and upper-cased, so a null or invalid
    // name ends in the generic label.
    const std::string label
        = MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(MVFFmpegSafeString(avcodec_get_name(codecID))));
    return label.empty() ? kUnknownCodecLabel : label;
}

void MVFFmpegProfileMeasure(const std::string& eventName, const std::function<void()>& block)
{
    bool ran = false;
    // The lambda captures by reference, so the hook has to call it before returning; a call kept
    // for later would use dead variables.
    MVStartupProfilerMeasureThroughHook(eventName, [&] {
        ran = true;
        block();
    });
    // The step must run, even through a hook that skips it.
    if (!ran) {
        block();
    }
}
