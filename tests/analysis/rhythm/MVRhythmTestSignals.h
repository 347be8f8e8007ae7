#pragma once

// Signals generated for the rhythm tests: click tracks and spike curves.

#include <cmath>
#include <cstddef>
#include <vector>

namespace MVRhythmTest {

inline constexpr double kSampleRate = 22050.0;
// Spectrogram frames per second at 22,050 Hz (hop 128).
inline constexpr double kFrameRate = 172.265625;

// A click track: a 10 ms decaying 1 kHz burst every 60 / bpm seconds, starting at 0.
inline std::vector<float> clickTrack(double seconds, double bpm, double sampleRate = kSampleRate)
{
    const size_t count = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<float> samples(count, 0.0f);
    const double period = 60.0 / bpm * sampleRate;
    const size_t burst = static_cast<size_t>(0.01 * sampleRate);
    for (double onset = 0; onset < static_cast<double>(count); onset += period) {
        const size_t start = static_cast<size_t>(onset);
        for (size_t i = 0; i < burst && start + i < count; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            samples[start + i] = static_cast<float>(0.8 * std::exp(-t * 400.0) * std::sin(2.0 * M_PI * 1000.0 * t));
        }
    }
    return samples;
}

// A curve of `count` zeros with a 1 every `period` frames from frame 0.
inline std::vector<float> spikeCurve(size_t count, size_t period)
{
    std::vector<float> curve(count, 0.0f);
    for (size_t i = 0; i < count; i += period) {
        curve[i] = 1.0f;
    }
    return curve;
}

} // namespace MVRhythmTest

namespace MVRhythmTest {

// A 440 Hz tone swelling linearly from silence to full level: smooth, steadily rising
// activation whose periodicity is high everywhere, so the fast evidence counts as clear.
inline std::vector<float> swell(double seconds, double sampleRate = kSampleRate)
{
    const size_t count = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        samples[i] = static_cast<float>((t / seconds) * std::sin(2.0 * M_PI * 440.0 * t));
    }
    return samples;
}

} // namespace MVRhythmTest
