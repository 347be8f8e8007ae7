#pragma once

// Small tempo fixtures written by the tests: drum patterns as Standard MIDI Files (rendered by
// the built-in synthesizer when analysed) and click tracks as WAV files.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/MVMIDITestFiles.h"
#include "support/MVTestSupport.h"

namespace MVTempoTestFiles {

// A drum pattern of `bars` bars of `meter` beats at `bpm`: kick on the downbeat (and on beat 3 in
// 4/4), snare on the other beats, closed hi-hat on the eighths.
inline std::filesystem::path writeDrums(const std::filesystem::path& path, double bpm, int bars, int meter = 4)
{
    using namespace MVMIDITestFiles;
    const uint16_t division = 480;
    std::vector<Event> events = {tempo(0, static_cast<uint32_t>(std::llround(60'000'000.0 / bpm)))};
    for (int beat = 0; beat < bars * meter; ++beat) {
        const uint64_t tick = static_cast<uint64_t>(beat) * division;
        const int place = beat % meter;
        const int drum = place == 0 || (meter == 4 && place == 2) ? 36 : 38;
        events.push_back(noteOn(tick, 9, drum, place == 0 ? 120 : 100));
        events.push_back(noteOff(tick + 120, 9, drum));
        for (uint64_t half : {uint64_t{0}, uint64_t{240}}) {
            events.push_back(noteOn(tick + half, 9, 42, 70));
            events.push_back(noteOff(tick + half + 60, 9, 42));
        }
    }
    MVTest::writeFileBytes(path, file(0, division, {trackData(events)}));
    return path;
}

// A mono 44.1 kHz click track: a 10 ms decaying 1 kHz burst on every beat at `bpm`, the first
// beat of each bar of `meter` beats twice as loud, starting at `offset` seconds.
inline std::filesystem::path writeClicks(
    const std::filesystem::path& path, double bpm, double seconds, int meter = 4, double offset = 0.0)
{
    const int rate = 44100;
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.0f);
    const double interval = 60.0 / bpm;
    for (int beat = 0;; ++beat) {
        const double start = offset + beat * interval;
        const auto first = static_cast<size_t>(std::llround(start * rate));
        if (first >= samples.size()) {
            break;
        }
        const float gain = beat % meter == 0 ? 0.8f : 0.4f;
        for (size_t n = 0; n < static_cast<size_t>(0.01 * rate) && first + n < samples.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            samples[first + n] += gain * static_cast<float>(std::exp(-t * 400.0) * std::sin(2.0 * M_PI * 1000.0 * t));
        }
    }
    MVTest::writeWavFile(path, samples, 1, rate, false);
    return path;
}

} // namespace MVTempoTestFiles
