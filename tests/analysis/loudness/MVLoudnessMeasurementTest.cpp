/*
 * Feeds synthetic signals straight into the loudness measurement, with no file or decoder between,
 * and checks its figures against EBU reference cases, hand-computed levels and libebur128. Most
 * tests go through the measure helper; a few create the object themselves, pass interleaved
 * samples to process in pieces, call finish once and then read its state. The common ground is a
 * block of 100 ms: four make a momentary window, thirty a short-term one, and a new window ends
 * with each block. Further tests cover short or silent input, the way the audio is cut, true peaks
 * and sample rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/loudness/MVLoudnessMeasurement.h"
#include "analysis/loudness/MVLoudnessTestSignals.h"
#include "foundation/MVLocalization.h"

using MVLoudnessTest::measure;
using MVLoudnessTest::Signal;

namespace {

const std::vector<std::string> kStereo = {"L", "R"};

// Measures a signal that is expected to succeed. GoogleTest's fatal assertions cannot be used in a
// function that returns a value, so a failure is recorded and zero-initialised or default figures
// go back, which keeps the failed result from being dereferenced.
MVLoudnessFigures measured(const Signal& signal, const std::vector<std::string>& keys)
{
    MVResult<MVLoudnessFigures> result = measure(signal, keys);
    EXPECT_TRUE(result.ok()) << result.error().debugDescription();
    return result.ok() ? *result : MVLoudnessFigures{};
}

struct ReferenceCase {
    const char* name;
    Signal signal;
    std::vector<std::string> keys;
    double integrated;
    bool steady; // the maxima equal the integrated loudness
};

// EBU Tech 3341 (minimum requirements, cases 1 to 6): 1 kHz sines at peak levels in dBFS.
TEST(MVLoudnessMeasurement, MeetsTheEBUModeLoudnessCases)
{
    // The sum comes out at -23: a sine at peak level x adds x - 3 LUFS on a channel of weight 1.
    // The powers are 2 x 0.00158 for the front pair, 0.00398 for the centre and 2 x 1.41 x 0.001
    // for the surrounds, together 0.00997 or -20.0 dB.
    Signal fiveChannels(5, 20.0);
    fiveChannels.addSine(0, -28.0, 0, 20);
    fiveChannels.addSine(1, -28.0, 0, 20);
    fiveChannels.addSine(2, -24.0, 0, 20);
    fiveChannels.addSine(3, -30.0, 0, 20);
    fiveChannels.addSine(4, -30.0, 0, 20);
    // The longer cases exercise the gates. In case 3 the ungated mean is about -24.2 LUFS, so the
    // gate near -34.2 drops the parts at -36; case 4 adds parts at -72 that the absolute gate
    // removes. In case 5 nothing is dropped: 40 s at -26 and 20.1 s at -20 average to half the
    // power of -20, which is -23.
    const std::vector<ReferenceCase> cases = {
        {"case 1", Signal::sequence({0, 1}, 2, {{-23.0, 20.0}}), kStereo, -23.0, true},
        {"case 2", Signal::sequence({0, 1}, 2, {{-33.0, 20.0}}), kStereo, -33.0, true},
        {"case 3", Signal::sequence({0, 1}, 2, {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}), kStereo, -23.0, false},
        {"case 4",
            Signal::sequence({0, 1}, 2, {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}),
            kStereo, -23.0, false},
        {"case 5", Signal::sequence({0, 1}, 2, {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}), kStereo, -23.0, false},
        {"case 6", fiveChannels, {"L", "R", "C", "LS", "RS"}, -23.0, true},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MVLoudnessFigures figures = measured(c.signal, c.keys);
        EXPECT_NEAR(figures.integratedLoudnessLUFS, c.integrated, 0.1);
        // With changing levels the maxima follow the loudest part, so they are compared only where
        // the tone stays the same throughout.
        if (c.steady) {
            EXPECT_NEAR(figures.momentaryMaxLUFS, c.integrated, 0.1);
            EXPECT_NEAR(figures.shortTermMaxLUFS, c.integrated, 0.1);
        }
    }
}

// EBU Tech 3342 cases 1 to 4: stereo 1 kHz sines in 20 s segments.
TEST(MVLoudnessMeasurement, MeetsTheLoudnessRangeCases)
{
    // The range equals the step between the quietest and the loudest level that pass the gate, 20
    // LU under the mean. In the last case the mean is about -26.7, so the parts at -50 fall below
    // -46.7 and the range runs from -35 to -20. In the third, -40 stays above a gate near -43 and
    // counts.
    const struct {
        std::vector<std::pair<double, double>> segments;
        double range;
    } cases[] = {
        {{{-20.0, 20.0}, {-30.0, 20.0}}, 10.0},
        {{{-20.0, 20.0}, {-15.0, 20.0}}, 5.0},
        {{{-40.0, 20.0}, {-20.0, 20.0}}, 20.0},
        {{{-50.0, 20.0}, {-35.0, 20.0}, {-20.0, 20.0}, {-35.0, 20.0}, {-50.0, 20.0}}, 15.0},
    };
    int number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(number++));
        // The tolerance of 1 LU also covers the windows that straddle two segments and take values
        // in between.
        EXPECT_NEAR(measured(Signal::sequence({0, 1}, 2, c.segments), kStereo).loudnessRangeLU, c.range, 1.0);
    }
}

// A 4 s tone of peak 0.1 (-20 dBFS) on chosen channels: weights by role.
TEST(MVLoudnessMeasurement, WeighsChannelsByTheirRoles)
{
    const std::vector<std::string> surround = {"L", "R", "C", "LFE", "LS", "RS"};
    // Keys are matched to channels by position. The expected value tells the weight: -23.00 for 1
    // and -21.51 for 1.41, so a wrong role shows as a step of 1.49 dB, far above the tolerance of
    // 0.005.
    const struct {
        const char* name;
        std::vector<std::string> keys;
        std::vector<int> toneOn;
        double integrated;
    } cases[] = {
        {"L and R", kStereo, {0, 1}, -19.99},
        {"L alone", kStereo, {0}, -23.00},
        {"mono", {"M"}, {0}, -23.00},
        {"LS of 5.1", surround, {4}, -21.51},
        {"RS of 5.1", surround, {5}, -21.51},
        {"C of 5.1", surround, {2}, -23.00},
        {"LFE2", {"L", "R", "LFE2"}, {2}, -23.00},
        {"wide left", {"LW", "RW"}, {0}, -21.51},
        // The back pair is the rear surround pair beside a side pair, the surround pair
        // without one ("5.0", "quad").
        {"rear surround of 7.1", {"L", "R", "C", "LFE", "LRS", "RRS", "LS", "RS"}, {4}, -23.00},
        {"back pair of 5.0", {"L", "R", "C", "LRS", "RRS"}, {4}, -21.51},
        {"generic key", {"CH1", "CH2"}, {1}, -23.00},
        {"keys normalised", {" ls\n", "R"}, {0}, -21.51},
        {"missing key", {}, {0}, -23.00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case passes no keys at all but still needs one channel to carry the tone.
        const int channels = std::max<int>(1, static_cast<int>(c.keys.size()));
        Signal signal(channels, 4.0);
        for (int channel : c.toneOn) {
            signal.addSineAmplitude(channel, 0.1, 0, 4);
        }
        const MVLoudnessFigures figures = measured(signal, c.keys);
        EXPECT_NEAR(figures.integratedLoudnessLUFS, c.integrated, 0.005);
        EXPECT_NEAR(figures.momentaryMaxLUFS, figures.integratedLoudnessLUFS, 0.001);
        EXPECT_NEAR(figures.shortTermMaxLUFS, figures.integratedLoudnessLUFS, 0.001);
        EXPECT_NEAR(figures.truePeakDBTP, -20.0, 0.05);
    }
}

TEST(MVLoudnessMeasurement, RefusesWhatItCannotMeasure)
{
    MVLoudnessTest::LanguageScope english(MVAppLanguageEnglish);
    const std::string tooShort = "The audio is too short for reliable loudness analysis.";
    const std::string noResult = "No reliable loudness result could be derived.";
    Signal lfeOnly(6, 4.0);
    lfeOnly.addSineAmplitude(3, 0.5, 0, 4);
    // The limit is one momentary window of four blocks, 19200 frames. At 0.39 s there are 18720,
    // so only three blocks are complete and the text says too short. At 0.4 s the window exists
    // but has no power, which changes the text and not the code. The tone at -100 dB has power in
    // its windows and fails later, at the gate, with 1007.
    const struct {
        const char* name;
        Signal signal;
        std::vector<std::string> keys;
        int64_t code;
        std::string text;
    } cases[] = {
        {"0.35 s of tone", Signal::sequence({0, 1}, 2, {{-20.0, 0.35}}), kStereo, 1006, tooShort},
        {"0.39 s of silence", Signal(2, 0.39), kStereo, 1006, tooShort},
        {"0.4 s of silence", Signal(2, 0.4), kStereo, 1006, noResult},
        {"a minute of silence", Signal(2, 60.0), kStereo, 1006, noResult},
        {"tone on LFE only", lfeOnly, {"L", "R", "C", "LFE", "LS", "RS"}, 1006, noResult},
        {"tone of peak 0.00001", Signal::sequence({0, 1}, 2, {{-100.0, 4.0}}), kStereo, 1007, noResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MVResult<MVLoudnessFigures> result = measure(c.signal, c.keys);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, "com.morvane.player.loudness-analyzer");
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().localizedDescription, c.text);
    }
}

TEST(MVLoudnessMeasurement, ShortMaterialUsesTheBlocksItHas)
{
    // 1 s: ten blocks, the first half quieter; the short-term maximum is their mean power.
    Signal oneSecond(2, 1.0);
    oneSecond.addSine(0, -30.0, 0.0, 0.5);
    oneSecond.addSine(0, -20.0, 0.5, 0.5);
    // Creates the measurement directly, because the block and window lists have to be read after
    // finish.
    auto created = MVLoudnessMeasurement::create(2, 48000, kStereo);
    ASSERT_TRUE(created.ok());
    // A reference into the object that created holds, so created must stay in scope while m is
    // used.
    MVLoudnessMeasurement& m = **created;
    m.process(oneSecond.samples.data(), oneSecond.frames());
    auto figures = m.finish();
    ASSERT_TRUE(figures.ok());
    EXPECT_EQ(m.windowState().completeBlockCount, 10u);
    double energy = 0.0;
    // The blocks store summed energy, not means, so the total is divided by all frames of the ten
    // blocks. With less than 3 s, the short-term value is taken over what there is.
    for (double block : m.windowState().shortTermBlocks) {
        energy += block;
    }
    EXPECT_NEAR(figures->shortTermMaxLUFS, MVLoudnessAnalyzerLoudnessFromMeanPower(energy / (10 * 4800.0)), 1e-9);
    // Ten blocks form a single short-term value, and one value has no spread, hence a range of 0.
    ASSERT_EQ(m.shortTermPowers().size(), 1u);
    EXPECT_EQ(figures->loudnessRangeLU, 0.0);
    // A window of four blocks ends at blocks 4 to 10, which makes seven.
    EXPECT_EQ(m.momentaryPowers().size(), 7u);

    // 2.05 s: twenty blocks; the last 2,400 frames count for the peak only.
    Signal twoSeconds = Signal::sequence({0, 1}, 2, {{-20.0, 2.0}});
    Signal withTail(2, 2.05);
    // Copies the 2 s of interleaved samples and leaves the last 0.05 s at zero. That is 98400 -
    // 96000 = 2400 frames, half a block, and the loud tone goes in there.
    std::copy(twoSeconds.samples.begin(), twoSeconds.samples.end(), withTail.samples.begin());
    withTail.addSineAmplitude(0, 0.9, 2.0, 0.05, 3000.0);
    auto plain = measure(twoSeconds, kStereo);
    auto tailed = measure(withTail, kStereo);
    ASSERT_TRUE(plain.ok() && tailed.ok());
    // Equality is exact: the tail fills no block, so it may not touch the loudness at all,
    // although it is far louder than the rest.
    EXPECT_EQ(tailed->integratedLoudnessLUFS, plain->integratedLoudnessLUFS);
    EXPECT_EQ(tailed->momentaryMaxLUFS, plain->momentaryMaxLUFS);
    EXPECT_EQ(tailed->shortTermMaxLUFS, plain->shortTermMaxLUFS);
    // The peak follows each sample and not the blocks, so it moves from the -20 dB tone to 0.9,
    // about -0.9 dB.
    EXPECT_NEAR(tailed->truePeakDBTP, 20.0 * std::log10(0.9), 0.3);
}

TEST(MVLoudnessMeasurement, ResultsDoNotDependOnHowTheAudioIsCut)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    Signal signal(2, 7.3);
    for (size_t index = 0; index < signal.samples.size(); ++index) {
        // The index counts interleaved samples, so 96000 of them are one second of stereo. The
        // envelope moves between 0.2 and 1, which gives the windows different powers and the range
        // something to measure.
        const double envelope = 0.2 + 0.8 * std::abs(std::sin(static_cast<double>(index) / 96000.0));
        signal.samples[index] = static_cast<float>(envelope * noise(random));
    }
    const auto whole = measure(signal, kStereo, signal.frames());
    ASSERT_TRUE(whole.ok());
    // The pieces put cuts in different places: after each frame, at odd points within blocks,
    // exactly on block ends, one frame further past the block end each time, and after more than
    // thirteen blocks at once.
    for (const int64_t piece : {1, 127, 4800, 4801, 65537}) {
        SCOPED_TRACE(piece);
        const auto cut = measure(signal, kStereo, piece);
        ASSERT_TRUE(cut.ok());
        EXPECT_EQ(cut->integratedLoudnessLUFS, whole->integratedLoudnessLUFS);
        EXPECT_EQ(cut->momentaryMaxLUFS, whole->momentaryMaxLUFS);
        EXPECT_EQ(cut->shortTermMaxLUFS, whole->shortTermMaxLUFS);
        EXPECT_EQ(cut->loudnessRangeLU, whole->loudnessRangeLU);
        // Only the peak has a tolerance, since it passes through the resampler, which receives the
        // audio in the same pieces.
        EXPECT_NEAR(cut->truePeakDBTP, whole->truePeakDBTP, 1e-4);
    }
}

TEST(MVLoudnessMeasurement, SilenceIsCountedWithoutFilteringAndChangesNothing)
{
    // Silence, a tone, a long silence, a tone, silence: fed in chunks, the silence after
    // silence is only counted (an hour of it once cost as much as an hour of music); fed as one
    // piece everything is filtered. The figures are the same to the bit.
    Signal signal
        = Signal::sequence({0, 1}, 2, {{-100.0, 2.0}, {-20.0, 3.0}, {-100.0, 40.0}, {-14.0, 2.0}, {-100.0, 5.0}});
    // The quiet segments are tones of peak 0.00001, not zeros, so they are cleared here to become
    // digital silence. Small samples near the zero crossings of the louder tones are cleared too,
    // which does no harm because both measurements get the same signal.
    for (float& sample : signal.samples) {
        sample = std::fabs(sample) < 1e-4f ? 0.0f : sample;
    }
    const auto whole = measure(signal, kStereo, signal.frames());
    ASSERT_TRUE(whole.ok());
    auto created = MVLoudnessMeasurement::create(2, 48000, kStereo);
    ASSERT_TRUE(created);
    MVLoudnessMeasurement& measurement = **created;
    // Feeds chunks of 4096 frames, shorter than a block of 4800, so cuts and block ends do not
    // line up. The offset is doubled for the two interleaved channels, and the last chunk is cut
    // to what remains.
    for (int64_t done = 0; done < signal.frames(); done += 4096) {
        ASSERT_FALSE(
            measurement.process(signal.samples.data() + done * 2, std::min<int64_t>(4096, signal.frames() - done)));
    }
    // More than one second must have been counted without filtering; the 40 s pause alone offers
    // far more. Without this check the test would pass even if the shortcut were never taken.
    EXPECT_GT(measurement.silentFramesSkipped(), int64_t(48000));
    const auto cut = measurement.finish();
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(cut->integratedLoudnessLUFS, whole->integratedLoudnessLUFS);
    EXPECT_EQ(cut->momentaryMaxLUFS, whole->momentaryMaxLUFS);
    EXPECT_EQ(cut->shortTermMaxLUFS, whole->shortTermMaxLUFS);
    EXPECT_EQ(cut->loudnessRangeLU, whole->loudnessRangeLU);
    EXPECT_NEAR(cut->truePeakDBTP, whole->truePeakDBTP, 1e-4);
}

// Takes the largest absolute sample over all channels in dB. It serves as the floor for the true
// peak; a silent signal would give minus infinity.
double samplePeakDB(const Signal& signal)
{
    float peak = 0.0f;
    for (const float sample : signal.samples) {
        peak = std::max(peak, std::fabs(sample));
    }
    return 20.0 * std::log10(static_cast<double>(peak));
}

TEST(MVLoudnessMeasurement, TruePeakIsNeverBelowTheSamplePeak)
{
    Signal impulse(1, 1.0);
    impulse.samples[24000] = 1.0f;
    // The peak is the very last sample, with nothing after it to push it through the resampler's
    // delay, so the end of the stream has to be handled in finish.
    Signal lastFrame(1, 1.0);
    lastFrame.samples.back() = -0.8f;
    Signal direct(1, 1.0);
    std::fill(direct.samples.begin(), direct.samples.end(), 0.75f);
    Signal nearNyquist(2, 1.0);
    nearNyquist.addSineAmplitude(0, 0.9, 0.0, 1.0, 23900.0);
    // A sine at a quarter of the rate, phased so that the samples miss the crests by 45
    // degrees; faded in and out, so that no edge rings. Samples 0.354, crests 0.5.
    Signal offPeak(1, 1.0);
    const double frames = static_cast<double>(offPeak.frames());
    for (int64_t frame = 0; frame < offPeak.frames(); ++frame) {
        const double fade = std::sin(std::numbers::pi * static_cast<double>(frame) / frames);
        offPeak.samples[static_cast<size_t>(frame)] = static_cast<float>(
            0.5 * fade * std::sin(std::numbers::pi / 2 * static_cast<double>(frame) + std::numbers::pi / 4));
    }
    // The rows hold references to the signals above, which saves copies and requires that the
    // signals live as long as the table.
    const struct {
        const char* name;
        const Signal& signal;
    } cases[] = {{"impulse", impulse}, {"last frame", lastFrame}, {"direct current", direct},
        {"near Nyquist", nearNyquist}, {"between samples", offPeak}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key M for each channel gives weight 1, though the true peak compared here does not
        // depend on roles.
        const auto figures = measure(c.signal, std::vector<std::string>(static_cast<size_t>(c.signal.channels), "M"));
        ASSERT_TRUE(figures.ok());
        EXPECT_GE(figures->truePeakDBTP, samplePeakDB(c.signal));
    }
    const auto offPeakFigures = measure(offPeak, {"M"});
    ASSERT_TRUE(offPeakFigures.ok());
    // A crest of 0.5 is -6.02 dB, while the samples alone reach only 0.354, about -9 dB. The
    // result can therefore come only from interpolating between them.
    EXPECT_NEAR(offPeakFigures->truePeakDBTP, -6.02, 0.05);
}

// Whatever the resampler's filter makes of a chunk, the samples themselves count: here a
// resampler that removes the tone altogether.
TEST(MVLoudnessMeasurement, TruePeakChunkCountsTheSamplesBesideTheResampler)
{
    Signal tone(1, 0.5);
    tone.addSineAmplitude(0, 0.9, 0.0, 0.5, 20000.0);
    MVLoudnessTruePeakState state;
    state.resampler.reset(swr_alloc());
    // Converting down to 8000 Hz leaves nothing above 4000 Hz, so the 20 kHz tone cannot pass and
    // the peak of 0.9 has to come from the input samples.
    ASSERT_FALSE(MVLoudnessAnalyzerConfigureTruePeakResampler(state.resampler.get(), 1, 48000, 8000).has_value());
    ASSERT_FALSE(MVLoudnessAnalyzerAccumulateTruePeakChunk(state, tone.samples.data(), tone.frames(), 1, 48000, 8000)
                     .has_value());
    // Flushing must not lower the peak already found.
    ASSERT_FALSE(MVLoudnessAnalyzerFlushTruePeakResampler(state, 1, 48000, 8000).has_value());
    EXPECT_NEAR(state.peak, 0.9, 0.001);
}

TEST(MVLoudnessMeasurement, ReadsTheRateTheAudioCameAt)
{
    for (const int rate : {44100, 96000, 192000}) {
        SCOPED_TRACE(rate);
        auto created = MVLoudnessMeasurement::create(2, rate, kStereo);
        ASSERT_TRUE(created.ok());
        // A block stays a tenth of a second at each rate, such as 4410 frames at 44100.
        EXPECT_EQ((*created)->blockFrames(), rate / 10);
        // At 192000 the audio already has the rate used for true peaks, so no resampler is made
        // and the samples are taken as they are.
        EXPECT_EQ((*created)->truePeakState().resampler != nullptr, rate < 192000);
    }
    const auto invalid = MVLoudnessMeasurement::create(2, 0, kStereo);
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().code, 1002);
}

// Synthesised material with the movement of music: notes with decaying partials over a
// changing noise bed, and a 5.1 mix with LFE and surrounds.
Signal musicLike(int channels, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Signal signal(channels, seconds);
    const int64_t frames = signal.frames();
    // The noise bed swells and falls.
    for (int64_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / MVLoudnessTest::kRate;
        // The bed swings between 0.02 and 0.07 over 11 s, so the level of the quiet parts moves
        // too.
        const double bed = 0.02 + 0.05 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * t / 11.0));
        for (int channel = 0; channel < channels; ++channel) {
            signal.samples[static_cast<size_t>(frame * channels + channel)] += static_cast<float>(bed * noise(random));
        }
    }
    // Notes every 250 ms with random pitch and velocity and a crescendo over the piece.
    for (double start = 0.0; start < seconds - 0.1; start += 0.25) {
        // Picks one of 36 semitone steps, 0 to 35, above 110 Hz, so the highest note is about 831
        // Hz.
        const double frequency = 110.0 * std::pow(2.0, std::floor(uniform(random) * 36.0) / 12.0);
        // The base amplitude lies between 0.05 and 0.30, scaled from 0.3 at the start to nearly 1
        // at the end for the crescendo.
        const double amplitude = (0.05 + 0.25 * uniform(random)) * (0.3 + 0.7 * start / seconds);
        const int64_t first = std::llround(start * MVLoudnessTest::kRate);
        // A note lasts one second at most, by when it has decayed to about 2 percent, and is cut
        // at the end of the signal so that the writes stay in range. With a new one every 250 ms,
        // up to four overlap.
        const int64_t last = std::min(frames, first + MVLoudnessTest::kRate);
        // The remainder keeps the index valid should the product ever round up to the channel
        // count.
        const int channel = static_cast<int>(uniform(random) * channels) % channels;
        for (int64_t frame = first; frame < last; ++frame) {
            const double t = static_cast<double>(frame - first) / MVLoudnessTest::kRate;
            const double value = amplitude * std::exp(-4.0 * t)
                * (std::sin(2 * std::numbers::pi * frequency * t)
                    + 0.4 * std::sin(4 * std::numbers::pi * frequency * t));
            signal.samples[static_cast<size_t>(frame * channels + channel)] += static_cast<float>(value);
            if (channels > 1) {
                // Half of the note also goes to the next channel, wrapping from the last to the
                // first, so the channels are partly correlated as in a real mix. In the 5.1 case
                // some notes land on the LFE, which must not count towards loudness.
                const int other = (channel + 1) % channels;
                signal.samples[static_cast<size_t>(frame * channels + other)] += static_cast<float>(0.5 * value);
            }
        }
    }
    return signal;
}

TEST(MVLoudnessMeasurement, AgreesWithLibebur128OnMusicLikeMaterial)
{
    // Each row has its own seed, and the lengths run from 12 to 90 s, so that both short and long
    // lists of windows are compared.
    const struct {
        const char* name;
        Signal signal;
        std::vector<std::string> keys;
    } cases[] = {
        {"stereo", musicLike(2, 90.0, 1), kStereo},
        {"stereo, other notes", musicLike(2, 25.0, 2), kStereo},
        {"mono", musicLike(1, 12.0, 3), {"M"}},
        {"5.1", musicLike(6, 30.0, 4), {"L", "R", "C", "LFE", "LS", "RS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MVLoudnessFigures ours = measured(c.signal, c.keys);
        // The reference receives the same samples and role keys, so differences come from the
        // measuring and not from the material.
        const MVLoudnessFigures reference
            = MVLoudnessTest::measureWithEbur128(c.signal.samples, c.signal.channels, c.keys);
        EXPECT_NEAR(ours.integratedLoudnessLUFS, reference.integratedLoudnessLUFS, 0.01);
        EXPECT_NEAR(ours.momentaryMaxLUFS, reference.momentaryMaxLUFS, 0.01);
        EXPECT_NEAR(ours.shortTermMaxLUFS, reference.shortTermMaxLUFS, 0.01);
        // The oversampling filters differ; libebur128 takes a short-term value once a second,
        // which on short pieces moves its percentiles by some tenths of a unit.
        EXPECT_NEAR(ours.truePeakDBTP, reference.truePeakDBTP, 0.5);
        EXPECT_NEAR(ours.loudnessRangeLU, reference.loudnessRangeLU, 0.5);
    }
}

} // namespace
