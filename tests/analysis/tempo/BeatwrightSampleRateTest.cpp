// The same music gives the same tempo whatever rate its file was written at.

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "support/MVTestSupport.h"

namespace {

// A click track at `bpm`, written at `rate`: a low click on every beat (louder on the first of
// four) and a bright burst halfway between the beats, made of partials from 5 to 19.5 kHz, most
// of them above the analysis band. The same sound at every rate: only the sampling differs.
std::vector<float> clickTrack(double bpm, double seconds, int rate)
{
    const double partials[] = {5100, 6300, 7700, 9100, 10600, 12100, 13900, 15800, 17600, 19500};
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.0f);
    const double interval = 60.0 / bpm;
    for (int beat = 0; beat * interval < seconds; ++beat) {
        const auto on = static_cast<size_t>(std::llround(beat * interval * rate));
        const double gain = beat % 4 == 0 ? 0.8 : 0.5;
        for (size_t n = 0; n < static_cast<size_t>(0.05 * rate) && on + n < samples.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            samples[on + n] += static_cast<float>(gain * std::exp(-t * 60.0) * std::sin(2.0 * M_PI * 180.0 * t));
        }
        const auto off = static_cast<size_t>(std::llround((beat + 0.5) * interval * rate));
        for (size_t n = 0; n < static_cast<size_t>(0.02 * rate) && off + n < samples.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            double value = 0.0;
            for (size_t k = 0; k < std::size(partials); ++k) {
                value += std::sin(2.0 * M_PI * partials[k] * t + 0.3 * static_cast<double>(k * k));
            }
            samples[off + n] += static_cast<float>(0.045 * std::exp(-t * 200.0) * value);
        }
    }
    return samples;
}

} // namespace

TEST(BeatwrightSampleRate, AClickTrackGivesTheSameTempoAndMeterAtEveryRate)
{
    const auto folder = MVTest::makeTemporaryDirectory("beatwright-rates");
    std::optional<double> firstBPM;
    std::string firstMeter;
    for (const int rate : {44100, 48000, 88200, 96000}) {
        SCOPED_TRACE(rate);
        const auto path = folder / ("clicks-" + std::to_string(rate) + ".wav");
        MVTest::writeWavFile(path, clickTrack(104.0, 24.0, rate), 1, rate, true);
        MVError error;
        const auto result
            = BeatwrightAnalyzer::analyzeFileURL(MVURL::fileURLWithPath(path.string()), 0, nullptr, &error);
        ASSERT_TRUE(result) << error.debugDescription();
        const double bpm = (*result)["bpm"].get<double>();
        const std::string meter = (*result)["detectedMeter"].get<std::string>();
        if (!firstBPM) {
            firstBPM = bpm;
            firstMeter = meter;
            // The beat or the clicks and bursts together.
            EXPECT_TRUE(std::fabs(bpm - 104.0) < 0.1 || std::fabs(bpm - 208.0) < 0.2) << bpm;
        }
        EXPECT_NEAR(bpm, *firstBPM, 0.05);
        EXPECT_EQ(meter, firstMeter);
    }
    std::filesystem::remove_all(folder);
}
