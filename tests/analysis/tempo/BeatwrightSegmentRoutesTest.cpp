/*
 * Checks how decoded audio becomes a list of prepared segments, each with its analysis routes, and
 * how tracking then turns these into scored records. The helpers synthesise clicks, wrap them as
 * decoded audio and run BeatwrightBuildPreparedSegments with a few settings laid over the
 * defaults; the tests read the segments, route names and counters that come back. Small functions
 * such as the stereo spread and the need score are fed hand-made numbers instead. Tracking works
 * on the prepared list, so it comes second. The final test prepares the same audio twice, by copy
 * and in place, and expects no difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "analysis/rhythm/MVRhythmTestSignals.h"
#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightGridTestRecords.h"
#include "analysis/tempo/BeatwrightHypotheses.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

namespace {

// Clicks at 120 BPM from 0.1 s, every fourth one louder.
std::vector<float> accentedClicks(double seconds)
{
    const double rate = MVRhythmTest::kSampleRate;
    const size_t count = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(count, 0.0f);
    const size_t burst = static_cast<size_t>(0.02 * rate);
    int k = 0;
    // The onset stays a double and is cut to an index for each click, so fractions of a sample do
    // not add up. At 22050 samples a second the clicks start at 2205, 13230, 24255 and so on. A
    // buffer of 0.1 s or less gets no click, because the first onset is not below its length.
    for (double onset = 0.1 * rate; onset < static_cast<double>(count); onset += 0.5 * rate, ++k) {
        const double gain = k % 4 == 0 ? 0.9 : 0.4;
        const size_t start = static_cast<size_t>(onset);
        // The second condition cuts a burst that starts within 0.02 s of the end, which would
        // otherwise write past the buffer.
        for (size_t i = 0; i < burst && start + i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The decay is down to exp(-5), under 1 % of its start, when the burst stops, so the
            // cut leaves hardly a step.
            samples[start + i] = static_cast<float>(gain * std::exp(-t * 250.0)
                * (std::sin(2.0 * M_PI * 180.0 * t) + 0.5 * std::sin(2.0 * M_PI * 2500.0 * t)));
        }
    }
    return samples;
}

// Accented clicks at 120 BPM, mono, or stereo whose right channel clicks on the off-beats (each
// channel is normalised on its own, so only a difference in content makes a side signal).
BeatwrightDecodedPCM clickAudio(double seconds, uint64_t channels, double stereoSeconds = -1.0)
{
    BeatwrightDecodedPCM audio;
    audio.monoPCMData = accentedClicks(seconds);
    audio.stereoChannelCount = channels;
    audio.duration = seconds;
    // A negative stereoSeconds gives the stereo data the length of the mono data. Any other value
    // must not exceed seconds, since the loop reads the mono samples at the same index without a
    // check.
    const size_t frames = stereoSeconds < 0.0 ? audio.monoPCMData.size()
                                              : static_cast<size_t>(stereoSeconds * MVRhythmTest::kSampleRate);
    // Half of the 0.5 s beat, 5512 frames at 22050 once the fraction is dropped. The right channel
    // is silent until then.
    const size_t offset = static_cast<size_t>(0.25 * MVRhythmTest::kSampleRate);
    for (size_t i = 0; i < frames; ++i) {
        audio.stereoPCMData.push_back(audio.monoPCMData[i]);
        // A frame gets one sample for a count of 0 or 1 and two for anything above, so callers
        // pass 1 or 2.
        if (channels > 1) {
            audio.stereoPCMData.push_back(i >= offset ? audio.monoPCMData[i - offset] : 0.0f);
        }
    }
    return audio;
}

// What one preparation run leaves behind. segments stays empty when the run fails; counters starts
// as an empty object because one of the counts is added to the value already there.
struct Prepared {
    std::optional<BeatwrightSegmentList> segments;
    BeatwrightJSON counters = BeatwrightJSON::object();
    BeatwrightJSON timings = BeatwrightJSON::object();
};

Prepared prepare(const BeatwrightDecodedPCM& audio, const BeatwrightJSON& configuration)
{
    Prepared p;
    p.segments = BeatwrightBuildPreparedSegments(audio, configuration, nullptr, &p.timings, &p.counters);
    return p;
}

BeatwrightJSON config(std::initializer_list<std::pair<const char*, BeatwrightJSON>> entries)
{
    // Starts from the defaults, so a test names just the settings it depends on. A key given twice
    // keeps the later value.
    BeatwrightJSON c = BeatwrightFallbackDefaultConfiguration();
    for (const auto& [key, value] : entries) {
        c[key] = value;
    }
    return c;
}

std::vector<std::string> routeNames(const BeatwrightSegmentEvaluation& s)
{
    // Keeps the order of the routes, which the tests compare along with the names.
    std::vector<std::string> names;
    for (const auto& r : s.routes) {
        names.push_back(r->routeName);
    }
    return names;
}

MVSegmentTempoCandidateSetPtr twoCandidates(double local1, double canonical1, double local2, double canonical2)
{
    // The tempos 120 and 90 and the 0.8 are fixed; the canonical tempo and the local score vary.
    // This helper takes local before canonical, while create takes canonical first.
    return MVSegmentTempoCandidateSet::create({MVSegmentTempoCandidate::create(120, canonical1, 0.8, local1, {}, {}),
        MVSegmentTempoCandidate::create(90, canonical2, 0.8, local2, {}, {})});
}

} // namespace

TEST(BeatwrightSegmentRoutes, RouteNamesGiveKindAndLevel)
{
    struct Case {
        const char* name;
        const char* kind;
        bool enhanced;
    };
    // The bare word midside, capitals and an empty name all fall back to mono. Enhanced is decided
    // apart from the kind, so an unknown name ending in -enhanced is an enhanced mono route.
    const Case cases[] = {
        {"mono-core", "mono", false},
        {"midside-core", "midside", false},
        {"mono-enhanced", "mono", true},
        {"midside-enhanced", "midside", true},
        {"midside", "mono", false},
        {"MIDSIDE-core", "mono", false},
        {"", "mono", false},
        {"anything-enhanced", "mono", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightRouteKind(c.name), c.kind) << c.name;
        EXPECT_EQ(BeatwrightRouteEnhanced(c.name), c.enhanced) << c.name;
    }
}

TEST(BeatwrightSegmentRoutes, StereoSpread)
{
    const float equal[] = {0.5f, 0.5f, -0.25f, -0.25f};
    // Left 1.0 and right 0.2 give a mid of 0.6 and a side of 0.4. The second frame has the signs
    // turned, so adding up signed values would cancel to 0; the spread has to work on magnitudes.
    const float fifth[] = {1.0f, 0.2f, -1.0f, -0.2f};
    // Mid 0.75 and side 0.25 give 1/3. The 9.0 in the third channel would show if it were counted
    // or if frames were stepped by two.
    const float three[] = {1.0f, 0.5f, 9.0f, -1.0f, -0.5f, 9.0f};
    EXPECT_EQ(BeatwrightSegmentStereoSpread(equal, 2, 2), 0.0);
    EXPECT_NEAR(BeatwrightSegmentStereoSpread(fifth, 2, 2), 0.4 / 0.6, 1e-7);
    EXPECT_NEAR(BeatwrightSegmentStereoSpread(three, 2, 3), 1.0 / 3.0, 1e-7); // only the first two channels
    // One channel, no frames and a null pointer each give exactly 0.
    EXPECT_EQ(BeatwrightSegmentStereoSpread(fifth, 2, 1), 0.0);
    EXPECT_EQ(BeatwrightSegmentStereoSpread(fifth, 0, 2), 0.0);
    EXPECT_EQ(BeatwrightSegmentStereoSpread(nullptr, 2, 2), 0.0);
    const float opposite[] = {1.0f, -1.0f};
    EXPECT_GT(BeatwrightSegmentStereoSpread(opposite, 1, 2), 1e15); // no mid: divided by the epsilon
}

TEST(BeatwrightSegmentRoutes, StreamingNormalisationMatchesNormalisingEachChannel)
{
    // A fixed seed repeats the same noise in each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.7f, 0.9f);
    for (uint64_t channels : {1u, 2u}) {
        const uint64_t frames = 5000;
        std::vector<float> interleaved(frames * channels);
        for (size_t i = 0; i < interleaved.size(); ++i) {
            // With two channels the odd indexes are the right channel, whose mean becomes about
            // 0.4 against 0.1 on the left, so one mean shared by both would fail the comparison.
            // With one channel i % 1 is never 1 and nothing is added.
            interleaved[i] = noise(random) + (i % channels == 1 ? 0.3f : 0.0f); // an offset on one channel
        }
        // The reference: each channel is taken out, normalised over its whole length and put back.
        // A range must therefore match the treatment of the full signal, not of its own few
        // samples.
        std::vector<float> expected = interleaved;
        for (uint64_t c = 0; c < channels; ++c) {
            std::vector<float> channel(frames);
            for (uint64_t i = 0; i < frames; ++i) {
                channel[i] = interleaved[i * channels + c];
            }
            BeatwrightNormalizeFloatBuffer(channel.data(), frames);
            for (uint64_t i = 0; i < frames; ++i) {
                expected[i * channels + c] = channel[i];
            }
        }
        // The last range overlaps the second, as neighbouring segments do.
        const std::vector<std::pair<uint64_t, uint64_t>> ranges
            = {{0, 100}, {1200, 3000}, {4500, 2000}, {9000, 10}, {1100, 400}};
        // Each range is a first frame and a number of frames, not an end. Of 5000 frames, 4500
        // plus 2000 leaves 500, and 9000 lies past the end and gives an empty output that still
        // holds its place in the list.
        std::vector<std::vector<float>> outputs;
        BeatwrightNormalizeStereoRanges(interleaved.data(), frames, channels, ranges, outputs);
        ASSERT_EQ(outputs.size(), 5u);
        EXPECT_EQ(outputs[0].size(), 100 * channels);
        EXPECT_EQ(outputs[1].size(), 3000 * channels);
        EXPECT_EQ(outputs[2].size(), 500 * channels); // cut at the last frame
        EXPECT_TRUE(outputs[3].empty());
        // Range 3 is left out because it is empty and its offset of 9000 frames lies outside the
        // expected data. Bytes are compared, so a difference in the last bit fails.
        for (size_t r : {0u, 1u, 2u, 4u}) {
            EXPECT_EQ(std::memcmp(outputs[r].data(), expected.data() + ranges[r].first * channels,
                          outputs[r].size() * sizeof(float)),
                0)
                << "range " << r << " of " << channels << " channel(s)";
        }
    }
    // Silence stays silent (no scaling below the float epsilon).
    std::vector<float> silent(200, 0.0f);
    std::vector<std::vector<float>> outputs;
    // Dividing by a peak of 0 would turn the samples into NaN. The 20 frames of two channels must
    // come back as 40 zeros.
    BeatwrightNormalizeStereoRanges(silent.data(), 100, 2, {{10, 20}}, outputs);
    EXPECT_EQ(outputs[0], std::vector<float>(40, 0.0f));
}

TEST(BeatwrightSegmentRoutes, AmbiguityMarginQualityAndNeed)
{
    BeatwrightRouteEvaluation route;
    route.segment = BeatwrightGridTest::segment(0, 0.0, 10.0, 0.5);
    // The local scores are 0.05 apart and the tempos 120 and 90: ambiguous when the limit is 0.08,
    // clear when it is 0.04. The margin is the gap divided by 0.18, about 0.28.
    route.candidateSet = twoCandidates(0.70, 120, 0.65, 90);
    EXPECT_TRUE(BeatwrightPreparedRouteAmbiguous(route, 0.08));
    EXPECT_FALSE(BeatwrightPreparedRouteAmbiguous(route, 0.04));
    EXPECT_NEAR(BeatwrightCandidateMargin(route.candidateSet.get()), 0.05 / 0.18, 1e-12);
    // The same gap with canonical tempos 1.5 BPM apart is not ambiguous, as both candidates mean
    // nearly the same tempo. The second one's plain tempo is still 90, so it is the canonical one
    // that counts.
    route.candidateSet = twoCandidates(0.70, 120, 0.65, 121.5);
    EXPECT_FALSE(BeatwrightPreparedRouteAmbiguous(route, 0.08));
    // A gap of 0.40 would give about 2.2; the margin is capped at 1.
    route.candidateSet = twoCandidates(0.90, 120, 0.50, 90);
    EXPECT_EQ(BeatwrightCandidateMargin(route.candidateSet.get()), 1.0);
    // A single candidate has no rival, so even a limit of 1 finds nothing ambiguous and the margin
    // is full.
    route.candidateSet = MVSegmentTempoCandidateSet::create({MVSegmentTempoCandidate::create(120, 120, 1, 1, {}, {})});
    EXPECT_FALSE(BeatwrightPreparedRouteAmbiguous(route, 1.0));
    EXPECT_EQ(BeatwrightCandidateMargin(route.candidateSet.get()), 1.0);

    // Signal quality needs features and a first candidate.
    EXPECT_EQ(BeatwrightPreparedRouteSignalQuality(route), 0.0);
    // The candidate set stays as it was, so the step from 0 to 0.908 comes from the features
    // alone.
    route.features = BeatwrightGridTest::features(route.segment, std::vector<float>(10, 0.0f));
    // 0.34 + 0.26 + 0.16 × 0.8 + 0.10 × 0.8 + 0.08 × 0.5 + 0.06 = 0.908
    EXPECT_NEAR(BeatwrightPreparedRouteSignalQuality(route), 0.908, 1e-12);

    const auto seg = BeatwrightGridTest::segment(0, 0.0, 10.0, 0.5);
    // The score is a sum of shares: 0.62 × (1 - quality), 0.22 for the first flag, 0.10 for the
    // second, 0.04 × the last argument, and 0.01 that this segment adds in each call. With a
    // quality of 1 and the rest off, 0.01 is left.
    EXPECT_NEAR(BeatwrightEnhancementNeedScore(false, false, *seg, 1.0, 0.0), 0.01, 1e-12);
    // A quality of -3 counts as 0 and a last argument of 5 counts as 1, so the shares stop at
    // their full weight and the sum is 0.99.
    EXPECT_NEAR(BeatwrightEnhancementNeedScore(true, true, *seg, -3.0, 5.0), 0.62 + 0.22 + 0.10 + 0.04 + 0.01, 1e-12);
    // 0.62 × 0.5 is 0.31 and 0.04 × 0.25 is 0.01; with the second flag and the segment's share
    // that makes 0.43.
    EXPECT_NEAR(BeatwrightEnhancementNeedScore(false, true, *seg, 0.5, 0.25), 0.31 + 0.10 + 0.01 + 0.01, 1e-12);
}

TEST(BeatwrightSegmentRoutes, MonoFileHasNoMidSideRoutes)
{
    for (uint64_t channels : {0u, 1u}) {
        BeatwrightDecodedPCM audio = clickAudio(30.0, 1);
        audio.stereoChannelCount = channels;
        // Both spread limits are 0, so it is the channel count, 0 or 1, that keeps the mid-side
        // routes out.
        const Prepared p = prepare(audio, config({{"midsideCoreMinSpread", 0.0}, {"midsideEnhancedMinSpread", 0.0}}));
        ASSERT_TRUE(p.segments);
        ASSERT_FALSE(p.segments->empty());
        for (const auto& s : *p.segments) {
            for (const auto& r : s->routes) {
                EXPECT_EQ(BeatwrightRouteKind(r->routeName), "mono");
                EXPECT_TRUE(r->features && r->candidateSet);
                // Preparation stops at features and candidates; the tracking result is added
                // later, in new records.
                EXPECT_FALSE(r->trackingResult);
            }
        }
        EXPECT_EQ(p.counters["midsideRoutesPrepared"], 0);
        EXPECT_EQ(p.counters["segmentsSelected"], static_cast<int64_t>(p.segments->size()));
        EXPECT_TRUE(p.timings.contains("segmentSelection"));
    }
}

TEST(BeatwrightSegmentRoutes, StereoRoutesFollowTheEnabledListAndTheSpread)
{
    const BeatwrightDecodedPCM audio = clickAudio(30.0, 2);
    // Every segment enhanced, no limit: all four routes where the spread allows.
    const BeatwrightJSON all = config({{"conditionalEnhancementEnabled", false}, {"enhancementSegmentLimit", 0}});
    // An empty array and a value that is not an array both rule out no route.
    for (const BeatwrightJSON& enabled : {BeatwrightJSON::array(), BeatwrightJSON(3)}) {
        BeatwrightJSON c = all;
        c["enabledRoutes"] = enabled;
        const Prepared p = prepare(audio, c);
        ASSERT_TRUE(p.segments);
        for (const auto& s : *p.segments) {
            // The order counts too: core routes before enhanced ones, and mono before mid-side in
            // each pair.
            EXPECT_EQ(routeNames(*s),
                (std::vector<std::string>{"mono-core", "midside-core", "mono-enhanced", "midside-enhanced"}));
        }
        const int64_t segments = static_cast<int64_t>(p.segments->size());
        // Two core and two enhanced routes per segment, with one mid-side route in each pair, give
        // 4, 2 and 2.
        EXPECT_EQ(p.counters["routesPrepared"], 4 * segments);
        EXPECT_EQ(p.counters["enhancedRoutesPrepared"], 2 * segments);
        EXPECT_EQ(p.counters["midsideRoutesPrepared"], 2 * segments);
        EXPECT_EQ(p.counters["conditionalEnhancedSegments"], segments);
    }

    // A spread between the core and the enhanced threshold.
    BeatwrightJSON spread = all;
    spread["midsideCoreMinSpread"] = 0.0;
    // No enhanced mid-side route gets past a limit of 1e6, while the limit of 0 still admits the
    // core one: the two limits are applied separately.
    spread["midsideEnhancedMinSpread"] = 1e6;
    const Prepared p = prepare(audio, spread);
    ASSERT_TRUE(p.segments);
    for (const auto& s : *p.segments) {
        EXPECT_EQ(routeNames(*s), (std::vector<std::string>{"mono-core", "midside-core", "mono-enhanced"}));
    }

    // Only an enhanced route enabled: no core route, nothing prepared.
    BeatwrightJSON enhancedOnly = all;
    enhancedOnly["enabledRoutes"] = {"mono-enhanced"};
    // An enhanced route cannot stand alone. With no core route enabled the call returns an empty
    // optional, not a list of segments without routes.
    EXPECT_FALSE(prepare(audio, enhancedOnly).segments);
}

TEST(BeatwrightSegmentRoutes, SegmentsPastTheStereoFramesGetNoMidSideRoute)
{
    const BeatwrightDecodedPCM audio = clickAudio(30.0, 2, 15.0);
    const Prepared p = prepare(audio, config({{"midsideCoreMinSpread", 0.0}, {"conditionalEnhancementEnabled", true}}));
    ASSERT_TRUE(p.segments);
    bool sawInside = false;
    bool sawOutside = false;
    for (const auto& s : *p.segments) {
        // The end of the segment decides, not its start. One that begins before frame 330750 and
        // ends after it counts as outside, because its stereo samples would run out midway.
        const bool inside = s->segment->startSampleIndex() + s->segment->sampleCount() <= 15 * 22050;
        const std::vector<std::string> names = routeNames(*s);
        const bool hasMidSide = std::find(names.begin(), names.end(), "midside-core") != names.end();
        EXPECT_EQ(hasMidSide, inside) << s->segment->startTime();
        // Without these flags the loop would also pass if all segments lay on the same side of the
        // boundary.
        sawInside = sawInside || inside;
        sawOutside = sawOutside || !inside;
    }
    EXPECT_TRUE(sawInside);
    EXPECT_TRUE(sawOutside);
}

TEST(BeatwrightSegmentRoutes, EnhancementChoiceAndCounters)
{
    const BeatwrightDecodedPCM audio = clickAudio(30.0, 1);
    // Only deep segments need enhancement (every quality is below 2, none below -1).
    for (int64_t deepLimit : {0, 1, 2, 3}) {
        // The number of deep segments has a floor: limits of 0 and 1 still give 2 enhanced
        // segments, 2 gives 2 and 3 gives 3. The enhancement limit of 0 means no limit, so it does
        // not cut these counts.
        const Prepared p = prepare(audio,
            config({{"coreSignalQualityThreshold", 2.0}, {"weakCoreSignalQualityThreshold", -1.0},
                {"enhancementSegmentLimit", 0}, {"deepAnalysisSegmentLimit", deepLimit}}));
        ASSERT_TRUE(p.segments);
        // The largest case expects three enhanced segments, so there must be three to choose from.
        ASSERT_GE(p.segments->size(), 3u);
        EXPECT_EQ(p.counters["conditionalEnhancedSegments"], std::max<int64_t>(2, deepLimit)) << deepLimit;
    }
    // Without the condition every segment is a candidate; the limit still applies.
    const BeatwrightJSON unconditional
        = config({{"conditionalEnhancementEnabled", false}, {"enhancementSegmentLimit", 1}});
    Prepared p = prepare(audio, unconditional);
    ASSERT_TRUE(p.segments);
    EXPECT_EQ(p.counters["conditionalEnhancedSegments"], 1);
    // The audio is mono, so an enhanced segment adds one enhanced route, not two.
    EXPECT_EQ(p.counters["enhancedRoutesPrepared"], 1);
    // The enhanced-segment counter accumulates over runs; the others describe the last run.
    const auto again = BeatwrightBuildPreparedSegments(audio, unconditional, nullptr, &p.timings, &p.counters);
    ASSERT_TRUE(again);
    EXPECT_EQ(p.counters["conditionalEnhancedSegments"], 2);
    EXPECT_EQ(p.counters["enhancedRoutesPrepared"], 1);
}

TEST(BeatwrightSegmentRoutes, TrackingMakesNewRecordsWithBaseScores)
{
    const BeatwrightDecodedPCM audio = clickAudio(30.0, 1);
    const Prepared p = prepare(audio, BeatwrightFallbackDefaultConfiguration());
    ASSERT_TRUE(p.segments);
    std::vector<std::string> events;
    BeatwrightProgressContext progress;
    // The handler refers to events, so the vector has to outlive the call. One entry is expected
    // for the whole list, not one per segment.
    progress.handler = [&](const BeatwrightJSON& event) { events.push_back(event["stageKey"]); };
    const BeatwrightSegmentList tracked = BeatwrightResolveTrackingSegments(*p.segments, 4, &progress);
    EXPECT_EQ(events, std::vector<std::string>{"beat-tracking"});
    ASSERT_EQ(tracked.size(), p.segments->size());
    for (size_t i = 0; i < tracked.size(); ++i) {
        // Pointers are compared: the evaluation is a new object, while the segment inside it is
        // the same shared one.
        EXPECT_NE(tracked[i], (*p.segments)[i]);
        EXPECT_EQ(tracked[i]->segment, (*p.segments)[i]->segment);
        for (size_t j = 0; j < tracked[i]->routes.size(); ++j) {
            const auto& r = tracked[i]->routes[j];
            // Stops here if a result is absent, since the next check reads the tempo through it.
            ASSERT_TRUE(r->trackingResult);
            // The segment tracker may settle on a related tempo (80 BPM here); the grid fit decides later.
            EXPECT_GE(BeatwrightInternalFamilyAlignment(4, r->trackingResult->bpm(), 120.0), 0.6);
            EXPECT_GT(r->baseScore, 0.0);
            EXPECT_LE(r->baseScore, 1.0);
            // The stored score must equal the one worked out from the finished record, so nothing
            // that feeds the score may change after it is set.
            EXPECT_EQ(r->baseScore, BeatwrightRouteBaseScore(*r));
            EXPECT_FALSE((*p.segments)[i]->routes[j]->trackingResult); // the prepared list is untouched
        }
    }
    // An empty list and a null progress context are both accepted.
    EXPECT_TRUE(BeatwrightResolveTrackingSegments({}, 3, nullptr).empty());
    BeatwrightRouteEvaluation untracked;
    EXPECT_EQ(BeatwrightRouteBaseScore(untracked), 0.0);
}

TEST(BeatwrightSegmentRoutes, NoSegmentsFromTooShortAudio)
{
    // Too short for a segment, and without a click, because the first would start at the very end.
    BeatwrightDecodedPCM audio = clickAudio(0.1, 1);
    MVError error;
    BeatwrightJSON counters = BeatwrightJSON::object();
    // The failed run returns an empty optional with the reason in error, and writes no segment
    // count, so it cannot be mistaken for a run that selected 0 segments.
    EXPECT_FALSE(BeatwrightBuildPreparedSegments(
        audio, BeatwrightFallbackDefaultConfiguration(), nullptr, nullptr, &counters, &error));
    EXPECT_EQ(error.code, 22); // the selector's own error
    EXPECT_FALSE(counters.contains("segmentsSelected"));
}

// The record's own mono samples handed over raw are normalised in place into exactly what the
// copying pass makes: the same normalised signal handed back, the same segments, routes and
// features; the record's stereo is left as it was. A mono file, a stereo one, and one whose
// channel pair ends early.
TEST(BeatwrightSegmentRoutes, MonoHandedOverRawIsNormalisedInPlaceAsACopyWouldBe)
{
    // A stereoSeconds of -1 gives the channels the full length; 20.0 ends them 10 s before the
    // mono data.
    struct Case {
        uint64_t channels;
        double stereoSeconds;
    };
    for (const Case c : {Case{1, -1.0}, Case{2, -1.0}, Case{2, 20.0}}) {
        const BeatwrightDecodedPCM audio = clickAudio(30.0, c.channels, c.stereoSeconds);
        const BeatwrightJSON configuration = BeatwrightFallbackDefaultConfiguration();
        // Receives the normalised mono signal of the copying run; audio is const and stays raw.
        std::vector<float> copied;
        BeatwrightJSON timings = BeatwrightJSON::object();
        BeatwrightJSON counters = BeatwrightJSON::object();
        const auto fromCopy
            = BeatwrightBuildPreparedSegments(audio, configuration, nullptr, &timings, &counters, nullptr, &copied);

        BeatwrightDecodedPCM taken = audio;
        // Noted before the move. Moving a vector hands over its buffer, so inPlace keeps this
        // address unless the call allocates a new one.
        const float* const buffer = taken.monoPCMData.data();
        std::vector<float> inPlace = std::move(taken.monoPCMData);
        // Leaves the record with a definitely empty mono buffer, so the samples can come only from
        // inPlace. The true at the end of the call marks them as raw input.
        taken.monoPCMData = std::vector<float>();
        // Fresh counters, because the enhanced-segment count would otherwise add to the first
        // run's and spoil the comparison.
        BeatwrightJSON takenCounters = BeatwrightJSON::object();
        const auto fromTaken = BeatwrightBuildPreparedSegments(
            taken, configuration, nullptr, &timings, &takenCounters, nullptr, &inPlace, true);

        EXPECT_EQ(inPlace.data(), buffer) << c.channels; // normalised where it lay
        // The sizes must agree first, or memcmp could read past the shorter buffer.
        ASSERT_EQ(inPlace.size(), copied.size());
        EXPECT_EQ(std::memcmp(inPlace.data(), copied.data(), copied.size() * sizeof(float)), 0) << c.channels;
        // Shows that normalising changed the samples; otherwise raw data on both sides would pass
        // the check above.
        EXPECT_NE(copied, audio.monoPCMData);
        EXPECT_EQ(taken.stereoPCMData, audio.stereoPCMData);
        EXPECT_EQ(takenCounters, counters) << c.channels;
        ASSERT_TRUE(fromCopy);
        ASSERT_TRUE(fromTaken);
        ASSERT_EQ(fromTaken->size(), fromCopy->size());
        for (size_t s = 0; s < fromCopy->size(); ++s) {
            const auto& a = *(*fromCopy)[s];
            const auto& b = *(*fromTaken)[s];
            EXPECT_EQ(a.segment->startSampleIndex(), b.segment->startSampleIndex());
            EXPECT_EQ(a.segment->sampleCount(), b.segment->sampleCount());
            ASSERT_EQ(routeNames(a), routeNames(b)) << c.channels << " " << s;
            for (size_t r = 0; r < a.routes.size(); ++r) {
                const auto& fa = *a.routes[r]->features;
                const auto& fb = *b.routes[r]->features;
                // Compared without a tolerance, since both runs work on the same bits.
                EXPECT_EQ(fa.fusedActivationData(), fb.fusedActivationData()) << s << " " << r;
                EXPECT_EQ(fa.periodicityStrength(), fb.periodicityStrength()) << s << " " << r;
            }
        }
    }
}
