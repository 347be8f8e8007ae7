/*
 * Synthesizes audio in memory and hands it to two independent meters or to disk, so that tests can
 * compare figures for identical samples. A Signal starts as silence of fixed length, and each sine
 * call adds into it, so overlapping tones sum. The buffer then goes to measure, measureWithEbur128
 * or writeExtensibleWav; the last two take a bare vector, so its channel count has to be passed
 * along with it. Samples are laid out at kRate, and a different rate argument changes only what a
 * meter is told, without resampling.
 */
#pragma once

// Test signals for the loudness tests: interleaved float buffers built from sine segments at
// given peak levels, measured through MVLoudnessMeasurement or libebur128, and written as WAV
// files with a channel mask.

#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/loudness/MVLoudnessMeasurement.h"
#include "foundation/MVLocalization.h"
#include "support/MVTestSupport.h"

namespace MVLoudnessTest {

// Buffer lengths, sine phase and the WAV header all use this rate, which keeps durations and
// pitches consistent between memory and file.
constexpr int kRate = 48000;

// The interface language for one test, set back to Simplified Chinese afterwards.
struct LanguageScope {
    explicit LanguageScope(MVAppLanguage language) { MVSetStoredAppLanguage(language); }
    // The language is a fixed one, not the one found on entry, so an inner scope does not bring
    // back an outer scope's language.
    ~LanguageScope() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
};

// The sample count stays a multiple of `channels`; frames() and the interleaved indexing depend on
// it.
struct Signal {
    int channels = 2;
    std::vector<float> samples; // interleaved

    // Rounds to whole frames before multiplying by the channel count, so no frame is left partial:
    // 4 s on 5 channels gives 192000 frames and 960000 samples.
    Signal(int channelCount, double seconds)
        : channels(channelCount)
        , samples(static_cast<size_t>(std::llround(seconds * kRate)) * static_cast<size_t>(channelCount), 0.0f)
    {
    }

    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }

    // A sine of `frequency` at a peak level in dBFS on one channel, from `start` for `seconds`.
    void addSine(int channel, double peakDBFS, double start, double seconds, double frequency = 1000.0)
    {
        // Divides by 20 because the level is an amplitude ratio: -20 dBFS becomes 0.1.
        addSineAmplitude(channel, std::pow(10.0, peakDBFS / 20.0), start, seconds, frequency);
    }

    void addSineAmplitude(int channel, double amplitude, double start, double seconds, double frequency = 1000.0)
    {
        // Both ends are rounded from absolute times, so a segment that starts where another stops
        // shares its boundary frame without gap or overlap. `start` must not be negative, since
        // only the end is clamped to the buffer.
        const int64_t first = static_cast<int64_t>(std::llround(start * kRate));
        const int64_t last = std::min<int64_t>(frames(), std::llround((start + seconds) * kRate));
        for (int64_t frame = first; frame < last; ++frame) {
            // Phase counts from frame 0 of the buffer, not from the segment start, so consecutive
            // segments of one frequency join in phase and only the level steps.
            const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(frame) / kRate;
            samples[static_cast<size_t>(frame * channels + channel)] += static_cast<float>(amplitude * std::sin(phase));
        }
    }

    // Consecutive segments of a sine on the given channels: {peak dBFS, seconds} each.
    static Signal sequence(const std::vector<int>& onChannels, int channelCount,
        const std::vector<std::pair<double, double>>& segments, double frequency = 1000.0)
    {
        // The buffer never grows after construction, so the full length is needed before the first
        // sine is added.
        double total = 0.0;
        for (const auto& segment : segments) {
            total += segment.second;
        }
        Signal signal(channelCount, total);
        double start = 0.0;
        for (const auto& [level, seconds] : segments) {
            for (int channel : onChannels) {
                signal.addSine(channel, level, start, seconds, frequency);
            }
            start += seconds;
        }
        return signal;
    }
};

// Measures a whole buffer, fed in pieces of `piece` frames.
inline MVResult<MVLoudnessFigures> measure(
    const Signal& signal, const std::vector<std::string>& roleKeys, int64_t piece = 4096, int rate = kRate)
{
    auto created = MVLoudnessMeasurement::create(signal.channels, rate, roleKeys);
    if (!created) {
        return created.error();
    }
    // The last piece may be shorter: 48000 frames in pieces of 4096 make 11 full pieces and one of
    // 2944. `piece` must be positive or the loop would not advance.
    for (int64_t done = 0; done < signal.frames(); done += piece) {
        const int64_t frames = std::min(piece, signal.frames() - done);
        if (auto error = (*created)->process(signal.samples.data() + done * signal.channels, frames)) {
            return *error;
        }
    }
    return (*created)->finish();
}

// libebur128's figures for the same buffer (momentary and short-term read every 100 ms).
inline MVLoudnessFigures measureWithEbur128(
    const std::vector<float>& samples, int channels, const std::vector<std::string>& roleKeys, int rate = kRate)
{
    ebur128_state* meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_M | EBUR128_MODE_TRUE_PEAK);
    // `roleKeys` needs an entry for each channel. LFE is left out of the loudness sum, LS and RS
    // get the surround weight, and other keys count at weight 1 through EBUR128_LEFT.
    for (int channel = 0; channel < channels; ++channel) {
        const std::string& key = roleKeys[static_cast<size_t>(channel)];
        ebur128_set_channel(meter, static_cast<unsigned>(channel),
            key == "LFE"      ? EBUR128_UNUSED
                : key == "LS" ? EBUR128_LEFT_SURROUND
                : key == "RS" ? EBUR128_RIGHT_SURROUND
                              : EBUR128_LEFT);
    }
    // 100 ms, or 4800 frames at 48 kHz. Only whole blocks are fed, so a shorter tail does not
    // enter these figures.
    const size_t block = static_cast<size_t>(rate / 10);
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    // Starting at minus infinity lets silence stay minus infinity instead of showing as 0 LUFS,
    // which would be very loud.
    double momentaryMax = -HUGE_VAL;
    double shortTermMax = -HUGE_VAL;
    for (size_t done = 0; done + block <= frames; done += block) {
        ebur128_add_frames_float(meter, samples.data() + done * static_cast<size_t>(channels), block);
        double value = 0.0;
        if (ebur128_loudness_momentary(meter, &value) == EBUR128_SUCCESS) {
            momentaryMax = std::max(momentaryMax, value);
        }
        if (ebur128_loudness_shortterm(meter, &value) == EBUR128_SUCCESS) {
            shortTermMax = std::max(shortTermMax, value);
        }
    }
    MVLoudnessFigures figures;
    ebur128_loudness_global(meter, &figures.integratedLoudnessLUFS);
    ebur128_loudness_range(meter, &figures.loudnessRangeLU);
    double peak = 0.0;
    for (int channel = 0; channel < channels; ++channel) {
        double value = 0.0;
        ebur128_true_peak(meter, static_cast<unsigned>(channel), &value);
        // libebur128 reports true peak as a linear value per channel; the highest one is converted
        // to decibels below, so 0.5 becomes about -6.02 dBTP.
        peak = std::max(peak, value);
    }
    figures.truePeakDBTP = 20.0 * std::log10(peak);
    figures.momentaryMaxLUFS = momentaryMax;
    figures.shortTermMaxLUFS = shortTermMax;
    ebur128_destroy(&meter);
    return figures;
}

// A float WAV (WAVE_FORMAT_EXTENSIBLE) with the given channel mask.
inline void writeExtensibleWav(
    const std::filesystem::path& path, const std::vector<float>& interleaved, int channels, uint32_t channelMask)
{
    std::vector<uint8_t> b;
    // Byte by byte: GCC's overflow warning misreads a range insert into a growing vector.
    auto tag = [&b](const char* text) {
        for (int index = 0; index < 4; ++index) {
            b.push_back(static_cast<uint8_t>(text[index]));
        }
    };
    // Writes the low byte first, as RIFF requires: put(0xFFFE, 2) appends FE, then FF.
    auto put = [&b](uint64_t value, int bytes) {
        for (int index = 0; index < bytes; ++index) {
            b.push_back(static_cast<uint8_t>(value >> (8 * index)));
        }
    };
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 4);
    tag("RIFF");
    // The RIFF size excludes its own tag and size field: 4 for "WAVE", 8 + 40 for the fmt chunk, 8
    // for the data chunk header, then the samples.
    put(4 + 8 + 40 + 8 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(40, 4);
    put(0xFFFE, 2);
    put(static_cast<uint64_t>(channels), 2);
    put(kRate, 4);
    // Bytes per second, then bytes per frame: 1152000 and 24 for six channels.
    put(static_cast<uint64_t>(kRate) * static_cast<uint64_t>(channels) * 4, 4);
    put(static_cast<uint64_t>(channels) * 4, 2);
    put(32, 2);
    // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
    // format GUID.
    put(22, 2);
    put(32, 2);
    put(channelMask, 4);
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    const uint8_t floatFormat[16]
        = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (const uint8_t byte : floatFormat) {
        b.push_back(byte);
    }
    tag("data");
    put(dataBytes, 4);
    for (const float sample : interleaved) {
        uint32_t raw = 0;
        // Copies the bit pattern, since a cast to an integer would convert the sample's value
        // instead.
        std::memcpy(&raw, &sample, 4);
        put(raw, 4);
    }
    MVTest::writeFileBytes(path, b);
}

} // namespace MVLoudnessTest
