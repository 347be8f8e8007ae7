/*
 * Decides which bit depth and sample kind to show for a stream. A gate first settles whether a
 * depth may be shown at all. Behind it, a depth stated in the codec parameters wins, then the
 * width of a floating-point sample format, and for PCM alone an estimate from the bit rate. In the
 * resolved result, kind 2 means floating point, 1 a depth not known to be floating point, and 0 no
 * depth.
 */
#include "media/MVFFmpegBitDepth.h"

#include <cmath>

#include "platform/MVText.h"

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/samplefmt.h>
}

namespace {

bool isPCMCodecName(std::string_view codecName)
{
    return MVTextLowercase(codecName).starts_with("pcm_");
}

} // namespace

bool MVFFmpegCodecShouldExposeBitDepth(const AVCodecParameters* parameters, std::string_view codecName)
{
    // Tested before the null check, so a PCM name gives true even with null parameters; a caller
    // must still check the pointer before reading it.
    if (isPCMCodecName(codecName)) {
        return true;
    }
    if (parameters == nullptr) {
        return false;
    }
    // The descriptor is null for an identifier FFmpeg has no entry for, which counts as not
    // lossless.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0
        && MVFFmpegDirectBitDepth(parameters) > 0;
}

int64_t MVFFmpegDirectBitDepth(const AVCodecParameters* parameters)
{
    if (parameters == nullptr) {
        return 0;
    }
    if (parameters->bits_per_raw_sample > 0) {
        return parameters->bits_per_raw_sample;
    }
    return parameters->bits_per_coded_sample > 0 ? parameters->bits_per_coded_sample : 0;
}

int64_t MVFFmpegBitDepthKindForCodecID(AVCodecID)
{
    return 0;
}

int64_t MVFFmpegBitDepthKindForSampleFormat(int sampleFormat)
{
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        return 2;
    default:
        return 0;
    }
}

int64_t MVFFmpegResolvedBitDepthKind(const AVCodecParameters* parameters, std::string_view codecName)
{
    if (parameters == nullptr) {
        return 0;
    }
    if (const int64_t byCodec = MVFFmpegBitDepthKindForCodecID(parameters->codec_id); byCodec != 0) {
        return byCodec;
    }
    // The sample format decides the kind for PCM only; another lossless codec with a stated depth
    // gets 1 even if it decodes to float.
    if (isPCMCodecName(codecName)) {
        if (const int64_t byFormat = MVFFmpegBitDepthKindForSampleFormat(parameters->format); byFormat != 0) {
            return byFormat;
        }
    }
    return MVFFmpegCodecShouldExposeBitDepth(parameters, codecName) && MVFFmpegDirectBitDepth(parameters) > 0 ? 1 : 0;
}

int64_t MVFFmpegResolvedFloatingPointBitDepth(int sampleFormat)
{
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        return 32;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        return 64;
    default:
        return 0;
    }
}

MVFFmpegResolvedBitDepth MVFFmpegResolvedBitDepthForStream(const AVCodecParameters* parameters,
    std::string_view codecName, int64_t sampleRate, int64_t channelCount, int64_t bitRate)
{
    MVFFmpegResolvedBitDepth resolved;
    if (parameters == nullptr || !MVFFmpegCodecShouldExposeBitDepth(parameters, codecName)) {
        return resolved;
    }
    const int64_t stated = MVFFmpegDirectBitDepth(parameters);
    resolved.kind = MVFFmpegResolvedBitDepthKind(parameters, codecName);
    if (resolved.kind == 2) {
        resolved.bitDepth = stated > 0 ? stated : MVFFmpegResolvedFloatingPointBitDepth(parameters->format);
    }
    if (resolved.bitDepth <= 0) {
        resolved.bitDepth = stated;
    }
    // Uncompressed audio satisfies rate = sample rate × channels × bits, so 2304000 / (48000 × 2)
    // gives 24.
    if (resolved.bitDepth <= 0 && isPCMCodecName(codecName) && sampleRate > 0 && channelCount > 0 && bitRate > 0) {
        const double estimate
            = static_cast<double>(bitRate) / (static_cast<double>(sampleRate) * static_cast<double>(channelCount));
        // Keeps huge quotients away from llround, whose result must fit its integer type.
        if (estimate < 1000.0) {
            const int64_t rounded = std::llround(estimate);
            // The tolerance allows for container overhead: at 44100 Hz stereo, 1420000 gives 16.10
            // and becomes 16, while 1450000 gives 16.44 and is refused.
            if (rounded >= 1 && rounded <= 64 && std::fabs(estimate - static_cast<double>(rounded)) <= 0.2) {
                resolved.bitDepth = rounded;
            }
        }
    }
    // An estimated integer depth arrives here with kind 0, because the kind was resolved from the
    // stated depth alone.
    if (resolved.bitDepth > 0 && resolved.kind == 0) {
        resolved.kind = 1;
    }
    if (resolved.bitDepth <= 0) {
        resolved = {};
    }
    return resolved;
}
