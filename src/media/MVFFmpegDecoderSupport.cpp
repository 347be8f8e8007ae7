#include "media/MVFFmpegDecoderSupport.h"

#include <cmath>
#include <mutex>

#include "platform/MVText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace {

const std::string kUnknownFileName = "未知文件";
const std::string kUnknownCodecLabel = "该音频";

std::string titleFrom(const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = av_dict_get(metadata, "title", nullptr, 0);
    return entry != nullptr ? MVTextTrimmingWhitespaceAndNewlines(MVFFmpegSafeString(entry->value)) : std::string();
}

std::mutex& profilerMutex()
{
    static std::mutex mutex;
    return mutex;
}

MVFFmpegStartupProfilerMeasureFunction& registeredProfiler()
{
    static MVFFmpegStartupProfilerMeasureFunction measure;
    return measure;
}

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

std::vector<std::string> MVFFmpegGenericRoleKeysForChannelCount(int64_t channelCount)
{
    std::vector<std::string> keys;
    for (int64_t channel = 1; channel <= channelCount; ++channel) {
        keys.push_back("CH" + std::to_string(channel));
    }
    return keys;
}

std::string MVFFmpegResolvedDisplayNameForURL(const std::filesystem::path& url, const AVStream* stream,
                                              const AVFormatContext* container)
{
    std::string title = stream != nullptr ? titleFrom(stream->metadata) : std::string();
    if (title.empty() && container != nullptr) {
        title = titleFrom(container->metadata);
    }
    if (!title.empty()) {
        return title;
    }
    const std::string fileName = url.filename().string();
    return fileName.empty() ? kUnknownFileName : fileName;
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
    const std::string label =
        MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(MVFFmpegSafeString(avcodec_get_name(codecID))));
    return label.empty() ? kUnknownCodecLabel : label;
}

void MVFFmpegSetStartupProfilerMeasure(MVFFmpegStartupProfilerMeasureFunction measure)
{
    const std::lock_guard<std::mutex> lock(profilerMutex());
    registeredProfiler() = std::move(measure);
}

void MVFFmpegProfileMeasure(const std::string& eventName, const std::function<void()>& block)
{
    MVFFmpegStartupProfilerMeasureFunction measure;
    {
        const std::lock_guard<std::mutex> lock(profilerMutex());
        measure = registeredProfiler();
    }
    bool ran = false;
    if (measure) {
        measure(eventName, [&] {
            ran = true;
            block();
        });
    }
    // The step must run exactly once, even when a profiler skips it.
    if (!ran) {
        block();
    }
}
