// The key detector's entry points: statuses, progress, the record they fill and per-thread state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVCancellation.h"

namespace {

// Synthetic chords framed by silence go through the public entry points, and the tests check the
// status, the progress fractions and the filled record. Status 0 is success, 1 refused arguments,
// 3 too little usable audio and 5 a cancelled run. Several tests compare whole records byte by
// byte with those of a plain run, because timeline context and slice cache outlive a call and
// could leak into the next one on the same thread. Such comparisons rely on the detector zeroing
// the record before it fills it.
constexpr double kPi = 3.14159265358979323846;

// Interleaved stereo: `lead` seconds of silence, the chord, then `tail` seconds of silence.
std::vector<float> chordWithSilence(
    std::initializer_list<double> frequencies, double lead, double seconds, double tail, int rate)
{
    const size_t leadFrames = size_t(lead * rate);
    const size_t toneFrames = size_t(seconds * rate);
    const size_t frames = leadFrames + toneFrames + size_t(tail * rate);
    std::vector<float> samples(frames * 2, 0.0f);
    for (size_t n = 0; n < toneFrames; ++n) {
        double value = 0;
        for (double f : frequencies) {
            // Each partial adds at most 0.2, so a three-note chord peaks at 0.6 and does not clip.
            value += 0.2 * std::sin(2.0 * kPi * f * double(n) / rate);
        }
        samples[2 * (leadFrames + n)] = float(value);
        // The right channel carries half the level, so the two channels are not identical.
        samples[2 * (leadFrames + n) + 1] = float(0.5 * value);
    }
    return samples;
}

struct ProgressLog {
    std::vector<double> fractions;
    // It is static so that it fits the plain callback type; the log travels through the user
    // pointer and must outlive the detection.
    static void record(void* user, double fraction) { static_cast<ProgressLog*>(user)->fractions.push_back(fraction); }
};

bool recordIsZero(const key_detector_result& result)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&result);
    // Going byte by byte covers padding too, which a comparison of fields would miss.
    for (size_t i = 0; i < sizeof(result); ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(KeyDetectorEntry, NullRecordIsRefusedWithoutProgress)
{
    const auto samples = chordWithSilence({440.0}, 0, 1, 0, 22050);
    ProgressLog log;
    // The samples are valid, so the missing record alone causes the refusal, and it comes before
    // the first progress report.
    EXPECT_EQ(key_detector_detect_interleaved_f32_with_progress(
                  samples.data(), samples.size() / 2, 2, 22050, nullptr, ProgressLog::record, &log),
        1);
    EXPECT_TRUE(log.fractions.empty());
}

TEST(KeyDetectorEntry, StatusesOfUnusableInput)
{
    const auto samples = chordWithSilence({440.0}, 0, 1, 0, 48000);
    const std::vector<float> silence(48000 * 2 * 3, 0.0f);
    struct Case {
        const char* name;
        const float* samples;
        uint64_t frames;
        int channels;
        int rate;
        int status;
    };
    // Length is judged after resampling: 8,000 frames at 48,000 Hz become 8,000 x 22,050 / 48,000
    // = 3,675 samples, under the 4,096 needed. Bad arguments give 1, while valid input with
    // nothing to analyse gives 3.
    const Case cases[] = {
        {"no samples", nullptr, 1000, 2, 48000, 1},
        {"zero frames", samples.data(), 0, 2, 48000, 1},
        {"no channels", samples.data(), 1000, 0, 48000, 1},
        {"negative rate", samples.data(), 1000, 2, -48000, 1},
        {"under 4,096 samples at 22,050 Hz", samples.data(), 8000, 2, 48000, 3},
        {"digital silence", silence.data(), 48000 * 3, 2, 48000, 3},
    };
    for (const Case& test : cases) {
        key_detector_result result;
        // Filling the record with a nonzero pattern shows that the zero counts below are written
        // by the call and were not there by chance.
        std::memset(&result, 0x5A, sizeof(result));
        EXPECT_EQ(key_detector_detect_interleaved_f32(test.samples, test.frames, test.channels, test.rate, &result),
            test.status)
            << test.name;
        EXPECT_EQ(result.candidate_count, 0) << test.name;
        EXPECT_EQ(result.segment_count, 0) << test.name;
    }
}

TEST(KeyDetectorEntry, ARunReportsItsStagesAndFillsTheRecord)
{
    const auto samples = chordWithSilence({220.0, 261.63, 329.63}, 1.0, 6.0, 1.0, 44100);
    key_detector_result result;
    ProgressLog log;
    ASSERT_EQ(key_detector_detect_interleaved_f32_with_progress(
                  samples.data(), samples.size() / 2, 2, 44100, &result, ProgressLog::record, &log),
        0);
    // The fractions are compared exactly and in order, so adding, dropping or moving a stage
    // report breaks this test.
    EXPECT_EQ(log.fractions, (std::vector<double>{0.02, 0.18, 0.52, 0.66, 0.92, 1.0}));

    ASSERT_EQ(result.candidate_count, 24);
    EXPECT_EQ(result.best_class, result.candidates[0].class_index);
    float sum = 0;
    // With 24 candidates, finding every class seen means that each occurs exactly once.
    bool seen[24] = {};
    for (int i = 0; i < 24; ++i) {
        const key_candidate& c = result.candidates[i];
        sum += c.confidence;
        seen[c.class_index] = true;
        EXPECT_EQ(c.tonic, c.class_index % 12);
        EXPECT_EQ(c.is_minor, c.class_index > 11 ? 1 : 0);
        if (i > 0) {
            EXPECT_GE(result.candidates[i - 1].score, c.score);
        }
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    for (bool s : seen) {
        EXPECT_TRUE(s);
    }
    // One hop of margin before the first loud window, one after the last.
    // The tone runs from 1 s to 7 s: the first loud window starts at 18 x 1024 samples, the last
    // at 150 x 1024.
    EXPECT_FLOAT_EQ(result.trim_start_seconds, float(17 * 1024 / 22050.0));
    // The tone ends at sample 154,350. The window at 150 x 1024 = 153,600 still touches it and the
    // next, at 154,624, does not, so the end is 153,600 + 4,096 + 1,024 = 158,720 samples, about
    // 7.2 s.
    EXPECT_FLOAT_EQ(result.trim_end_seconds, float((150 * 1024 + 4096 + 1024) / 22050.0));
    EXPECT_NEAR(result.tuning_offset, 0.0f, 0.03f);
    EXPECT_EQ(result.reference_a_hz, key_detector_reference_a_hz(result.tuning_offset));

    ASSERT_GE(result.segment_count, 1);
    // The timeline covers exactly the trimmed range, in the time base of the original input, so
    // the leading silence is part of neither.
    EXPECT_EQ(result.segments[0].start_seconds, result.trim_start_seconds);
    EXPECT_EQ(result.segments[result.segment_count - 1].end_seconds, result.trim_end_seconds);
    EXPECT_EQ(result.segments[0].class_index, result.best_class);
}

TEST(KeyDetectorEntry, AShortInputIsAnalysedAsOneZeroPaddedFrame)
{
    // 0.5 s: more than 4,096 samples, fewer than one 16,384-sample frame; tuning needs a whole frame.
    const auto samples = chordWithSilence({440.0 * std::pow(2.0, 0.3 / 12.0)}, 0, 0.5, 0, 22050);
    key_detector_result result;
    ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 22050, &result), 0);
    // The tone is 0.3 semitones sharp, about 447.7 Hz, so an offset of exactly 0 shows that tuning
    // was skipped and not that the input measured as in tune.
    EXPECT_EQ(result.tuning_offset, 0.0f);
    EXPECT_EQ(result.reference_a_hz, 440.0f);
    EXPECT_EQ(result.candidate_count, 24);
}

TEST(KeyDetectorEntry, FeatureEntryMatchesTheInternalDoubleFeature)
{
    const auto samples = chordWithSilence({293.66, 349.23, 440.0}, 0.5, 4.0, 0.5, 32000);
    float feature[96];
    // No real result is -9, so a value the call failed to write would show up below.
    float tuning = -9, start = -9, end = -9;
    ASSERT_EQ(key_detector_extract_feature_interleaved_f32(
                  samples.data(), samples.size() / 2, 2, 32000, feature, &tuning, &start, &end),
        0);
    double reference[96];
    double referenceTuning = 0;
    float referenceStart = 0, referenceEnd = 0;
    ASSERT_EQ(extract_absolute_feature_interleaved_f32(samples.data(), samples.size() / 2, 2, 32000, reference,
                  &referenceTuning, &referenceStart, &referenceEnd),
        0);
    for (int i = 0; i < 96; ++i) {
        // The public entry may only narrow the doubles to float, hence exact equality and no
        // tolerance.
        EXPECT_EQ(feature[i], float(reference[i])) << i;
    }
    EXPECT_EQ(tuning, float(referenceTuning));
    EXPECT_EQ(start, referenceStart);
    // The chord starts at 0.5 s, sample 11,025 after resampling. The first window to reach it
    // starts at 7 x 1024 (7,168 + 4,096 = 11,264), and one hop of margin gives 6 x 1024.
    EXPECT_FLOAT_EQ(start, float(6 * 1024 / 22050.0));
    EXPECT_GT(end, 4.3f);
    EXPECT_EQ(key_detector_extract_feature_interleaved_f32(
                  samples.data(), samples.size() / 2, 2, 32000, feature, nullptr, nullptr, nullptr),
        0)
        << "the float outs are optional";
    EXPECT_EQ(key_detector_extract_feature_interleaved_f32(
                  samples.data(), samples.size() / 2, 2, 32000, nullptr, nullptr, nullptr, nullptr),
        1);
    EXPECT_EQ(
        key_detector_extract_feature_interleaved_f32(samples.data(), 100, 2, 32000, feature, nullptr, nullptr, nullptr),
        3);
}

TEST(KeyDetectorEntry, ProgressIsClampedAndOptional)
{
    ProgressLog log;
    key_detector_emit_progress(ProgressLog::record, &log, -1.0);
    key_detector_emit_progress(ProgressLog::record, &log, 0.5);
    key_detector_emit_progress(ProgressLog::record, &log, 7.0);
    // A null callback is skipped even with a user pointer set, so the log gets no fourth entry.
    key_detector_emit_progress(nullptr, &log, 0.5);
    EXPECT_EQ(log.fractions, (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST(KeyDetectorEntry, ADetectionInvalidatesTheThreadsSliceCache)
{
    timeline_slice_cache_entry* cache = timeline_slice_cache();
    ASSERT_NE(cache, nullptr);
    // An entry is marked valid by hand to play the part of a leftover from an earlier detection.
    cache[17].valid = true;
    key_detector_result result;
    // Even a refused call clears the cache, so the invalidation, like the zeroing of the record,
    // must stay ahead of the argument check.
    EXPECT_EQ(key_detector_detect_interleaved_f32(nullptr, 0, 1, 22050, &result), 1);
    EXPECT_FALSE(cache[17].valid);
    EXPECT_TRUE(recordIsZero(result)) << "the record is zeroed before the arguments are checked";
}

// Counts the asks of a cancel hook and answers true from the `stopAt`-th on (0: never).
struct CancelHook {
    int asks = 0;
    int stopAt = 0;
    static bool ask(void* user)
    {
        auto* hook = static_cast<CancelHook*>(user);
        ++hook->asks;
        // Once reached, the answer stays true, so a detector that carried on asking would raise
        // the count beyond stopAt.
        return hook->stopAt > 0 && hook->asks >= hook->stopAt;
    }
};

// The hook is asked all through a detection (tuning, chroma frames, the timeline's windows and
// slices); wherever it says stop, the detection ends at once with status 5, and the thread is left
// as a finished detection leaves it: the next one gives the record a run without a hook gives.
TEST(KeyDetectorEntry, ACancelHookStopsTheDetectionWhereverItIsAsked)
{
    // C major for 25 s, then G major for 25 s: the timeline has windows and slices to classify.
    auto samples = chordWithSilence({261.63, 329.63, 392.0}, 0.2, 25.0, 0.0, 22050);
    const auto second = chordWithSilence({196.0, 246.94, 293.66}, 0.0, 25.0, 0.2, 22050);
    samples.insert(samples.end(), second.begin(), second.end());
    const uint64_t frames = samples.size() / 2;
    key_detector_result plain;
    ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), frames, 2, 22050, &plain), 0);

    CancelHook never;
    ProgressLog log;
    key_detector_result hooked;
    ASSERT_EQ(key_detector_detect_interleaved_f32_with_cancel(
                  samples.data(), frames, 2, 22050, &hooked, ProgressLog::record, &log, CancelHook::ask, &never),
        0);
    EXPECT_EQ(std::memcmp(&hooked, &plain, sizeof(plain)), 0) << "a hook that never stops changes nothing";
    EXPECT_EQ(log.fractions.back(), 1.0);
    const int total = never.asks;
    // At least once per chroma frame of the signal (50 s at a 2,048-sample hop).
    ASSERT_GT(total, int(frames / 2048));

    // The points run from the very first ask to the very last. Stopping at the last one must still
    // give the cancelled status, so a late stop cannot pass for a finished run.
    for (const int stopAt : {1, total / 4, total / 2, total - 1, total}) {
        CancelHook hook{0, stopAt};
        ProgressLog stopped;
        key_detector_result result;
        EXPECT_EQ(key_detector_detect_interleaved_f32_with_cancel(
                      samples.data(), frames, 2, 22050, &result, ProgressLog::record, &stopped, CancelHook::ask, &hook),
            KEY_DETECTOR_CANCELLED)
            << stopAt;
        EXPECT_EQ(hook.asks, stopAt) << "nothing runs after the stop";
        EXPECT_TRUE(stopped.fractions.empty() || stopped.fractions.back() < 1.0) << stopAt;
        // A context still set here would point at chroma data of a detection that has already
        // ended.
        EXPECT_EQ(gTimelineFeatureContext.chroma_a, nullptr) << stopAt;

        key_detector_result again;
        // The repeat runs on the same thread without a hook, so anything the stopped run left in
        // the cache or the context would show as a difference from the plain record.
        ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), frames, 2, 22050, &again), 0);
        EXPECT_EQ(std::memcmp(&again, &plain, sizeof(plain)), 0) << "after a stop at ask " << stopAt;
    }
}

// A caller's own cancellation scope stops the detection and the feature extraction alike; without
// one (or with one that never asks to stop) neither ever answers 5.
TEST(KeyDetectorEntry, TheCallersCancellationScopeIsHeardToo)
{
    const auto samples = chordWithSilence({293.66, 349.23, 440.0}, 0.5, 4.0, 0.5, 32000);
    const uint64_t frames = samples.size() / 2;
    key_detector_result result;
    float feature[96];
    {
        // The block ends this scope before the second one is set up; otherwise the calls expected
        // to succeed below would still be told to stop.
        const MVCancellationScope scope([] { return true; });
        EXPECT_EQ(key_detector_detect_interleaved_f32(samples.data(), frames, 2, 32000, &result), 5);
        EXPECT_EQ(key_detector_extract_feature_interleaved_f32(
                      samples.data(), frames, 2, 32000, feature, nullptr, nullptr, nullptr),
            5);
        CancelHook never;
        EXPECT_EQ(key_detector_detect_interleaved_f32_with_cancel(
                      samples.data(), frames, 2, 32000, &result, nullptr, nullptr, CancelHook::ask, &never),
            5)
            << "an outer scope that stops wins over a hook that does not";
    }
    const MVCancellationScope scope([] { return false; });
    EXPECT_EQ(key_detector_detect_interleaved_f32(samples.data(), frames, 2, 32000, &result), 0);
    EXPECT_EQ(key_detector_extract_feature_interleaved_f32(
                  samples.data(), frames, 2, 32000, feature, nullptr, nullptr, nullptr),
        0);
}

TEST(KeyDetectorEntryConcurrency, DetectionsOnSeveralThreadsAgreeWithASerialRun)
{
    // A G major chord, then a D major one: the timeline's windows, post-processing and slice cache
    // run on every thread.
    auto samples = chordWithSilence({196.0, 246.94, 293.66}, 0.2, 20.0, 0.0, 44100);
    const auto second = chordWithSilence({146.83, 185.0, 220.0}, 0.0, 20.0, 0.2, 44100);
    samples.insert(samples.end(), second.begin(), second.end());
    key_detector_result serial;
    ASSERT_EQ(key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 44100, &serial), 0);
    // This guards the test itself: if the serial run classified hardly any windows, agreement
    // between the threads would say little about the timeline code.
    EXPECT_GT(gKeyTimelineStatistics.path_windows, 10u);
    std::vector<key_detector_result> results(3);
    // Both vectors get their full size before a thread starts and do not grow, so the references
    // stay valid and each thread writes only to its own elements. The samples are shared but only
    // read.
    std::vector<int> statuses(3, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            statuses[t]
                = key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 44100, &results[t]);
        });
    }
    // All threads are joined before any result is read; checking earlier would race with their
    // writes.
    for (auto& thread : threads) {
        thread.join();
    }
    for (size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(statuses[t], 0);
        EXPECT_EQ(std::memcmp(&results[t], &serial, sizeof(serial)), 0) << t;
    }
}
