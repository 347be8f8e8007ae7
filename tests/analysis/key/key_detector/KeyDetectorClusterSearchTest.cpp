// The modulation cluster search: gathering with bridges, judging, folding, snapping and the rebuild
// of the timeline, with the audio answered by the slice seam or absent.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Each test writes a raw timeline as spans, runs either the gathering step or the whole rebuild on
// it, and compares the clusters or the resulting spans with hand-worked ones. Questions about
// stretches of audio are answered by a scripted seam, while a null signal means there is no audio
// to ask. The seam has to exist and hold its answer before the call, since the signal passed along
// is a single sample. Each case takes a new seam, so cached slice answers do not carry over.
constexpr int kC = 0;
constexpr int kD = 2;
constexpr int kE = 4;
constexpr int kG = 7;
// Classes 0 to 11 are the major keys by tonic and 12 to 23 the minor ones, so A minor is 12 + 9 =
// 21, the relative minor of C major.
constexpr int kAm = 21;

// Being non-null is what this pointer contributes: it makes the search ask about slices. The count
// below claims 400 x 22,050 samples while the array holds one, so reading a slice from it would
// run out of bounds.
const double kToken[1] = {0.0};
constexpr uint64_t kNominalCount = 400 * 22050;

struct FreshSeam : KeyTimelineTestSeam {
    // Slice answers are cached outside the seam, so without this a case could be given the answer
    // of the case before it.
    FreshSeam() { invalidate_timeline_slice_cache(); }
};

// G verified (0.6, margin 0.45 over C) exactly on the listed stretches, C everywhere else, so the
// 12 s re-scan keeps nothing.
void verifyOnlyOn(KeyTimelineTestSeam& seam, std::vector<std::pair<float, float>> stretches)
{
    // The stretches are captured by value because the seam calls the lambda after this function
    // has returned.
    seam.answerFor = [stretches](float s, float e) {
        for (const auto& [start, end] : stretches) {
            // Both ends must match within 0.01 s, so a window that merely overlaps a listed
            // stretch still gets C.
            if (std::fabs(s - start) < 0.01f && std::fabs(e - end) < 0.01f) {
                return KeyTimelineTestSeam::pair(kG, 0.6f, kC, 0.15f);
            }
        }
        return KeyTimelineTestSeam::confident(kC, 0.9f);
    };
}

struct Gathered {
    std::vector<modulation_cluster> clusters;
    float total = 0.0f;
    float weight = 0.0f;
};

Gathered gather(const std::vector<KeySpan>& raw, int c, const double* signal = kToken)
{
    const std::vector<timeline_segment> segments = makeSegments(raw);
    Gathered out;
    // The gatherer fills a caller-owned array, so it gets room for the maximum first and the
    // vector is cut to the returned count afterwards.
    out.clusters.resize(kMaxModulationClusters);
    const int count = gather_modulation_clusters(segments.data(), int(segments.size()), kC, c, signal, kNominalCount,
        0.0, 0.0f, out.clusters.data(), &out.total, &out.weight);
    out.clusters.resize(size_t(count));
    return out;
}

// The cluster path alone (no clean-up chain): 1 when it rebuilt from clusters.
int rebuild(key_detector_result& result, const std::vector<KeySpan>& raw, const double* signal = kToken)
{
    const std::vector<timeline_segment> segments = makeSegments(raw);
    raw_class_totals totals;
    collect_raw_class_totals(segments.data(), int(segments.size()), &totals);
    return rebuild_timeline_from_modulation_clusters(
        &result, kC, segments.data(), int(segments.size()), &totals, signal, kNominalCount, 0.0, 0.0f);
}

} // namespace

TEST(KeyDetectorClusterSearch, TheRelativeKeyIsNeverGathered)
{
    FreshSeam seam;
    // The audio speaks for A minor as strongly as it can, 0.99 against 0, so the empty gathering
    // comes from the key relation and not from a failed verification.
    seam.cached = KeyTimelineTestSeam::pair(kAm, 0.99f, kC, 0.0f);
    const std::vector<KeySpan> raw = {{0, 30, kC}, {30, 90, kAm, 0.99f}, {90, 120, kC}};
    EXPECT_TRUE(gather(raw, kAm).clusters.empty());
    EXPECT_TRUE(gather(raw, kC).clusters.empty()) << "nor the global key";
    key_detector_result result = makeTimeline(raw, {kC, kAm}, 0.7f);
    // A return of 0 does not mean an untouched record: the timeline becomes one global-key segment
    // that takes its confidence (0.7) and score from the best candidate.
    EXPECT_EQ(rebuild(result, raw), 0);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 120, kC}}));
    EXPECT_FLOAT_EQ(result.segments[0].confidence, 0.7f);
    EXPECT_FLOAT_EQ(result.segments[0].score, result.candidates[0].score);
}

TEST(KeyDetectorClusterSearch, AFifthAwayBetweenTheGlobalKey)
{
    FreshSeam seam;
    verifyOnlyOn(seam, {{30, 40}});
    const std::vector<KeySpan> raw = {{0, 30, kC, 0.9f}, {30, 40, kG, 0.9f}, {40, 70, kC, 0.9f}};
    const Gathered g = gather(raw, kG);
    ASSERT_EQ(g.clusters.size(), 1u);
    const modulation_cluster& cl = g.clusters[0];
    EXPECT_EQ(cl.strong_before + cl.strong_after, 2);
    EXPECT_FLOAT_EQ(cl.span_seconds, 10.0f);
    EXPECT_FLOAT_EQ(cl.verify_confidence, 0.6f);
    EXPECT_NEAR(cl.verify_margin, 0.45f, 1e-6);
    // The weight is seconds times a blend of confidence and margin: 0.7 x 0.6 + 1.8 x 0.45 = 1.23,
    // so 10 s give 12.3.
    EXPECT_NEAR(g.weight, 10.0f * (0.7f * 0.6f + 1.8f * 0.45f), 1e-4);

    key_detector_result result = makeTimeline(raw, {kC, kG});
    EXPECT_EQ(rebuild(result, raw), 1);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 30, kC}, {30, 40, kG}, {40, 70, kC}}));
    EXPECT_FLOAT_EQ(result.segments[1].score, 10.0f) << "a cluster segment's score is its own-key seconds";
    EXPECT_FLOAT_EQ(result.segments[1].confidence, 0.6f);
}

TEST(KeyDetectorClusterSearch, GatheringLimits)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        int clusters;
        float bridge; // of the first cluster
        int foreign;
    };
    // One bridge may last up to 6.0 s and all bridges of a cluster up to 8.0 s. With 4 s and then
    // 4.5 s the total would be 8.5 s, so the first cluster closes with one bridge (4.0 s, one
    // foreign key) and the last G stretch, 9.5 s long, forms a cluster of its own.
    const Case cases[] = {
        {"8.0 s of its own key is judged", {{0, 8, kG, 0.9f}, {8, 40, kC}}, 1, 0.0f, 0},
        {"7.99 s is not", {{0, 7.99f, kG, 0.9f}, {7.99f, 40, kC}}, 0, 0.0f, 0},
        {"a 6.0 s bridge", {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 46, kD}, {46, 56, kG, 0.9f}, {56, 90, kC}}, 1, 6.0f,
            1},
        {"a 6.1 s bridge is not",
            {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 46.1f, kD}, {46.1f, 56, kG, 0.9f}, {56, 90, kC}}, 2, 0.0f, 0},
        {"bridges totalling 8.0 s",
            {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 44, kD}, {44, 54, kG, 0.9f}, {54, 58, kE}, {58, 68, kG, 0.9f},
                {68, 100, kC}},
            1, 8.0f, 2},
        {"bridges totalling 8.5 s",
            {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 44, kD}, {44, 54, kG, 0.9f}, {54, 58.5f, kE}, {58.5f, 68, kG, 0.9f},
                {68, 100, kC}},
            2, 4.0f, 1},
        {"a global bridge is no foreign key",
            {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 45, kC}, {45, 55, kG, 0.9f}, {55, 90, kC}}, 1, 5.0f, 0},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = KeyTimelineTestSeam::pair(kG, 0.6f, kC, 0.15f);
        const Gathered g = gather(c.raw, kG);
        ASSERT_EQ(int(g.clusters.size()), c.clusters) << c.name;
        if (!g.clusters.empty()) {
            EXPECT_FLOAT_EQ(g.clusters[0].bridge_seconds, c.bridge) << c.name;
            EXPECT_EQ(g.clusters[0].foreign_class_count, c.foreign) << c.name;
        }
        // Length is checked before the audio is asked, so a stretch that is too short costs no
        // slice question.
        if (c.clusters == 0) {
            EXPECT_EQ(seam.calls(), 0) << c.name;
        }
    }
}

TEST(KeyDetectorClusterSearch, FoldingAndSnapping)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        std::vector<std::pair<float, float>> verified;
        std::vector<KeySpan> after;
    };
    // In the first two cases the gap exceeds the 6.0 s bridge limit, so gathering yields two
    // clusters and joining them is a separate step that allows 8.0 s. Snapping allows 8.0 s at the
    // end but 12 s at the start, where a cluster at 12-34 s becomes 0-34 s.
    const Case cases[] = {
        {"clusters 8.0 s apart fold",
            {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 48, kC}, {48, 58, kG, 0.9f}, {58, 100, kC}}, {{30, 40}, {48, 58}},
            {{0, 30, kC}, {30, 58, kG}, {58, 100, kC}}},
        {"8.01 s apart they stay apart",
            {{0, 30, kC}, {30, 40, kG, 0.9f}, {40, 48.01f, kC}, {48.01f, 58.01f, kG, 0.9f}, {58.01f, 100, kC}},
            {{30, 40}, {48.01f, 58.01f}},
            {{0, 30, kC}, {30, 40, kG}, {40, 48.01f, kC}, {48.01f, 58.01f, kG}, {58.01f, 100, kC}}},
        {"a last cluster 8.0 s before the end reaches it", {{0, 30, kC}, {30, 52, kG, 0.9f}, {52, 60, kC}}, {{30, 52}},
            {{0, 30, kC}, {30, 60, kG}}},
        {"8.5 s before the end it does not", {{0, 30, kC}, {30, 52, kG, 0.9f}, {52, 60.5f, kC}}, {{30, 52}},
            {{0, 30, kC}, {30, 52, kG}, {52, 60.5f, kC}}},
        {"a first cluster within 12 s of the start begins there", {{0, 12, kC}, {12, 34, kG, 0.9f}, {34, 80, kC}},
            {{12, 34}}, {{0, 34, kG}, {34, 80, kC}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        verifyOnlyOn(seam, c.verified);
        key_detector_result result = makeTimeline(c.raw, {kC, kG});
        EXPECT_EQ(rebuild(result, c.raw), 1) << c.name;
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
}

TEST(KeyDetectorClusterSearch, TheRescanJoinsClustersWhereTheAudioHoldsTheKey)
{
    // The raw timeline saw G at 30-40 s and 52-62 s, 12 s apart (too far to fold); the audio
    // says G holds from 30 s to 66 s.
    const auto answer = [](float s, float e) {
        // The window 28-40 starts too early for this test and 55-67 ends too late, which leaves
        // the starts 31, 34 and so on up to 52.
        return s >= 29.99f && e <= 66.01f ? KeyTimelineTestSeam::pair(kG, 0.9f, kC, 0.05f)
                                          : KeyTimelineTestSeam::confident(kC, 0.9f);
    };
    const std::vector<KeySpan> raw
        = {{0, 30, kC, 0.9f}, {30, 40, kG, 0.9f}, {40, 52, kC, 0.9f}, {52, 62, kG, 0.9f}, {62, 100, kC, 0.9f}};
    {
        FreshSeam seam;
        seam.answerFor = answer;
        key_detector_result result = makeTimeline(raw, {kC, kG});
        EXPECT_EQ(rebuild(result, raw), 1);
        // 12 s windows every 3 s from 25 s (5 s before the first cluster); 31-43 to 52-64 are kept
        // and joined, then fitted to the raw G segments they overlap: 30-62.
        EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 30, kC}, {30, 62, kG}, {62, 100, kC}}));
        // The spans alone would not show where the scan begins, since one starting at 31 s would
        // give the same result.
        bool askedFirstWindow = false;
        for (const auto& question : seam.asked) {
            askedFirstWindow = askedFirstWindow
                || (std::fabs(question.start - 25.0f) < 0.01f && std::fabs(question.end - 37.0f) < 0.01f);
        }
        EXPECT_TRUE(askedFirstWindow);
    }
    {
        // Without audio the clusters stay as the raw timeline has them (when confident enough to
        // count at all).
        std::vector<KeySpan> confident = raw;
        // Stretches of 10 s would be too short to count without audio, so they grow to 20 s and 22
        // s. The gap stays at 12 s, too wide to fold.
        confident[1] = {30, 50, kG, 0.97f};
        confident[2] = {50, 62, kC, 0.9f};
        confident[3] = {62, 84, kG, 0.97f};
        confident[4] = {84, 130, kC, 0.9f};
        FreshSeam seam;
        key_detector_result result = makeTimeline(confident, {kC, kG});
        EXPECT_EQ(rebuild(result, confident, nullptr), 1);
        EXPECT_EQ(spansOf(result),
            (std::vector<KeySpan>{{0, 30, kC}, {30, 50, kG}, {50, 62, kC}, {62, 84, kG}, {84, 130, kC}}));
        EXPECT_EQ(seam.calls(), 0);
    }
}

TEST(KeyDetectorClusterSearch, WithoutAudioOnlyVeryConfidentLongClustersCount)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        std::vector<KeySpan> after;
    };
    // Both conditions must hold: 22 s fails at 0.95 and 0.99 fails at 19 s. The 20 s cluster at
    // 0.97 in the previous test still counts, so the shortest accepted length lies above 19 s and
    // no higher than 20 s.
    const Case cases[] = {
        {"22 s at 0.97", {{0, 30, kC}, {30, 52, kG, 0.97f}, {52, 100, kC}}, {{0, 30, kC}, {30, 52, kG}, {52, 100, kC}}},
        {"22 s at 0.95", {{0, 30, kC}, {30, 52, kG, 0.95f}, {52, 100, kC}}, {{0, 100, kC}}},
        {"19 s at 0.99", {{0, 30, kC}, {30, 49, kG, 0.99f}, {49, 100, kC}}, {{0, 100, kC}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        key_detector_result result = makeTimeline(c.raw, {kC, kG});
        rebuild(result, c.raw, nullptr);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        EXPECT_EQ(seam.calls(), 0) << c.name;
    }
}
