// Audio without a pulse gets no tempo: the pulse measure on generated signals, and the whole
// analysis of noise, a held chord and mains hum through the facade.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "analysis/tempo/BeatwrightPulseEvidence.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "analysis/tempo/MVTempoTestFiles.h"
#include "foundation/MVLocalization.h"
#include "platform/MVCancellation.h"

namespace {

constexpr double kRate = 22050.0;

std::vector<float> whiteNoise(double seconds, double rate, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.2f);
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (float& sample : samples) {
        sample = normal(random);
    }
    return samples;
}

// Noise whose power falls with frequency: white noise through a leaky integrator.
std::vector<float> brownNoise(double seconds, double rate, unsigned seed)
{
    std::vector<float> samples = whiteNoise(seconds, rate, seed);
    float level = 0.0f;
    for (float& sample : samples) {
        level = 0.998f * level + 0.05f * sample;
        sample = level;
    }
    return samples;
}

// Tones held for the whole signal, each with `harmonics` partials falling as 1/h: a chord of
// equal-tempered notes beats slowly where the partials of its fifth and third nearly meet.
std::vector<float> heldTones(const std::vector<double>& frequencies, int harmonics, double seconds, double rate)
{
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0.0;
        for (double frequency : frequencies) {
            for (int h = 1; h <= harmonics; ++h) {
                value += std::sin(2.0 * M_PI * frequency * h * t + 0.3 * h) / h;
            }
        }
        samples[i] = static_cast<float>(0.1 * value);
    }
    return samples;
}

std::vector<float> hum(double mains, double seconds, double rate)
{
    std::vector<float> samples = heldTones({mains}, 7, seconds, rate);
    const std::vector<float> hiss = whiteNoise(seconds, rate, 11);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] += 0.01f * hiss[i];
    }
    return samples;
}

// Decaying piano-like tones on every beat at `bpm` over quiet noise.
std::vector<float> beats(double bpm, double seconds, double rate)
{
    std::vector<float> samples = whiteNoise(seconds, rate, 5);
    for (float& sample : samples) {
        sample *= 0.02f;
    }
    const double interval = 60.0 / bpm;
    for (int beat = 0; beat * interval < seconds; ++beat) {
        const auto first = static_cast<size_t>(beat * interval * rate);
        const double pitch = beat % 4 == 0 ? 220.0 : 330.0;
        for (size_t n = 0; n < static_cast<size_t>(0.3 * rate) && first + n < samples.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            samples[first + n] += static_cast<float>(0.5 * std::exp(-t * 12.0) * std::sin(2.0 * M_PI * pitch * t));
        }
    }
    return samples;
}

// A held A major chord whose level swells on every beat at `bpm`: a 50 ms rise to full level, then
// a decay towards a fifth of it. Bowed or swelled accents on a steady beat, without an attack that
// lights up new frequencies.
std::vector<float> swells(double bpm, double seconds, double rate)
{
    std::vector<float> samples = whiteNoise(seconds, rate, 9);
    const double interval = 60.0 / bpm;
    constexpr double kRise = 0.05;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = std::fmod(t, interval);
        const double swell
            = phase < kRise ? 0.5 - 0.5 * std::cos(M_PI * phase / kRise) : std::exp(-4.0 * (phase - kRise));
        double chord = 0.0;
        for (const double frequency : {220.0, 277.18, 329.63}) {
            for (int h = 1; h <= 4; ++h) {
                chord += std::sin(2.0 * M_PI * frequency * h * t + h) / h;
            }
        }
        samples[i] = static_cast<float>(0.1 * (0.2 + 0.8 * swell) * chord + 0.015 * samples[i]);
    }
    return samples;
}

struct Case {
    const char* name;
    std::function<std::vector<float>()> make;
    bool pulse;
};

class LanguageScope {
public:
    explicit LanguageScope(int64_t language)
        : m_previous(MVStoredAppLanguage())
    {
        MVSetStoredAppLanguage(language);
    }
    ~LanguageScope() { MVSetStoredAppLanguage(m_previous); }

private:
    int64_t m_previous;
};

} // namespace

TEST(BeatwrightPulseEvidence, NoiseChordsAndHumHaveNoPulseAndBeatsHaveOne)
{
    const std::vector<Case> cases = {
        {"white noise", [] { return whiteNoise(30, kRate, 1); }, false},
        {"brown noise", [] { return brownNoise(30, kRate, 2); }, false},
        {"held C major chord",
            [] {
                return heldTones({261.63, 329.63, 392.0}, 6, 30, kRate);
            },
            false},
        {"50 Hz hum", [] { return hum(50.0, 30, kRate); }, false},
        {"60 Hz hum", [] { return hum(60.0, 30, kRate); }, false},
        {"tones at 96 BPM", [] { return beats(96.0, 30, kRate); }, true},
        {"tones at 150 BPM", [] { return beats(150.0, 30, kRate); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeatwrightPulseEvidence evidence = BeatwrightMeasurePulse(c.make(), kRate);
        EXPECT_TRUE(evidence.measured);
        EXPECT_EQ(evidence.hasPulse, c.pulse)
            << "transient share " << evidence.transientShare << ", periodicity " << evidence.periodicity;
    }
    // The period that stands out is the beat's, or twice or half of it.
    const double period = BeatwrightMeasurePulse(beats(96.0, 30, kRate), kRate).periodBPM;
    const double octaves = std::log2(period / 96.0);
    EXPECT_NEAR(octaves, std::round(octaves), 0.04) << period;
    EXPECT_LE(std::fabs(octaves), 1.04) << period;
}

// Soft attacks on a steady beat fail the transient test but recur far more regularly than any audio
// without a pulse: a soft pulse, which noise, held tones and hum never are.
TEST(BeatwrightPulseEvidence, SwellsOnASteadyBeatAreASoftPulseAndNoiseOrHeldTonesAreNot)
{
    const BeatwrightPulseEvidence soft = BeatwrightMeasurePulse(swells(100.0, 30, kRate), kRate);
    EXPECT_TRUE(soft.measured);
    EXPECT_LT(soft.transientPeak, BeatwrightPulseMinimumTransientPeak);
    EXPECT_FALSE(soft.hasPulse);
    EXPECT_TRUE(soft.softPulse) << "transient peak " << soft.transientPeak << ", periodicity " << soft.periodicity;
    EXPECT_TRUE(BeatwrightPulseConfirmedByGrid(soft, 100.0)) << soft.periodBPM;

    const std::vector<Case> cases = {
        {"white noise", [] { return whiteNoise(30, kRate, 1); }, false},
        {"brown noise", [] { return brownNoise(30, kRate, 2); }, false},
        {"held C major chord",
            [] {
                return heldTones({261.63, 329.63, 392.0}, 6, 30, kRate);
            },
            false},
        {"50 Hz hum", [] { return hum(50.0, 30, kRate); }, false},
        {"tones at 96 BPM", [] { return beats(96.0, 30, kRate); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeatwrightPulseEvidence evidence = BeatwrightMeasurePulse(c.make(), kRate);
        EXPECT_EQ(evidence.hasPulse, c.pulse);
        EXPECT_FALSE(evidence.softPulse) << "transient peak " << evidence.transientPeak << ", periodicity "
                                         << evidence.periodicity;
        EXPECT_FALSE(BeatwrightPulseConfirmedByGrid(evidence, evidence.periodBPM));
    }
}

// A soft beat half buried under noise recurs less regularly than a clean one, yet still far more
// than anything without a pulse: swells at 100 BPM under noise reach a periodicity of about 14 (as
// orchestral tracks with a soft steady beat do), buried deeper they fall to what noise reaches.
TEST(BeatwrightPulseEvidence, ASoftBeatUnderNoiseIsASoftPulseUntilItRecursNoMoreThanNoise)
{
    const auto buried = [](double noise, double seconds) {
        std::vector<float> samples = swells(100.0, seconds, kRate);
        const std::vector<float> hiss = whiteNoise(seconds, kRate, 11);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] += static_cast<float>(noise * hiss[i]);
        }
        return samples;
    };
    const struct {
        const char* name;
        std::vector<float> samples;
        bool soft;
    } cases[] = {
        {"swells under noise", buried(0.16, 30), true},
        {"swells buried deeper", buried(0.2, 20), false},
        {"the noise alone",
            [] {
                std::vector<float> hiss = whiteNoise(30, kRate, 11);
                for (float& sample : hiss) {
                    sample *= 0.16F;
                }
                return hiss;
            }(),
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BeatwrightPulseEvidence evidence = BeatwrightMeasurePulse(c.samples, kRate);
        EXPECT_TRUE(evidence.measured);
        EXPECT_FALSE(evidence.hasPulse);
        EXPECT_EQ(evidence.softPulse, c.soft) << "transient peak " << evidence.transientPeak << ", periodicity "
                                              << evidence.periodicity << " at " << evidence.periodBPM;
        EXPECT_EQ(BeatwrightPulseConfirmedByGrid(evidence, 100.0), c.soft);
    }
    // The first is as soft as the tracks' beats: well under twice what audio without a pulse reaches.
    const BeatwrightPulseEvidence soft = BeatwrightMeasurePulse(cases[0].samples, kRate);
    EXPECT_LT(soft.periodicity, 15.0);
    EXPECT_NEAR(soft.periodBPM, 100.0, 1.0);
}

// A soft pulse counts only for a grid that beats at its period, or twice or half of it.
TEST(BeatwrightPulseEvidence, ASoftPulseIsConfirmedOnlyByAGridAtItsPeriod)
{
    BeatwrightPulseEvidence evidence;
    evidence.measured = true;
    evidence.hasPulse = false;
    evidence.softPulse = true;
    evidence.periodBPM = 100.0;
    const std::vector<std::pair<double, bool>> grids = {{100.0, true}, {96.1, true}, {103.9, true}, {50.0, true},
        {200.0, true}, {207.9, true}, {95.9, false}, {104.1, false}, {150.0, false}, {66.7, false}, {133.3, false},
        {25.0, false}, {400.0, false}, {0.0, false}, {-100.0, false}, {std::nan(""), false}, {INFINITY, false}};
    for (const auto& [grid, confirmed] : grids) {
        SCOPED_TRACE(grid);
        EXPECT_EQ(BeatwrightPulseConfirmedByGrid(evidence, grid), confirmed);
    }
    evidence.softPulse = false;
    EXPECT_FALSE(BeatwrightPulseConfirmedByGrid(evidence, 100.0));
    evidence.softPulse = true;
    evidence.periodBPM = 0.0;
    EXPECT_FALSE(BeatwrightPulseConfirmedByGrid(evidence, 100.0));
}

TEST(BeatwrightPulseEvidence, TooShortOrEmptyAudioIsNotJudged)
{
    for (const std::vector<float>& samples : {std::vector<float>(), whiteNoise(5, kRate, 3)}) {
        const BeatwrightPulseEvidence evidence = BeatwrightMeasurePulse(samples, kRate);
        EXPECT_FALSE(evidence.measured);
        EXPECT_TRUE(evidence.hasPulse);
    }
    EXPECT_FALSE(BeatwrightMeasurePulse(whiteNoise(30, kRate, 3), 0.0).measured);
    // Digital silence has nothing that rises: measured, and no pulse.
    const BeatwrightPulseEvidence silence = BeatwrightMeasurePulse(std::vector<float>(30 * 22050, 0.0f), kRate);
    EXPECT_TRUE(silence.measured);
    EXPECT_FALSE(silence.hasPulse);
}

// The measure reads the whole track at once; a cancelled analysis does not wait for it.
TEST(BeatwrightPulseEvidence, ACancelledAnalysisStopsTheMeasure)
{
    const std::vector<float> samples = whiteNoise(60, kRate, 5); // 6,000 frames of 10 ms
    int asked = 0;
    MVCancellationScope scope([&asked] { return ++asked > 1; }); // stop at the second question
    EXPECT_THROW(BeatwrightMeasurePulse(samples, kRate), MVCancelledOperation);
    EXPECT_EQ(asked, 2);
}

TEST(BeatwrightPulseEvidence, AudioWithoutAPulseGetsNoTempoFromTheAnalyzer)
{
    LanguageScope english(MVAppLanguageEnglish);
    const auto folder = MVTest::makeTemporaryDirectory("pulse-evidence");
    const double rate = 44100.0;
    const std::vector<std::pair<const char*, std::vector<float>>> files = {
        {"pink-ish.wav", brownNoise(30, rate, 4)},
        {"chord.wav", heldTones({261.63, 329.63, 392.0}, 6, 30, rate)},
        {"hum.wav", hum(50.0, 30, rate)},
    };
    for (const auto& [name, samples] : files) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        MVTest::writeWavFile(path, samples, 1, 44100, false);
        MVError error;
        const auto result = MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(path.string()), 0, {}, {}, &error);
        ASSERT_TRUE(result) << error.debugDescription();
        EXPECT_FALSE(result->hasBPM()) << result->bpm() << " BPM, risk " << result->riskLevel().value_or("");
        EXPECT_EQ(result->bpm(), 0.0);
        EXPECT_EQ(result->detailMessage().value_or(""), "No reliable BPM found");
    }
    // Swells on a steady beat get theirs, as a doubted reading.
    {
        const auto path = folder / "swells.wav";
        MVTest::writeWavFile(path, swells(100.0, 30, rate), 1, 44100, false);
        MVError error;
        const auto result = MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(path.string()), 0, {}, {}, &error);
        ASSERT_TRUE(result) << error.debugDescription();
        EXPECT_TRUE(result->hasBPM()) << result->detailMessage().value_or("");
        EXPECT_NEAR(result->bpm(), 100.0, 0.5);
        EXPECT_NE(result->riskLevel().value_or(""), "low");
    }
    // Music with a beat still gets its tempo.
    const auto drums = MVTempoTestFiles::writeDrums(folder / "drums.mid", 120.0, 16);
    MVError error;
    const auto result = MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(drums.string()), 0, {}, {}, &error);
    ASSERT_TRUE(result) << error.debugDescription();
    EXPECT_TRUE(result->hasBPM());
    EXPECT_NEAR(result->bpm(), 120.0, 0.05);
    std::filesystem::remove_all(folder);
}
