// The window-path timeline: the window grid, the best key path, segments from the path with short
// returns collapsed and means taken, the segment cap, and whole detections of rendered music with
// a modulation at a known time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector.h"
#include "analysis/key/key_detector/key_detector_internal.h"
#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIRenderer.h"

namespace {

constexpr int kC = 0;
constexpr int kEb = 3;
constexpr int kG = 7;
constexpr int kAm = 21;

// One window per path entry, spaced as the grid spaces them, each with `confidence` for its class.
struct PathFixture {
    std::vector<uint64_t> first;
    std::vector<uint64_t> frames;
    std::vector<float> confidences;
    std::vector<int> path;
    float trimEnd = 0.0f;

    PathFixture(const std::vector<int>& classes, const std::vector<float>& windowConfidences)
    {
        const uint64_t frameCount = kTimelineWindowFrames + kTimelineWindowHopFrames * (classes.size() - 1);
        const int count = timeline_window_grid(frameCount, nullptr, nullptr, 0);
        EXPECT_EQ(count, int(classes.size()));
        first.resize(classes.size());
        frames.resize(classes.size());
        timeline_window_grid(frameCount, first.data(), frames.data(), count);
        confidences.assign(classes.size() * KEY_DETECTOR_CLASS_COUNT, 0.01f);
        for (size_t w = 0; w < classes.size(); ++w) {
            confidences[w * KEY_DETECTOR_CLASS_COUNT + size_t(classes[w])] = windowConfidences[w];
        }
        path = classes;
        trimEnd = float(double(frameCount) * 2048.0 / 22050.0);
    }

    int build(key_detector_result& result) const
    {
        return build_window_path_segments(
            &result, first.data(), frames.data(), path.data(), confidences.data(), int(path.size()), 0.0f, trimEnd);
    }
};

// Block chords (bass, triad an octave up, a melody note), two seconds each, the four chords of
// `degrees` (semitones above the tonic) repeated, on `tonic` (MIDI note of the key's C-octave tonic).
using Progression = int[4][3];

void addProgression(std::vector<MVMIDINoteEvent>& notes, const Progression& degrees, int tonic, double from, double to)
{
    int chord = 0;
    for (double t = from; t + 1.9 <= to; t += 2.0, chord = (chord + 1) % 4) {
        const int* d = degrees[chord];
        notes.emplace_back(uint8_t(0), uint8_t(tonic - 12 + d[0]), uint8_t(90), t, t + 1.9);
        for (int k = 0; k < 3; ++k) {
            notes.emplace_back(uint8_t(0), uint8_t(tonic + d[k]), uint8_t(80), t, t + 1.9);
        }
        notes.emplace_back(uint8_t(0), uint8_t(tonic + 12 + d[(chord + 1) % 3]), uint8_t(70), t, t + 0.9);
        notes.emplace_back(uint8_t(0), uint8_t(tonic + 12 + d[(chord + 2) % 3]), uint8_t(70), t + 1.0, t + 1.9);
    }
}

// I-IV-V-I in the major key on `tonic`.
void addCadences(std::vector<MVMIDINoteEvent>& notes, int tonic, double from, double to)
{
    const Progression cadences = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};
    addProgression(notes, cadences, tonic, from, to);
}

std::vector<float> renderStereo(std::vector<MVMIDINoteEvent> notes)
{
    std::sort(notes.begin(), notes.end(),
        [](const MVMIDINoteEvent& a, const MVMIDINoteEvent& b) { return a.startTime() < b.startTime(); });
    double end = 0;
    for (const MVMIDINoteEvent& note : notes) {
        end = std::max(end, note.endTime());
    }
    auto sequence = std::make_shared<const MVMIDISequence>(
        end + MVMIDISequenceAudibleTailDuration(), 120, std::move(notes), "cadences");
    MVMIDIRenderer renderer(sequence);
    std::vector<float> samples;
    while (!renderer.isAtEndOfStream()) {
        auto chunk = renderer.nextChunk(8192);
        if (!chunk.ok()) {
            ADD_FAILURE() << "render failed";
            break;
        }
        samples.insert(samples.end(), chunk.value().samples.begin(), chunk.value().samples.end());
    }
    return samples;
}

} // namespace

TEST(KeyDetectorWindowPath, WindowGrid)
{
    struct Case {
        uint64_t frames;
        std::vector<uint64_t> starts;
        uint64_t lastLength;
    };
    const Case cases[] = {
        {200, {0, 22, 44, 66, 71}, 129},
        {129, {0}, 129},
        {60, {0}, 60},
        {130, {0, 1}, 129},
        {151, {0, 22}, 129},
        {152, {0, 22, 23}, 129},
    };
    for (const Case& c : cases) {
        const int count = timeline_window_grid(c.frames, nullptr, nullptr, 0);
        std::vector<uint64_t> first(size_t(std::max(count, 0)));
        std::vector<uint64_t> frames(first.size());
        EXPECT_EQ(timeline_window_grid(c.frames, first.data(), frames.data(), count), count);
        EXPECT_EQ(first, c.starts) << c.frames;
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), c.lastLength) << c.frames;
        EXPECT_EQ(first.back() + frames.back(), c.frames) << "the last window ends at the last frame";
    }
    EXPECT_EQ(timeline_window_grid(0, nullptr, nullptr, 0), 0);
}

TEST(KeyDetectorWindowPath, PathFollowsTheEmissionsWithTransitionCosts)
{
    // Emissions as log confidences: a strong C, one window leaning to G by less than the cost of two
    // fifth jumps, then a long stretch of Eb.
    const auto emissionsFor = [](const std::vector<std::pair<int, float>>& lean) {
        std::vector<float> emissions;
        for (const auto& [c, lead] : lean) {
            for (int j = 0; j < KEY_DETECTOR_CLASS_COUNT; ++j) {
                emissions.push_back(j == c ? -0.1f : (j == kC ? -0.1f - lead : -5.0f));
            }
        }
        return emissions;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> lean; // the favoured class and its lead over C
        std::vector<int> path;
    };
    const Case cases[] = {
        {"a blip under the jump costs stays", {{kC, 0}, {kC, 0}, {kG, 0.5f}, {kC, 0}, {kC, 0}}, {0, 0, 0, 0, 0}},
        {"a lead over the jump costs switches", {{kC, 0}, {kC, 0}, {kG, 1.2f}, {kC, 0}, {kC, 0}}, {0, 0, 7, 0, 0}},
        {"one window", {{kEb, 2.0f}}, {kEb}},
        {"equal scores go to the lower class", {{5, 0.0f}, {5, 0.0f}}, {0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<float> emissions = emissionsFor(c.lean);
        const int windows = int(c.lean.size());
        std::vector<float> viterbi(emissions.size());
        std::vector<int> back(emissions.size());
        std::vector<int> path(size_t(windows), -1);
        search_timeline_window_path(emissions.data(), windows, viterbi.data(), back.data(), path.data());
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(back[0], -1) << c.name;
    }
}

TEST(KeyDetectorWindowPath, SegmentsFromThePath)
{
    // One window: one segment from trim start to trim end.
    {
        PathFixture fixture({kEb}, {0.7f});
        key_detector_result result = {};
        EXPECT_EQ(fixture.build(result), 1);
        EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0.0f, fixture.trimEnd, kEb}}));
        EXPECT_FLOAT_EQ(result.segments[0].confidence, 0.7f);
        EXPECT_NEAR(result.segments[0].score, std::log(0.7f), 1e-5);
    }
    // A, B, A with B one window (about 2 s): one A segment, the confidence the mean of all windows.
    {
        const std::vector<float> confidences = {0.9f, 0.8f, 0.6f, 0.7f, 0.5f};
        PathFixture fixture({kC, kC, kG, kC, kC}, confidences);
        key_detector_result result = {};
        EXPECT_EQ(fixture.build(result), 1);
        EXPECT_EQ(result.segments[0].class_index, kC);
        EXPECT_NEAR(result.segments[0].confidence, (0.9f + 0.8f + 0.6f + 0.7f + 0.5f) / 5.0f, 1e-5);
        EXPECT_FLOAT_EQ(result.segments[0].end_seconds, fixture.trimEnd);
    }
    // A stretch of two windows (about 4 s) is a real segment; boundaries lie midway between centres.
    {
        PathFixture fixture({kC, kC, kG, kG, kC, kC}, {0.9f, 0.9f, 0.8f, 0.8f, 0.9f, 0.9f});
        key_detector_result result = {};
        EXPECT_EQ(fixture.build(result), 3);
        const double hop = 22.0 * 2048.0 / 22050.0;
        const double firstCentre = 64.5 * 2048.0 / 22050.0;
        EXPECT_NEAR(result.segments[0].end_seconds, firstCentre + 1.5 * hop, 1e-4);
        EXPECT_NEAR(result.segments[1].end_seconds, firstCentre + 3.5 * hop, 1e-4);
        EXPECT_NEAR(result.segments[1].confidence, 0.8f, 1e-6);
    }
}

TEST(KeyDetectorWindowPath, TheSegmentCapKeepsTheEndOfTheTrack)
{
    // 201 windows alternating C and A minor (four windows each, so nothing collapses): 200 changes.
    std::vector<int> classes;
    for (int w = 0; w < 804; ++w) {
        classes.push_back((w / 4) % 2 == 0 ? kC : kAm);
    }
    PathFixture fixture(classes, std::vector<float>(classes.size(), 0.8f));
    key_detector_result result = {};
    EXPECT_EQ(fixture.build(result), KEY_DETECTOR_MAX_SEGMENTS);
    const timeline_segment& last = result.segments[KEY_DETECTOR_MAX_SEGMENTS - 1];
    EXPECT_FLOAT_EQ(last.end_seconds, fixture.trimEnd);
    EXPECT_EQ(last.class_index, kAm);
    EXPECT_NEAR(last.confidence, 0.8f, 1e-6) << "the stretched segment keeps its own windows' mean";
    for (int i = 1; i < result.segment_count; ++i) {
        EXPECT_FLOAT_EQ(result.segments[i].start_seconds, result.segments[i - 1].end_seconds);
    }
}

TEST(KeyDetectorWindowPath, ShortReturnsCollapseRepeatedly)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<int> windows;
        std::vector<KeySpan> after;
        std::vector<float> confidences; // sums, before the means are taken
        int firstWindows;
    };
    const Case cases[] = {
        {"two islands",
            {{0, 10, kC, 1.6f}, {10, 12, kG, 0.5f}, {12, 20, kC, 1.8f}, {20, 22.9f, kEb, 0.4f}, {22.9f, 30, kC, 0.9f}},
            {2, 1, 2, 1, 1}, {{0, 30, kC}}, {5.2f}, 7},
        {"3.0 s stays", {{0, 10, kC}, {10, 13, kG}, {13, 20, kC}}, {1, 1, 1}, {{0, 10, kC}, {10, 13, kG}, {13, 20, kC}},
            {0.8f, 0.8f, 0.8f}, 1},
        {"different neighbours", {{0, 10, kC}, {10, 12, kG}, {12, 20, kEb}}, {1, 1, 1},
            {{0, 10, kC}, {10, 12, kG}, {12, 20, kEb}}, {0.8f, 0.8f, 0.8f}, 1},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before);
        std::vector<int> windows = c.windows;
        windows.resize(KEY_DETECTOR_MAX_SEGMENTS, 0);
        collapse_short_timeline_segments(&result, windows.data());
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        EXPECT_EQ(windows[0], c.firstWindows) << c.name;
        for (size_t i = 0; i < c.confidences.size() && int(i) < result.segment_count; ++i) {
            EXPECT_NEAR(result.segments[i].confidence, c.confidences[i], 1e-5) << c.name;
        }
    }
}

TEST(KeyDetectorWindowPath, BadArgumentsLeaveTheFallback)
{
    key_detector_result result = makeTimeline({{0, 10, kC}});
    const double samples[8] = {};
    const float global[KEY_DETECTOR_CLASS_COUNT] = {};
    EXPECT_EQ(build_timeline_segments_from_audio(nullptr, 8, global, &result, 0.0, 0.0f, 10.0f),
        KEY_DETECTOR_INVALID_ARGUMENT);
    EXPECT_EQ(build_timeline_segments_from_audio(samples, 0, global, &result, 0.0, 0.0f, 10.0f),
        KEY_DETECTOR_INVALID_ARGUMENT);
    EXPECT_EQ(build_timeline_segments_from_audio(samples, 8, global, nullptr, 0.0, 0.0f, 10.0f),
        KEY_DETECTOR_INVALID_ARGUMENT);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 10, kC}}));
    EXPECT_EQ(gTimelineFeatureContext.audio, nullptr);
}

TEST(KeyDetectorWindowPath, LentChromaGivesTheTimelineOfTheSignalsOwn)
{
    // C major cadences, then G major: windows, a path and the passes that consult the audio all run,
    // once on matrices computed here and once on the ones the global feature lends.
    std::vector<MVMIDINoteEvent> notes;
    addCadences(notes, 60, 0.0, 24.0);
    addCadences(notes, 67, 24.0, 48.0);
    const std::vector<float> samples = renderStereo(std::move(notes));
    std::vector<double> trimmed;
    float trimStart = 0.0f;
    float trimEnd = 0.0f;
    ASSERT_EQ(prepare_trimmed_audio_interleaved_f32(
                  samples.data(), samples.size() / 2, 2, 48000, &trimmed, &trimStart, &trimEnd),
        KEY_DETECTOR_OK);
    const double* signal = trimmed.data();
    const uint64_t count = trimmed.size();
    double feature[KEY_DETECTOR_FEATURE_SIZE];
    double tuning = 0.0;
    chroma_matrices whole;
    ASSERT_EQ(extract_absolute_feature_keeping_chroma(signal, count, feature, &tuning, &whole), KEY_DETECTOR_OK);
    ASSERT_FALSE(whole.treble.empty());
    float scores[KEY_DETECTOR_CLASS_COUNT];
    float global[KEY_DETECTOR_CLASS_COUNT];
    compute_candidate_scores_from_absolute(feature, scores, global);
    key_detector_result own = {};
    fill_candidates_from_scores(scores, global, own.candidates);
    own.candidate_count = KEY_DETECTOR_CLASS_COUNT;
    own.best_class = best_confidence_class(global);
    own.trim_start_seconds = trimStart;
    own.trim_end_seconds = trimEnd;
    key_detector_result lent = own;
    // Each run starts from an empty slice cache, so the second cannot reuse the first's answers.
    invalidate_timeline_slice_cache();
    ASSERT_EQ(
        build_timeline_segments_from_audio(signal, count, global, &own, tuning, trimStart, trimEnd), KEY_DETECTOR_OK);
    invalidate_timeline_slice_cache();
    ASSERT_EQ(build_timeline_segments_from_chroma(signal, count, whole, global, &lent, tuning, trimStart, trimEnd),
        KEY_DETECTOR_OK);
    EXPECT_GT(gKeyTimelineStatistics.path_windows, 0u);
    EXPECT_EQ(std::memcmp(&own, &lent, sizeof(own)), 0)
        << ::testing::PrintToString(spansOf(own)) << " vs " << ::testing::PrintToString(spansOf(lent));
    EXPECT_EQ(gTimelineFeatureContext.chroma_a, nullptr);
}

TEST(KeyDetectorWindowPath, ShortTrackHasOneWindowAndTheContextIsClearedAfterwards)
{
    // 10 s of a C major chord: one window, one segment over the trimmed span.
    const int rate = 22050;
    std::vector<float> samples(size_t(10 * rate));
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / rate;
        double v = 0;
        for (const double f : {130.81, 261.63, 329.63, 392.0}) {
            v += 0.1 * std::sin(2.0 * 3.14159265358979323846 * f * t);
        }
        samples[n] = float(v);
    }
    key_detector_result result;
    ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), samples.size(), 1, rate, &result), KEY_DETECTOR_OK);
    EXPECT_EQ(gKeyTimelineStatistics.path_windows, 1u);
    ASSERT_EQ(result.segment_count, 1);
    EXPECT_FLOAT_EQ(result.segments[0].start_seconds, result.trim_start_seconds);
    EXPECT_FLOAT_EQ(result.segments[0].end_seconds, result.trim_end_seconds);
    EXPECT_EQ(gTimelineFeatureContext.audio, nullptr);
    EXPECT_EQ(gTimelineFeatureContext.chroma_a, nullptr);
}

TEST(KeyDetectorWindowPath, FindsAModulationToTheDominantWithinFourSeconds)
{
    // 60 s of cadences in C major, then V-I-IV-V in G major: the key a change most often goes to,
    // and the hardest to tell apart, since the two share six of seven notes. The G major part
    // states its F sharp from its first chord on, so the change is heard at 60 s.
    const Progression dominantFirst = {{7, 11, 14}, {0, 4, 7}, {5, 9, 12}, {7, 11, 14}};
    std::vector<MVMIDINoteEvent> notes;
    addCadences(notes, 60, 0.0, 60.0);
    addProgression(notes, dominantFirst, 67, 60.0, 120.0);
    const std::vector<float> samples = renderStereo(std::move(notes));
    key_detector_result result;
    ASSERT_EQ(
        key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 48000, &result), KEY_DETECTOR_OK);
    ASSERT_EQ(result.segment_count, 2) << ::testing::PrintToString(spansOf(result));
    EXPECT_EQ(result.segments[0].class_index, kC);
    EXPECT_EQ(result.segments[1].class_index, kG);
    EXPECT_NEAR(result.segments[0].end_seconds, 60.0f, 4.0f);
    EXPECT_FLOAT_EQ(result.segments[0].end_seconds, result.segments[1].start_seconds);
}

TEST(KeyDetectorWindowPath, FindsAModulationNearItsTime)
{
    // 90 s of cadences in C major, then 90 s in another major key.
    struct Case {
        const char* name;
        int tonicNote;
        int c; // the second key's class
    };
    const Case cases[] = {
        {"to D major", 62, 2},
        {"to E-flat major", 63, kEb},
    };
    for (const Case& c : cases) {
        std::vector<MVMIDINoteEvent> notes;
        addCadences(notes, 60, 0.0, 90.0);
        addCadences(notes, c.tonicNote, 90.0, 180.0);
        const std::vector<float> samples = renderStereo(std::move(notes));
        key_detector_result result;
        ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 48000, &result),
            KEY_DETECTOR_OK);
        EXPECT_GT(gKeyTimelineStatistics.path_windows, 70u) << c.name;
        ASSERT_EQ(result.segment_count, 2) << c.name << ::testing::PrintToString(spansOf(result));
        EXPECT_EQ(result.segments[0].class_index, kC) << c.name;
        // The timeline never shows the global key's relative: for C major then E-flat major the
        // network names C minor for the whole piece, and the E-flat half is shown in it.
        const int expected = class_is_relative_pair(result.best_class, c.c) ? result.best_class : c.c;
        EXPECT_EQ(result.segments[1].class_index, expected) << c.name;
        EXPECT_NEAR(result.segments[0].end_seconds, 90.0f, 8.0f) << c.name;
        EXPECT_FLOAT_EQ(result.segments[0].start_seconds, result.trim_start_seconds) << c.name;
        EXPECT_FLOAT_EQ(result.segments[1].end_seconds, result.trim_end_seconds) << c.name;
        if (c.c == kEb) {
            // The same input twice gives the same timeline.
            key_detector_result again;
            ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 48000, &again),
                KEY_DETECTOR_OK);
            EXPECT_EQ(
                std::memcmp(result.segments, again.segments, sizeof(timeline_segment) * size_t(result.segment_count)),
                0);
        }
    }
}

TEST(KeyDetectorWindowPath, FindsAChangeToTheDominantWithinFourSeconds)
{
    // C major cadences, then G major from a known time. The keys share six of seven notes; the G
    // major stretch goes I-V-vi-V, so its F-sharp is heard from its second chord on (a IV chord
    // there would still be C major's tonic).
    const Progression dominantKey = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {7, 11, 14}};
    struct Case {
        double change;
        double end;
    };
    const Case cases[] = {{88.0, 176.0}, {72.0, 150.0}, {104.0, 170.0}};
    for (const Case& c : cases) {
        std::vector<MVMIDINoteEvent> notes;
        addCadences(notes, 60, 0.0, c.change);
        addProgression(notes, dominantKey, 67, c.change, c.end);
        const std::vector<float> samples = renderStereo(std::move(notes));
        key_detector_result result;
        ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 48000, &result),
            KEY_DETECTOR_OK);
        ASSERT_EQ(result.segment_count, 2) << c.change << ::testing::PrintToString(spansOf(result));
        EXPECT_EQ(result.segments[0].class_index, kC) << c.change;
        EXPECT_EQ(result.segments[1].class_index, kG) << c.change;
        EXPECT_NEAR(result.segments[0].end_seconds, c.change, 4.0) << c.change;
    }
}
