/*
 * Checks how the meters turn decoded chunks into reactive snapshots and engine output into levels
 * by role key. A usable chunk is averaged to mono, split into bands, smoothed, scaled for display,
 * clamped and added to a short history; an unusable one only decays the smoothed values and
 * restarts the history. The expected numbers are worked out by hand from the factors 0.16 for new
 * input and 0.84 for the old value. The last test reads from a second thread while the first one
 * updates and clears.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "MVPlaybackTestSupport.h"
#include "media/MVDecodedAudioChunk.h"
#include "playback/MVAudioPlayerMeters.h"

using namespace MVPlaybackTest;

namespace {

const std::vector<MVAudioChannel> kStereo{MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight};

// Samples are interleaved by channel. The frame count is passed on as given and may disagree with
// the number of samples, which some tests use on purpose.
MVDecodedAudioChunk chunk(std::vector<float> samples, uint32_t frames, double start)
{
    return MVDecodedAudioChunk(std::move(samples), frames, start);
}

} // namespace

// Non-finite input becomes 0 and not the nearest bound: positive infinity gives 0.0, while the
// finite 1.7 gives 1.0.
TEST(MVAudioPlayerMeters, SnapshotClampsLevelsAndTimestamp)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(MVClampUnitDouble(nan), 0.0);
    EXPECT_EQ(MVClampUnitDouble(inf), 0.0);
    EXPECT_EQ(MVClampUnitDouble(-inf), 0.0);
    EXPECT_EQ(MVClampUnitDouble(1.7), 1.0);
    EXPECT_EQ(MVClampUnitDouble(-0.2), 0.0);
    EXPECT_EQ(MVClampUnitDouble(0.3), 0.3);

    // The arguments are energy, transient, bass, mids, treble and timestamp. Here 2.0 is cut to 1,
    // the NaN, the infinity and the negative values become 0, and 0.5 passes through.
    const MVAudioPlayerReactiveSnapshot s(2.0, nan, -1.0, 0.5, inf, -3.0);
    EXPECT_EQ(s.energy(), 1.0);
    EXPECT_EQ(s.transient(), 0.0);
    EXPECT_EQ(s.bass(), 0.0);
    EXPECT_EQ(s.mids(), 0.5);
    EXPECT_EQ(s.treble(), 0.0);
    EXPECT_EQ(s.timestamp(), 0.0);
    // The timestamp has a lower bound only, so 2.5 is kept where a level would be cut to 1.
    EXPECT_EQ(MVAudioPlayerReactiveSnapshot(0, 0, 0, 0, 0, 2.5).timestamp(), 2.5);
}

TEST(MVAudioPlayerMeters, OneFrameChunkGivesTheFilterBankValues)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2, kStereo);
    ASSERT_TRUE(engine);
    MVAudioPlayerMeters meters;
    // Mean of the frame is 1; the frame count is cut to what the samples hold.
    const MVDecodedAudioChunk c = chunk({1.5f, 0.5f}, 10, 1.25);
    // Two stereo samples hold one frame, although the chunk claims 10. The chunk's own start,
    // 1.25, is used as the timestamp and not the passed 9.0.
    meters.updateReactiveWithChunk(&c, engine.get(), 9.0);
    const MVAudioPlayerReactiveSnapshot s = meters.latestReactiveSnapshot();
    // low = 0.18, high = 0.82, mid = 1 - 0.65 * 0.82 - 0.35 * 0.18 = 0.404.
    EXPECT_NEAR(s.energy(), 3.6 * 0.16, 1e-12);
    EXPECT_EQ(s.transient(), 1.0); // 3.6 × (1 − 0), clamped
    // The smoothed value starts at 0, so one update leaves 0.16 of the input: 0.64 × 1.8 × 0.18 =
    // 0.20736.
    EXPECT_NEAR(s.bass(), 4.0 * 0.16 * 1.8 * 0.18, 1e-12);
    // Mids are what is left after part of both other bands is taken off: 1 − 0.533 − 0.063 =
    // 0.404, and 0.64 × 2.2 × 0.404 = 0.568832.
    EXPECT_NEAR(s.mids(), 4.0 * 0.16 * 2.2 * 0.404, 1e-12);
    EXPECT_EQ(s.treble(), 1.0); // 4.4 × 0.16 × 2.8 × 0.82 > 1
    EXPECT_EQ(s.timestamp(), 1.25);
    EXPECT_EQ(meters.reactiveHistory().size(), 1u);
}

TEST(MVAudioPlayerMeters, SilenceAfterLoudAudioDecaysByTheSmoothingFactor)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2, kStereo);
    ASSERT_TRUE(engine);
    MVAudioPlayerMeters meters;
    std::vector<float> loud;
    // Both channels carry the same value, so averaging them does not cancel anything. The signal
    // alternates around 0.025 and so has content in the low and the high band.
    for (int i = 0; i < 256; ++i) {
        const float v = (i % 2 == 0) ? 0.1f : -0.05f;
        loud.push_back(v);
        loud.push_back(v);
    }
    const MVDecodedAudioChunk l = chunk(loud, 256, 0.0);
    meters.updateReactiveWithChunk(&l, engine.get(), 0.0);
    const MVAudioPlayerReactiveSnapshot before = meters.latestReactiveSnapshot();
    // These checks give the later ratios a meaning, since 0 × 0.84 would also match silence. The
    // input is quiet enough to stay below the clamp at 1, where the ratio would no longer hold.
    ASSERT_GT(before.energy(), 0.0);
    ASSERT_GT(before.bass(), 0.0);
    ASSERT_GT(before.mids(), 0.0);
    ASSERT_GT(before.treble(), 0.0);

    const MVDecodedAudioChunk quiet = chunk(std::vector<float>(512, 0.0f), 256, 0.1);
    meters.updateReactiveWithChunk(&quiet, engine.get(), 0.0);
    const MVAudioPlayerReactiveSnapshot after = meters.latestReactiveSnapshot();
    EXPECT_NEAR(after.energy(), before.energy() * 0.84, 1e-12);
    EXPECT_NEAR(after.bass(), before.bass() * 0.84, 1e-12);
    EXPECT_NEAR(after.mids(), before.mids() * 0.84, 1e-12);
    EXPECT_NEAR(after.treble(), before.treble() * 0.84, 1e-12);
    // The transient follows a rise in level only. Silence after sound gives a negative difference,
    // which is clamped to 0.
    EXPECT_EQ(after.transient(), 0.0);
    EXPECT_EQ(after.timestamp(), 0.1);
    EXPECT_EQ(meters.reactiveHistory().size(), 2u);
}

TEST(MVAudioPlayerMeters, UnusableChunksDecayAndNegativeStartsUseTheCurrentTime)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2, kStereo);
    ASSERT_TRUE(engine);
    MVAudioPlayerMeters meters;
    const MVDecodedAudioChunk c = chunk({0.5f, 0.5f, 0.5f, 0.5f}, 2, -1.0);
    // A start of −1.0 is no usable time, so the snapshot takes the current time that is passed in.
    meters.updateReactiveWithChunk(&c, engine.get(), 3.5);
    EXPECT_EQ(meters.latestReactiveSnapshot().timestamp(), 3.5);
    // A second usable update brings the history to two entries, so that the cut to one entry below
    // is visible.
    meters.updateReactiveWithChunk(&c, engine.get(), 3.6);
    ASSERT_EQ(meters.reactiveHistory().size(), 2u);
    // Dividing by the display factor recovers the smoothed value. With a level of 0.5 it is 0.08
    // after the first update and 0.08 × 0.84 + 0.08 = 0.1472 after the second; times 3.6 that is
    // about 0.53, still below the clamp.
    const double smoothedEnergy = meters.latestReactiveSnapshot().energy() / 3.6;

    // Without a chunk, an empty chunk, a one-sample stereo chunk or an engine: a decay step.
    const MVDecodedAudioChunk empty = chunk({}, 0, 1.0);
    const MVDecodedAudioChunk partial = chunk({0.5f}, 1, 1.0);
    struct Case {
        const MVDecodedAudioChunk* chunk;
        const MVMiniAudioEngine* engine;
    };
    const Case cases[] = {{nullptr, engine.get()}, {&empty, engine.get()}, {&partial, engine.get()}, {&c, nullptr}};
    // The decay adds up over the cases, because they share one meters object: 0.1472 becomes
    // 0.123648 after the first and goes on shrinking by 0.84.
    double expected = smoothedEnergy;
    for (const Case& k : cases) {
        meters.updateReactiveWithChunk(k.chunk, k.engine, 7.0);
        expected *= 0.84;
        const MVAudioPlayerReactiveSnapshot s = meters.latestReactiveSnapshot();
        // The decayed smoothed value itself, without the display factor.
        EXPECT_NEAR(s.energy(), expected, 1e-12);
        EXPECT_EQ(s.transient(), 0.0);
        // A decay step is stamped with the current time even when the chunk has a start of its
        // own, such as 1.0 here.
        EXPECT_EQ(s.timestamp(), 7.0);
        ASSERT_EQ(meters.reactiveHistory().size(), 1u);
        EXPECT_EQ(meters.reactiveHistory().front(), s);
    }
}

TEST(MVAudioPlayerMeters, HistoryKeepsTheNewestTwentyFourAndTheLookupToleratesFiftyMilliseconds)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(1, {MVAudioChannelPosition::Mono});
    ASSERT_TRUE(engine);
    MVAudioPlayerMeters meters;
    EXPECT_EQ(meters.currentReactiveSnapshot(0.0), MVAudioPlayerReactiveSnapshot());
    // The 25 chunks start at 1.0, 1.1 and so on up to 3.4. That is one more than the history
    // holds, so the entry at 1.0 falls out.
    for (int i = 0; i < 25; ++i) {
        const MVDecodedAudioChunk c = chunk({0.2f, -0.2f}, 2, 1.0 + 0.1 * i);
        meters.updateReactiveWithChunk(&c, engine.get(), 0.0);
    }
    const std::vector<MVAudioPlayerReactiveSnapshot> history = meters.reactiveHistory();
    ASSERT_EQ(history.size(), 24u);
    EXPECT_DOUBLE_EQ(history.front().timestamp(), 1.1);
    EXPECT_DOUBLE_EQ(history.back().timestamp(), 1.0 + 0.1 * 24);

    // The lookup takes the newest entry that is at most 0.05 after the asked time. For 1.46 the
    // limit is 1.51, which admits 1.5; for 1.44 it is 1.49, which leaves 1.4.
    EXPECT_DOUBLE_EQ(meters.currentReactiveSnapshot(1.46).timestamp(), 1.5); // within 0.05 ahead
    EXPECT_DOUBLE_EQ(meters.currentReactiveSnapshot(1.44).timestamp(), 1.4);
    EXPECT_DOUBLE_EQ(meters.currentReactiveSnapshot(100.0).timestamp(), 3.4);
    // Every entry too far ahead: the newest snapshot.
    EXPECT_EQ(meters.currentReactiveSnapshot(0.5), meters.latestReactiveSnapshot());

    meters.clearReactive();
    EXPECT_TRUE(meters.reactiveHistory().empty());
    EXPECT_EQ(meters.currentReactiveSnapshot(2.0), MVAudioPlayerReactiveSnapshot());
}

TEST(MVAudioPlayerMeters, MeterLevelsComeFromTheEngineAndClearToEmpty)
{
    const std::vector<std::string> keys{"L", "R"};
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2, kStereo, 8.0, &keys);
    ASSERT_TRUE(engine);
    // Levels exist only after sound has passed through the engine, so routing, queued frames,
    // start and rendering have to come before the meters are read.
    engine->applyRoutingSpec(identitySpec(*engine).get());
    const std::vector<float> frames = dc({0.25f, 0.0f}, 48000);
    engine->enqueuePCMFrames(frames.data(), 48000);
    ASSERT_FALSE(engine->start().has_value());
    render(*engine, 4);

    MVAudioPlayerMeters meters;
    EXPECT_TRUE(meters.currentSourceChannelMeterLevelsByRoleKey().empty());
    meters.updateSourceChannelMeterLevels(engine.get());
    std::map<std::string, float> levels = meters.currentSourceChannelMeterLevelsByRoleKey();
    EXPECT_NEAR(levels["L"], 0.25f, 1e-6f);
    EXPECT_EQ(levels["R"], 0.0f);

    // This gives the reactive side some content, so that the clear below is seen to reset both the
    // channel levels and the snapshots.
    const MVDecodedAudioChunk c = chunk({0.5f, 0.5f}, 1, 0.5);
    meters.updateReactiveWithChunk(&c, engine.get(), 0.0);
    meters.clearSourceChannelMeterState();
    EXPECT_TRUE(meters.currentSourceChannelMeterLevelsByRoleKey().empty());
    EXPECT_EQ(meters.latestReactiveSnapshot(), MVAudioPlayerReactiveSnapshot());
    EXPECT_TRUE(meters.reactiveHistory().empty());

    meters.updateSourceChannelMeterLevels(engine.get());
    EXPECT_FALSE(meters.currentSourceChannelMeterLevelsByRoleKey().empty());
    // A null engine replaces the stored levels with an empty map; the previous ones are not kept.
    meters.updateSourceChannelMeterLevels(nullptr);
    EXPECT_TRUE(meters.currentSourceChannelMeterLevelsByRoleKey().empty());
}

TEST(MVAudioPlayerMeters, ConcurrencyReadersSeeWholeSnapshotsWhileTheDecodeSideUpdates)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(1, {MVAudioChannelPosition::Mono});
    ASSERT_TRUE(engine);
    MVAudioPlayerMeters meters;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        // The reader repeats until told to stop. It may meet a history that is full, cut to one
        // entry or just cleared, and the bounds have to hold in each case.
        while (!done.load()) {
            const std::vector<MVAudioPlayerReactiveSnapshot> history = meters.reactiveHistory();
            EXPECT_LE(history.size(), MVAudioPlayerMeters::kReactiveHistoryCapacity);
            const MVAudioPlayerReactiveSnapshot s = meters.currentReactiveSnapshot(1.0);
            EXPECT_GE(s.energy(), 0.0);
            EXPECT_LE(s.energy(), 1.0);
            (void)meters.currentSourceChannelMeterLevelsByRoleKey();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const MVDecodedAudioChunk c = chunk({0.3f, -0.3f, 0.1f}, 3, 0.01 * i);
        // Every seventh round passes no chunk and takes the decay path, which shortens the history
        // while the reader may be copying it.
        meters.updateReactiveWithChunk(i % 7 == 0 ? nullptr : &c, engine.get(), 0.5);
        meters.updateSourceChannelMeterLevels(engine.get());
        if (i % 100 == 0) {
            meters.clearSourceChannelMeterState();
        }
    }
    // The flag must be set before the join, or the reader would loop forever.
    done.store(true);
    reader.join();
}
