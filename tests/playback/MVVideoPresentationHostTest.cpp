/*
 * Drives the video host as a player would: building and installing sessions, attaching a renderer,
 * running the timer, previewing from a slider and seeking. Work goes through the host's video
 * queue, and a recording sink notes each clear and each frame shown. The tests either drain that
 * queue or wait for a condition before they read the result. Playback time comes from a
 * hand-driven frame counter or from the fake player, so the expected frame is known exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/MVDispatch.h"
#include "playback/MVPlayedFrameCounter.h"
#include "playback/MVVideoPresentationHost.h"
#include "playback/MVVideoTestMedia.h"
#include "support/MVTestSupport.h"

using MVVideoTest::RecordingSink;

namespace {

class EngineFrames final : public MVVideoClockFrameSource {
public:
    int64_t playedFrames() const override { return counter.playedFrames(); }
    double sampleRate() const override { return 48000; }
    MVPlayedFrameCounter counter;
};

// Starts paused at 0, so the engine's frames matter only after a test sets playing. As the
// callbacks hold its address, it is declared before the host.
struct Player {
    std::atomic<bool> playing{false};
    std::atomic<double> currentTime{0};

    MVVideoPresentationClock::PlayerState state()
    {
        return {[this] { return playing.load(); }, [] { return 3.0; }, [this] { return currentTime.load(); }};
    }
};

// Two videos that differ in size and frame rate, so a test can tell whose picture is shown, and an
// audio file with a cover but no real video.
struct Media {
    Media()
    {
        folder = MVTest::makeTemporaryDirectory("video-host");
        first = MVURL::fileURLWithPath(MVVideoTest::makeTestPatternMP4(folder, "first.mp4").string());
        second
            = MVURL::fileURLWithPath(MVVideoTest::makeTestPatternMP4(folder, "second.mp4", 160, 120, 25, 2).string());
        cover = MVURL::fileURLWithPath(MVVideoTest::makeCoverArtMP3(folder).string());
    }
    std::filesystem::path folder;
    std::optional<MVURL> first;
    std::optional<MVURL> second;
    std::optional<MVURL> cover;
};

// Waits until the blocks already queued have run: the empty block is taken after them. It does not
// wait for work that is queued later, such as a coming timer tick.
void settle(MVVideoPresentationHost& host)
{
    host.videoQueue()->sync([] {});
}

} // namespace

TEST(MVVideoPresentationHost, CoverArtBuildsNoSessionAndLeavesNoActiveVideo)
{
    Media media;
    Player player;
    auto host = MVVideoPresentationHost::create(player.state());
    EXPECT_FALSE(MVVideoPresentationHost::buildVideoSessionForURL(media.cover, 2.0));
    EXPECT_FALSE(MVVideoPresentationHost::buildVideoSessionForURL(std::nullopt, 2.0));
    // A session that could not be built arrives here as null, and installing it is the ordinary
    // way to say there is no video.
    host->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(media.cover, 2.0));
    EXPECT_FALSE(host->hasActiveVideo());
    EXPECT_EQ(host->currentVideoSessionSnapshot(), nullptr);
}

TEST(MVVideoPresentationHost, InstallingMovesTheRendererAndShowsTheFirstFrame)
{
    Media media;
    Player player;
    auto host = MVVideoPresentationHost::create(player.state());
    host->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(media.first, 3.0));
    ASSERT_TRUE(host->hasActiveVideo());
    const auto snapshot = host->currentVideoSessionSnapshot();
    EXPECT_EQ(snapshot->naturalSize, (MVVideoSize{320, 240}));
    EXPECT_EQ(snapshot->codecName, "h264");
    EXPECT_EQ(snapshot->duration, 3.0);

    auto sink = std::make_shared<RecordingSink>();
    host->attachVideoRenderer(std::make_shared<MVVideoRenderer>(sink));
    settle(*host);
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"clear", "frame 0.000"}));

    // A second video: the old picture is cleared and the new first frame shown at once.
    host->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(media.second, 2.0));
    // There is no settle here on purpose: the events are already recorded when installVideoSession
    // returns.
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"clear", "clear", "frame 0.000"}));
    EXPECT_EQ(sink->frames.back()->width(), 160);

    // Audio after video releases the renderer; the next video shows nothing until one is attached.
    host->installVideoSession(nullptr);
    EXPECT_FALSE(host->hasActiveVideo());
    // Drops what releasing the renderer recorded, so the emptiness check below covers the third
    // session alone.
    sink->takeEvents();
    host->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(media.first, 3.0));
    settle(*host);
    EXPECT_TRUE(sink->takeEvents().empty());
}

TEST(MVVideoPresentationHost, TheTimerFollowsTheEngineWhilePlayingOnly)
{
    Media media;
    Player player;
    auto host = MVVideoPresentationHost::create(player.state());
    auto engine = std::make_shared<EngineFrames>();
    host->setClockFrameSource(engine);
    host->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(media.first, 3.0));
    auto sink = std::make_shared<RecordingSink>();
    host->attachVideoRenderer(std::make_shared<MVVideoRenderer>(sink));
    settle(*host);

    // Paused: the timer shows nothing new although the engine moved.
    engine->counter.setBaseFramePosition(48000);
    // Deadlines turn into queued blocks in order: once a block asked for 0.1 s later has been
    // queued, so has every tick the timer would have made meanwhile; then they have run.
    std::atomic<bool> later{false};
    MVDispatchQueue::createSerial("after-the-ticks")->after(0.1, [&] { later.store(true); });
    ASSERT_TRUE(MVTest::waitUntil([&] { return later.load(); }));
    settle(*host);
    // The picture is still the first one, though the engine's base already stands at 48,000
    // frames, one second.
    EXPECT_NEAR(host->currentVideoSessionSnapshot()->currentFrameTimestamp, 0.0, 1e-9);

    // The timer slept meanwhile; the player wakes it when it starts playing.
    player.playing = true;
    host->wakeTimer();
    // The counter does not advance by itself, so the timer has to catch up to 1.0 s and stay
    // there. The wait accepts anything from 1.0 up; the check after it rules out an overshoot.
    EXPECT_TRUE(
        MVTest::waitUntil([&] { return host->currentVideoSessionSnapshot()->currentFrameTimestamp >= 1.0 - 1e-6; }));
    EXPECT_NEAR(host->currentVideoSessionSnapshot()->currentFrameTimestamp, 1.0, 1e-6);
}

TEST(MVVideoPresentationHost, SliderPreviewShowsItsFramesAndTheSeekReusesThePromotedLane)
{
    Media media;
    Player player;
    auto host = MVVideoPresentationHost::create(player.state());
    host->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(media.first, 3.0));
    auto sink = std::make_shared<RecordingSink>();
    host->attachVideoRenderer(std::make_shared<MVVideoRenderer>(sink));

    host->beginVideoFramePreviewAtTime(2.0);
    settle(*host);
    // The preview time wins over the player's, which is still 0.
    EXPECT_DOUBLE_EQ(host->currentVideoPresentationTimeSnapshot(), 2.0);
    host->updateVideoFramePreviewToTime(2.5);
    EXPECT_TRUE(
        MVTest::waitUntil([&] { return host->currentVideoSessionSnapshot()->currentFrameTimestamp >= 2.5 - 1e-6; }));
    EXPECT_NEAR(host->currentVideoSessionSnapshot()->currentFrameTimestamp, 2.5, 1e-6);

    // Set before the preview stops, because from then on the clock reads the player's time again.
    player.currentTime = 2.5;
    host->stopVideoFramePreview(2.5);
    EXPECT_DOUBLE_EQ(host->currentVideoPresentationTimeSnapshot(), 2.5); // the player's time again
    int seekChecks = 0;
    // The callback is asked whether this seek is still wanted. It counts its calls, and settle has
    // to finish before the count is read: exactly one call is expected. The second seek answers
    // no, so the picture stays at 2.5 s and never goes to 0.5 s.
    host->prepareVideoForSeekTime(2.5, [&] { return ++seekChecks > 0; });
    host->prepareVideoForSeekTime(0.5, [] { return false; }); // superseded: dropped
    settle(*host);
    EXPECT_EQ(seekChecks, 1);
    EXPECT_NEAR(host->currentVideoSessionSnapshot()->currentFrameTimestamp, 2.5, 1e-6);
    // The last thing drawn is the frame at 2.5 s, so neither stopping the preview nor the dropped
    // seek put another picture over it.
    EXPECT_EQ(sink->takeEvents().back(), "frame 2.500");
}
