/*
 * Tests the path from raw samples to rhythm evidence: input gates, log spectrogram, band curves
 * and the choice between a fast level of four bands and an enhanced level of six that uses
 * percussive and harmonic masks. The two band tests rebuild the curves frame by frame from the
 * extractor's own spectrogram and demand bit-equal results, so weights, bin ranges and summing
 * order here must change together with the extractor. Synthetic input steers the choice of path:
 * silence gives weak evidence and a swell gives clear evidence. The profiler scenario runs in a
 * child process, because it needs profiling switched on through the environment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"
#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "analysis/rhythm/MVRhythmTestSignals.h"
#include "support/MVTestSupport.h"

using MVRhythmTest::clickTrack;
using MVRhythmTest::kSampleRate;

namespace {

// The first text answers fewer than 2,048 samples, a null pointer or an unusable rate, the second
// a segment of under 16 frames. Both refusals carry the same domain and code, so the text is what
// tells them apart.
const char* const kTooFewSamples = "分段音频不足，无法提取多带节奏证据。";
const char* const kTooFewFrames = "分析段长度不足以建立稳定节奏证据。";
constexpr uint64_t kSegmentSamples = 264600; // 12 s at 22,050 Hz

std::vector<std::string> identifiersOf(const std::vector<MVRhythmBandFeaturesPtr>& bands)
{
    std::vector<std::string> identifiers;
    for (const auto& band : bands) {
        identifiers.push_back(band->identifier());
    }
    return identifiers;
}

// An empty list counts as all zero, so a length that matters needs its own check. NaN compares
// unequal to zero and makes the answer false.
bool allZero(const std::vector<float>& values)
{
    for (float value : values) {
        if (value != 0.0f) {
            return false;
        }
    }
    return true;
}

bool allZero(const std::vector<double>& values)
{
    for (double value : values) {
        if (value != 0.0) {
            return false;
        }
    }
    return true;
}

// The order matters as much as the names, since the tests below pick bands by position, with low
// first and full last.
const std::vector<std::string> kMonoFastBands = {"mono-core-low", "mono-core-mid", "mono-core-high", "mono-core-full"};
const std::vector<std::string> kMonoEnhancedBands
    = {"mono-perc-low", "mono-perc-mid", "mono-perc-high", "mono-perc-full", "mono-mix-full", "mono-harm-full"};

// A missing entry or key reads 0, so an expected count of 1 fails cleanly instead of following a
// null pointer. A stored 0 looks the same as a missing entry, which is why absence is checked with
// count() on the snapshot.
int64_t entryValue(const MVValue::Dictionary& snapshot, const std::string& name, const std::string& key)
{
    const auto found = snapshot.find(name);
    const MVValue* value = found != snapshot.end() ? found->second.find(key) : nullptr;
    return value != nullptr ? value->integerValue() : 0;
}

} // namespace

TEST(MVMultiBandRhythmExtractor, InputGates)
{
    const std::vector<float> samples = clickTrack(1, 120);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Frames are 2,048 samples long and start 128 apart. 3,967 samples give (3967 - 2048) / 128 =
    // 14.99, cut to 14, plus the first frame, so 15 frames and a refusal. One more sample makes
    // the sixteenth frame.
    const struct {
        const char* label;
        const float* pointer;
        uint64_t count;
        double rate;
        const char* description;
    } cases[] = {
        {"2,047 samples", samples.data(), 2047, kSampleRate, kTooFewSamples},
        {"null samples", nullptr, 10000, kSampleRate, kTooFewSamples},
        {"rate 0", samples.data(), 10000, 0.0, kTooFewSamples},
        {"negative rate", samples.data(), 10000, -1.0, kTooFewSamples},
        {"NaN rate", samples.data(), 10000, nan, kTooFewSamples},
        {"infinite rate", samples.data(), 10000, std::numeric_limits<double>::infinity(), kTooFewSamples},
        {"2,048 samples: one frame", samples.data(), 2048, kSampleRate, kTooFewFrames},
        {"3,967 samples: 15 frames", samples.data(), 3967, kSampleRate, kTooFewFrames},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that an error left by an earlier case cannot satisfy the
        // checks of a later one.
        MVError error;
        EXPECT_EQ(MVMultiBandRhythmExtractor::extractEvidence(
                      c.pointer, c.count, c.rate, std::string("mono"), 1.0, true, &error),
            nullptr)
            << c.label;
        EXPECT_EQ(error.domain, "com.morvane.player.multiband-rhythm-extractor") << c.label;
        EXPECT_EQ(error.code, 22) << c.label;
        EXPECT_EQ(error.localizedDescription, c.description) << c.label;
        // The features entry fails exactly when the evidence does, with the same error.
        MVError featuresError;
        EXPECT_EQ(
            MVMultiBandRhythmExtractor::extractFeatures(c.pointer, c.count, c.rate, nullptr, true, &featuresError),
            nullptr);
        EXPECT_EQ(featuresError, error) << c.label;
    }

    // The smallest accepted input, exactly 16 frames. With no prefix given, the band names start
    // with "signal".
    const auto bundle
        = MVMultiBandRhythmExtractor::extractEvidence(samples.data(), 3968, kSampleRate, std::nullopt, 1.0, false);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->fusedActivationData().size(), 16u);
    EXPECT_EQ(identifiersOf(bundle->bandFeatures()),
        (std::vector<std::string>{"signal-core-low", "signal-core-mid", "signal-core-high", "signal-core-full"}));
}

TEST(MVMultiBandRhythmExtractor, LogSpectrogramOfABinCentredTone)
{
    // A cosine of amplitude 1 at bin 100 (1,076.7 Hz): after the normalised Hann window its
    // magnitude is 0.8165 in its bin and 0.4082 beside it.
    std::vector<float> samples(2048 + 128);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The tone makes exactly 100 turns in 2,048 samples, so the Hann window spreads it to the
        // two neighbouring bins and no further, and bin 500 stays near zero.
        samples[i] = static_cast<float>(std::cos(2.0 * M_PI * 100.0 * static_cast<double>(i) / 2048.0));
    }
    std::vector<float> spectrogram;
    std::vector<float> rms;
    ASSERT_TRUE(MVMultiBandBuildLogSpectrogram(samples.data(), 2, spectrogram, rms));
    ASSERT_EQ(spectrogram.size(), 2u * 1024u);
    ASSERT_EQ(rms.size(), 2u);
    // The second frame starts 128 samples later, which is 6.25 turns of the tone. That changes the
    // phase but no magnitude, so both rows must read alike.
    for (size_t frame = 0; frame < 2; ++frame) {
        const float* row = spectrogram.data() + frame * 1024;
        // A Hann window scaled to a mean square of 1 has the mean 0.5 × √(8/3) = 0.8165, which is
        // what a tone of amplitude 1 reads. Each neighbouring bin gets half of it.
        EXPECT_NEAR(row[100], std::log1p(0.8165), 1e-4);
        EXPECT_NEAR(row[99], std::log1p(0.40825), 1e-4);
        EXPECT_NEAR(row[101], std::log1p(0.40825), 1e-4);
        EXPECT_NEAR(row[500], 0.0, 1e-4);
        EXPECT_NEAR(rms[frame], std::sqrt(0.5), 1e-5); // the raw frame, not the windowed one
    }
    // DC and Nyquist share bin 0: a constant 1 reads ln(1 + 1.633).
    const std::vector<float> constant(2048, 1.0f);
    // The output vectors still hold the two rows from before, so this call also has to replace old
    // content. A constant has no Nyquist part, so bin 0 shows the DC part alone, twice the reading
    // of a tone with the same amplitude.
    ASSERT_TRUE(MVMultiBandBuildLogSpectrogram(constant.data(), 1, spectrogram, rms));
    EXPECT_NEAR(spectrogram[0], std::log1p(1.633), 1e-4);
    EXPECT_NEAR(rms[0], 1.0, 1e-6);
}

TEST(MVMultiBandRhythmExtractor, TwelveSecondSegmentOnTheFastLevel)
{
    const std::vector<float> samples = clickTrack(12, 120);
    ASSERT_EQ(samples.size(), kSegmentSamples);
    // Enhancement is not allowed here, so the four fast bands come back however strong or weak the
    // evidence is.
    const auto bundle = MVMultiBandRhythmExtractor::extractEvidence(
        samples.data(), samples.size(), kSampleRate, std::string("mono"), 0.5, false);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(identifiersOf(bundle->bandFeatures()), kMonoFastBands);
    // (264600 - 2048) / 128 is 2051.19, cut to 2051, plus the first frame gives 2,052. The last 24
    // samples fill no frame and are left out.
    EXPECT_EQ(bundle->fusedActivationData().size(), 2052u);
    EXPECT_EQ(bundle->fusedAccentData().size(), 2052u);
    // Each band scales the weight passed in by its own factor. With 0.5 the four bands carry 0.5,
    // 0.51, 0.45 and 0.54.
    const double factors[] = {1.0, 1.02, 0.9, 1.08};
    for (size_t b = 0; b < 4; ++b) {
        const auto& band = bundle->bandFeatures()[b];
        EXPECT_DOUBLE_EQ(band->evidenceWeight(), 0.5 * factors[b]);
        EXPECT_EQ(band->activationData().size(), 2052u);
        EXPECT_EQ(band->accentData().size(), 2052u);
        ASSERT_EQ(band->periodicityData().size(), MVRhythmPeriodicPointCount);
        // A click every 86.13 frames: the 120 BPM point scores high in every band.
        const size_t point120 = 1600;
        EXPECT_GT(band->periodicityData()[point120], 0.9) << band->identifier();
        EXPECT_GT(band->periodicityStrength(), 0.9) << band->identifier();
        EXPECT_GT(band->activationStrength(), 0.0) << band->identifier();
        float largest = 0;
        for (float value : band->activationData()) {
            EXPECT_GE(value, 0.0f);
            largest = std::max(largest, value);
        }
        // Every band is scaled to its own peak, so the largest activation is 1 in each band and
        // says nothing about how loud the bands are relative to one another.
        EXPECT_FLOAT_EQ(largest, 1.0f) << band->identifier();
    }
    EXPECT_GT(bundle->periodicityStrength(), 0.9);
}

TEST(MVMultiBandRhythmExtractor, FastBandsEqualPlainPerFrameSumsOfTheSpectrogram)
{
    // Frame counts around the blocks of frames the sums are formed in; clicks over noise.
    for (const uint64_t frames : {16u, 17u, 23u, 24u, 203u}) {
        // The frame count formula turned round, leaving no spare samples: 16 frames need 15 × 128
        // + 2048 = 3,968.
        const uint64_t count = (frames - 1) * 128 + 2048;
        std::vector<float> samples = clickTrack(1, 150);
        // Short cases cut the one-second track, while 203 frames need 27,904 samples and so get
        // zeros at the end, which the noise below then fills.
        samples.resize(count);
        uint32_t state = 1;
        for (float& sample : samples) {
            // Unsigned arithmetic wraps by definition, so the fixed start value gives the same
            // noise on every run. The upper 24 bits fit a float exactly and become a value from 0
            // to just under 1, which ends up as noise between -0.025 and 0.025.
            state = state * 1664525u + 1013904223u;
            sample += 0.05f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
        }
        std::vector<float> spectrogram;
        std::vector<float> rms;
        ASSERT_TRUE(MVMultiBandBuildLogSpectrogram(samples.data(), frames, spectrogram, rms));

        // The bands' raw activations and accents, one frame at a time in bin order.
        std::vector<std::vector<float>> activations(4, std::vector<float>(frames));
        std::vector<std::vector<float>> accents(4, std::vector<float>(frames));
        for (size_t j = 0; j < frames; ++j) {
            const float* s = spectrogram.data() + j * 1024;
            // The first frame is compared with itself, so its flux is zero and the start of the
            // segment does not look like an onset in the spectrum.
            const float* before = j > 0 ? s - 1024 : s;
            float flux[3] = {0, 0, 0};
            float level[3] = {0, 0, 0};
            float total = 0;
            float totalLevel = 0;
            // Bins 0 and 1 are left out of all sums. At 10.77 Hz a bin the low band ends at bin
            // 27, about 291 Hz, and the middle band at bin 119, about 1,281 Hz.
            for (size_t k = 2; k < 1024; ++k) {
                const size_t band = k <= 27 ? 0 : (k <= 119 ? 1 : 2);
                const float rise = std::max(s[k] - before[k], 0.0f);
                // The total is summed on its own in bin order. Adding up the three band sums
                // instead could round differently and break the exact comparison below.
                total += rise;
                totalLevel += s[k];
                flux[band] += rise;
                level[band] += s[k];
            }
            // Unlike the flux, the first frame's level is measured against 0, so all of its RMS
            // counts as a rise.
            const float d = std::max(rms[j] - (j > 0 ? rms[j - 1] : 0.0f), 0.0f);
            // In each of these formulas the weights add up to 1. The middle and high bands also
            // take a share of the flux of the band below them, as in 0.72 + 0.1 + 0.18 for the
            // middle activation.
            activations[0][j] = 0.84f * flux[0] + 0.16f * d;
            accents[0][j] = 0.58f * flux[0] + 0.42f * level[0];
            activations[1][j] = 0.72f * flux[1] + 0.1f * flux[0] + 0.18f * d;
            accents[1][j] = 0.5f * flux[1] + 0.18f * flux[0] + 0.32f * level[1];
            activations[2][j] = 0.68f * flux[2] + 0.1f * flux[1] + 0.22f * d;
            accents[2][j] = 0.5f * flux[2] + 0.16f * flux[1] + 0.34f * level[2];
            activations[3][j]
                = 0.7f * total + 0.18f * (0.28f * flux[0] + 0.36f * flux[1] + 0.36f * flux[2]) + 0.12f * d;
            accents[3][j] = 0.44f * total + 0.56f * totalLevel;
        }
        for (size_t band = 0; band < 4; ++band) {
            // Activations are normalised, while accents are smoothed and lifted with a radius and
            // amount that grow with the band: the low band uses radius 2 and 0.42, the full band
            // radius 5 and 0.48. The amount is computed in double and then narrowed, which matters
            // for bit equality.
            MVMultiBandNormalizeBuffer(activations[band].data(), frames);
            MVMultiBandLiftBuffer(
                accents[band].data(), frames, band + 2, static_cast<float>(0.42 + 0.02 * static_cast<double>(band)));
        }

        // As the extractor forms them, block by block.
        const auto bundle = MVMultiBandRhythmExtractor::extractEvidence(
            samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, false);
        ASSERT_NE(bundle, nullptr);
        for (size_t band = 0; band < 4; ++band) {
            // Exact equality of whole vectors, with no tolerance, so that any change in summing
            // order or in a weight shows up.
            EXPECT_EQ(bundle->bandFeatures()[band]->activationData(), activations[band]) << frames << " frames";
            EXPECT_EQ(bundle->bandFeatures()[band]->accentData(), accents[band]) << frames << " frames";
        }
    }
}

TEST(MVMultiBandRhythmExtractor, EnhancedBandsEqualPlainPerFrameSumsOfTheSpectrogramAndItsMasks)
{
    // Noise with a few uneven clicks (no clear pulse, so the enhanced level is taken), over frame
    // counts shorter than, around and well past the masks' 17-frame time window.
    for (const uint64_t frames : {16u, 17u, 40u, 203u}) {
        const uint64_t count = (frames - 1) * 128 + 2048;
        std::vector<float> samples(count, 0.0f);
        uint32_t state = 7;
        for (float& sample : samples) {
            state = state * 1664525u + 1013904223u;
            sample = 0.2f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
        }
        // Clicks that start past the end are skipped. Up to 40 frames, or 7,040 samples, only the
        // one at 3,000 falls inside, and 203 frames hold all six. Each click fades to under 1% of
        // its height within its 200 samples.
        for (const uint64_t at : {3000u, 7100u, 9000u, 15500u, 16200u, 24000u}) {
            for (uint64_t i = 0; i < 200 && at + i < count; ++i) {
                samples[at + i] += 0.8f * std::exp(-static_cast<float>(i) / 40.0f);
            }
        }
        std::vector<float> spectrogram;
        std::vector<float> rms;
        ASSERT_TRUE(MVMultiBandBuildLogSpectrogram(samples.data(), frames, spectrogram, rms));
        // The masks are built over the whole spectrogram at once, because each value depends on
        // neighbouring frames. Masks made from separate pieces could differ near the cuts.
        const auto masks = MVHPSSTempoEvidenceExtractor::extract(spectrogram, frames, 1024);
        ASSERT_NE(masks, nullptr);

        // The bands' raw activations and accents, one frame at a time in bin order, from the
        // whole masks.
        std::vector<std::vector<float>> activations(6, std::vector<float>(frames));
        std::vector<std::vector<float>> accents(6, std::vector<float>(frames));
        for (size_t j = 0; j < frames; ++j) {
            // Frame 0 is its own predecessor, so the spectrum and both masks are compared with
            // themselves and give no rise.
            const size_t before = j > 0 ? j - 1 : 0;
            const float* s = spectrogram.data() + j * 1024;
            const float* sBefore = spectrogram.data() + before * 1024;
            const float* p = masks->percussiveMaskData().data() + j * 1024;
            const float* pBefore = masks->percussiveMaskData().data() + before * 1024;
            const float* h = masks->harmonicMaskData().data() + j * 1024;
            const float* hBefore = masks->harmonicMaskData().data() + before * 1024;
            float flux[3] = {0, 0, 0};
            float total = 0, percussiveTotal = 0, harmonicTotal = 0, percussiveLevel = 0, harmonicLevel = 0;
            for (size_t k = 2; k < 1024; ++k) {
                const size_t band = k <= 27 ? 0 : (k <= 119 ? 1 : 2);
                // Each frame is weighted by its own mask before the difference is taken, so a
                // change in the mask alone can also count as a rise. The plain total below uses
                // the unmasked spectrogram.
                const float percussiveRise = std::max(s[k] * p[k] - sBefore[k] * pBefore[k], 0.0f);
                total += std::max(s[k] - sBefore[k], 0.0f);
                percussiveTotal += percussiveRise;
                harmonicTotal += std::max(s[k] * h[k] - sBefore[k] * hBefore[k], 0.0f);
                percussiveLevel += s[k] * p[k];
                harmonicLevel += s[k] * h[k];
                // These band sums hold percussive flux, not the plain flux that the fast bands
                // use.
                flux[band] += percussiveRise;
            }
            const float d = std::max(rms[j] - (j > 0 ? rms[j - 1] : 0.0f), 0.0f);
            const float r = rms[j];
            // The six rows follow the order of the enhanced band names and again use weights that
            // add up to 1. Unlike the fast bands, the low, middle and high accents take the
            // percussive level over all bins, not their own band's. The last two accents also
            // include the frame's RMS itself, not just its rise.
            activations[0][j] = 0.82f * flux[0] + 0.18f * d;
            accents[0][j] = 0.68f * flux[0] + 0.32f * percussiveLevel;
            activations[1][j] = 0.66f * flux[1] + 0.14f * flux[0] + 0.2f * d;
            accents[1][j] = 0.56f * flux[1] + 0.22f * flux[0] + 0.22f * percussiveLevel;
            activations[2][j] = 0.62f * flux[2] + 0.18f * flux[1] + 0.2f * d;
            accents[2][j] = 0.56f * flux[2] + 0.2f * flux[1] + 0.24f * percussiveLevel;
            activations[3][j] = 0.7f * percussiveTotal + 0.18f * total + 0.12f * d;
            accents[3][j] = 0.52f * percussiveTotal + 0.48f * percussiveLevel;
            activations[4][j] = 0.48f * total + 0.36f * percussiveTotal + 0.16f * d;
            accents[4][j] = 0.46f * total + 0.3f * percussiveLevel + 0.24f * r;
            activations[5][j] = 0.5f * harmonicTotal + 0.25f * flux[1] + 0.25f * d;
            accents[5][j] = 0.58f * harmonicLevel + 0.18f * percussiveLevel + 0.24f * r;
        }
        for (size_t band = 0; band < 6; ++band) {
            MVMultiBandNormalizeBuffer(activations[band].data(), frames);
            MVMultiBandLiftBuffer(
                accents[band].data(), frames, band + 2, static_cast<float>(0.42 + 0.02 * static_cast<double>(band)));
        }

        const auto bundle = MVMultiBandRhythmExtractor::extractEvidence(
            samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, true);
        ASSERT_NE(bundle, nullptr);
        // This has to stop the test when the fast level was chosen, since that has four bands and
        // the loop below reads six.
        ASSERT_EQ(identifiersOf(bundle->bandFeatures()), kMonoEnhancedBands) << frames << " frames";
        for (size_t band = 0; band < 6; ++band) {
            EXPECT_EQ(bundle->bandFeatures()[band]->activationData(), activations[band]) << frames << " " << band;
            EXPECT_EQ(bundle->bandFeatures()[band]->accentData(), accents[band]) << frames << " " << band;
        }
    }
}

TEST(MVMultiBandRhythmExtractor, SilenceTakesTheEnhancedLevelAndEstimatesALocalPulse)
{
    // Silence has no peak and no energy to divide by, so zeros are expected throughout, with no
    // NaN. Its evidence counts as weak, which leads to the enhanced level and then to the local
    // pulse estimate.
    const std::vector<float> silence(kSegmentSamples, 0.0f);
    const auto segment = MVRhythmicSegment::create(2, 0, kSegmentSamples, 0, 12, 0.1, 0.25, 0.1, 0.1);
    const auto features
        = MVMultiBandRhythmExtractor::extractFeatures(silence.data(), silence.size(), kSampleRate, segment, true);
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(identifiersOf(features->bandFeatures()), kMonoEnhancedBands);
    for (const auto& band : features->bandFeatures()) {
        EXPECT_TRUE(allZero(band->activationData())) << band->identifier();
        EXPECT_TRUE(allZero(band->accentData())) << band->identifier();
        EXPECT_TRUE(allZero(band->periodicityData())) << band->identifier();
        EXPECT_EQ(band->periodicityStrength(), 0.0);
        EXPECT_EQ(band->pulseSalience(), 0.0);
    }
    EXPECT_TRUE(allZero(features->fusedActivationData()));
    EXPECT_TRUE(allZero(features->fusedAccentData()));
    EXPECT_EQ(features->frameCount(), 2052u);
    EXPECT_EQ(features->frameRate(), 172.265625);
    EXPECT_EQ(features->segment(), segment);
    // The density is handed on from the segment, not measured from the silent samples.
    EXPECT_EQ(features->onsetDensity(), 0.25);
    EXPECT_EQ(features->periodicityStrength(), 0.0);
    // An estimate was made: its curves are there, flat, with no tempo.
    EXPECT_EQ(features->localTempoCurveData().size(), 2052u);
    EXPECT_EQ(features->localPulseCurveData().size(), 2052u);
    EXPECT_EQ(features->dominantLocalBPM(), 0.0);
    EXPECT_EQ(features->localTempoStability(), 0.0);
}

TEST(MVMultiBandRhythmExtractor, PathChoice)
{
    const std::vector<float> silence(20000, 0.0f);
    const std::vector<float> swell = MVRhythmTest::swell(12);
    // The enhanced level needs three things at once: permission, a prefix that does not start with
    // "side", and fast evidence that is not clear. The side cases use silence with permission
    // given, so the prefix alone decides them. The swell shows that clear evidence keeps the fast
    // level even when enhancement is allowed.
    const struct {
        const char* label;
        const std::vector<float>* samples;
        std::optional<std::string> prefix;
        bool allow;
        const char* firstBand;
    } cases[] = {
        {"weak, allowed", &silence, "mono", true, "mono-perc-low"},
        {"weak, not allowed", &silence, "mono", false, "mono-core-low"},
        {"side prefix never enhances", &silence, "side", true, "side-core-low"},
        {"any prefix starting with side", &silence, "sidechain", true, "sidechain-core-low"},
        {"missing prefix", &silence, std::nullopt, true, "signal-perc-low"},
        {"clear fast evidence", &swell, "mono", true, "mono-core-low"},
    };
    for (const auto& c : cases) {
        const auto bundle = MVMultiBandRhythmExtractor::extractEvidence(
            c.samples->data(), c.samples->size(), kSampleRate, c.prefix, 1.0, c.allow);
        ASSERT_NE(bundle, nullptr) << c.label;
        EXPECT_EQ(bundle->bandFeatures().front()->identifier(), c.firstBand) << c.label;
    }
}

TEST(MVMultiBandRhythmExtractor, ClearEvidenceAndLocalPulseGates)
{
    // Both limits are inclusive and both must hold: 0.68 with 0.46 is clear, and falling short by
    // 0.0001 on either side is not.
    const struct {
        double p;
        double s;
        bool clear;
    } clearCases[] = {{0.68, 0.46, true}, {0.6799, 0.46, false}, {0.68, 0.4599, false}, {1, 1, true}};
    for (const auto& c : clearCases) {
        // The band list and the curves stay empty, since the decision rests on the two strengths
        // alone.
        const auto bundle = MVRhythmEvidenceBundle::create({}, {}, {}, c.p, c.s);
        EXPECT_EQ(MVMultiBandFastEvidenceIsClear(*bundle), c.clear) << c.p << " " << c.s;
    }
    // With the first flag set, 0.77 and 1.0 blend to 0.8712, well above 0.7, and still call for an
    // estimate, so the first strength has a floor of its own as well. Without the flag there is a
    // plain pair of inclusive limits, 0.7 and 0.48.
    const struct {
        bool allow;
        double p;
        double s;
        bool estimate;
    } pulseCases[] = {
        {true, 0.8, 0.6, false}, // 0.56 p + 0.44 s = 0.712
        {true, 0.8, 0.5, true},
        {true, 0.78, 0.52, true}, // blend 0.6656 < 0.7
        {true, 0.77, 1.0, true},
        {false, 0.7, 0.48, false},
        {false, 0.6999, 0.9, true},
        {false, 0.9, 0.4799, true},
    };
    for (const auto& c : pulseCases) {
        const auto bundle = MVRhythmEvidenceBundle::create({}, {}, {}, c.p, c.s);
        EXPECT_EQ(MVMultiBandShouldEstimateLocalPulse(c.allow, *bundle), c.estimate)
            << c.allow << " " << c.p << " " << c.s;
    }
}

TEST(MVMultiBandRhythmExtractor, ClearCoreEvidenceSkipsTheLocalPulse)
{
    const std::vector<float> swell = MVRhythmTest::swell(12);
    const auto features = MVMultiBandRhythmExtractor::extractFeatures(swell.data(), swell.size(), kSampleRate,
        MVRhythmicSegment::create(0, 0, swell.size(), 0, 12, 1, 1, 1, 1), false);
    ASSERT_NE(features, nullptr);
    EXPECT_GE(features->periodicityStrength(), 0.7);
    // Empty curves mean that no estimate was made. An estimate that finds no tempo, as with
    // silence, returns flat curves with one value per frame instead.
    EXPECT_TRUE(features->localTempoCurveData().empty());
    EXPECT_TRUE(features->localPulseCurveData().empty());
    EXPECT_EQ(features->dominantLocalBPM(), 0.0);
}

TEST(MVMultiBandRhythmExtractor, NonFiniteSamplesNeverCrash)
{
    std::vector<float> samples = clickTrack(2, 120);
    // The step of 997 is less than half a frame, so every 2,048-sample frame holds at least two
    // bad values and no frame escapes them.
    for (size_t i = 0; i < samples.size(); i += 997) {
        samples[i]
            = (i / 997) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }
    for (bool allow : {false, true}) {
        const auto features
            = MVMultiBandRhythmExtractor::extractFeatures(samples.data(), samples.size(), kSampleRate, nullptr, allow);
        ASSERT_NE(features, nullptr);
        EXPECT_EQ(features->frameCount(), (samples.size() - 2048) / 128 + 1);
        // NaN fails both comparisons, so these two lines also demand that the strength is a real
        // number.
        EXPECT_GE(features->periodicityStrength(), 0.0);
        EXPECT_LE(features->periodicityStrength(), 1.0);
    }
}

TEST(MVMultiBandRhythmExtractorConcurrency, ThreadsExtractAtOnceWithTheSameResult)
{
    const std::vector<float> samples = clickTrack(3, 100);
    // Worked out on one thread before the others start, as the reference. Its null check also
    // comes first, because leaving the test with unjoined threads would end the whole process.
    const auto expected = MVMultiBandRhythmExtractor::extractEvidence(
        samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, true);
    ASSERT_NE(expected, nullptr);
    // Sized before the threads start, so each thread writes to its own slot and the vector never
    // moves underneath them.
    std::vector<MVRhythmEvidenceBundlePtr> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. Everything else is shared by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            results[t] = MVMultiBandRhythmExtractor::extractEvidence(
                samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, true);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->fusedActivationData(), expected->fusedActivationData());
        EXPECT_EQ(result->fusedAccentData(), expected->fusedAccentData());
        EXPECT_EQ(result->periodicityStrength(), expected->periodicityStrength());
    }
}

// Skipped in a normal run because of its name prefix. The test at the end starts it in a child
// process with profiling switched on, and the first assertion stops it if that switch is missing.
TEST(MVMultiBandRhythmExtractorScenario, DISABLED_ProfilerEntries)
{
    ASSERT_TRUE(MVBPMProfilingEnabled());
    const std::vector<float> silence(20000, 0.0f);
    const std::vector<float> swell = MVRhythmTest::swell(6);
    const auto segment = MVRhythmicSegment::create(0, 0, 20000, 0, 1, 0, 0, 0, 0);
    // Resetting first limits each snapshot to the one block, so a count of 1 means once in that
    // block and a missing entry means the stage did not run in it.
    const auto run = [](const std::function<void()>& block) {
        MVBPMProfileResetSession();
        block();
        return MVBPMProfileSnapshot();
    };

    MVValue::Dictionary entries = run([&] {
        MVMultiBandRhythmExtractor::extractFeatures(silence.data(), silence.size(), kSampleRate, segment, true);
    });
    // Path markers are read from "extraCount" and timed stages from "count". Silence with
    // enhancement allowed passes through all six stages once.
    EXPECT_EQ(entryValue(entries, "enhanced_hpss_path_used", "extraCount"), 1);
    for (const char* stage : {"multiband_fft_spectrogram", "multiband_fast_evidence", "multiband_hpss",
             "multiband_band_activation", "multiband_periodicity", "multiband_local_pulse"}) {
        EXPECT_EQ(entryValue(entries, stage, "count"), 1) << stage;
    }
    EXPECT_EQ(entries.count("core_local_pulse_skipped"), 0u);

    entries = run([&] {
        MVMultiBandRhythmExtractor::extractFeatures(silence.data(), silence.size(), kSampleRate, segment, false);
    });
    // Without permission the marker has the "core" prefix and the mask stage is absent. The local
    // pulse still runs, since silence gives weak evidence.
    EXPECT_EQ(entryValue(entries, "core_fast_path_returned", "extraCount"), 1);
    EXPECT_EQ(entries.count("multiband_hpss"), 0u);
    EXPECT_EQ(entryValue(entries, "multiband_local_pulse", "count"), 1);

    entries = run([&] {
        MVMultiBandRhythmExtractor::extractEvidence(
            silence.data(), silence.size(), kSampleRate, std::string("side"), 0.1, true);
    });
    // A side prefix also stays on the fast level, but permission was given, so the marker is the
    // one without "core".
    EXPECT_EQ(entryValue(entries, "fast_path_returned", "extraCount"), 1);
    EXPECT_EQ(entries.count("enhanced_hpss_path_used"), 0u);

    entries = run(
        [&] { MVMultiBandRhythmExtractor::extractFeatures(swell.data(), swell.size(), kSampleRate, segment, true); });
    // The swell ends on the fast level because its evidence is clear, and the same clarity makes
    // the local pulse step leave a skip marker in place of a timed stage.
    EXPECT_EQ(entryValue(entries, "fast_path_returned", "extraCount"), 1);
    EXPECT_EQ(entryValue(entries, "core_local_pulse_skipped", "extraCount"), 1);
    EXPECT_EQ(entries.count("multiband_local_pulse"), 0u);

    // Refused input records nothing.
    entries = run([&] {
        // 3,967 samples make 15 frames, one too few, so the call must return before any stage is
        // recorded.
        MVMultiBandRhythmExtractor::extractEvidence(silence.data(), 3967, kSampleRate, std::string("mono"), 1, true);
    });
    EXPECT_TRUE(entries.empty());
}

TEST(MVMultiBandRhythmExtractor, FeedsTheStageProfiler)
{
    // The filter has to follow the scenario suite's name, because a pattern that matches nothing
    // runs no test. The second flag is needed as well, since gtest leaves out tests marked as
    // disabled even when the filter selects them.
    const MVTest::ProcessResult result = MVTest::runProcess(
        {MVTest::currentExecutablePath().string(), "--gtest_filter=MVMultiBandRhythmExtractorScenario.*",
            "--gtest_also_run_disabled_tests"},
        {"MV_BPM_PROFILE=1"});
    // The child's output is added to the message, as its failed expectations would otherwise show
    // up here as a bare exit code.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
}
