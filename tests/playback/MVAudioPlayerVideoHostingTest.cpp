/*
 * Checks how a player hosts the picture of a video file beside its sound: when a video session
 * exists, where an attached renderer goes as files change, and which clock picks the frame. Clips
 * with sound are generated for each test, opened like any audio file, and watched through session
 * snapshots or a recording sink behind the renderer. Drawing happens on a separate video queue, so
 * tests wait for that queue before they read the sink, except where the frame must be there as
 * soon as open returns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/MVLocalization.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"
#include "playback/MVVideoRenderer.h"
#include "playback/MVVideoTestMedia.h"

using namespace MVAudioPlayerTest;

namespace {

// A test pattern with a sine track: the player opens its sound and shows its picture.
std::filesystem::path makeVideoWithSound(const std::filesystem::path& output, int width, int height, int seconds)
{
    // Both inputs get the same length, and -shortest ends the file with the shorter stream. At 30
    // frames a second, -g 30 puts key frames at most one second apart, so a seek never has far to
    // decode. The frame times are multiples of 1/30 s, which the seek checks depend on.
    const std::string length = std::to_string(seconds);
    return makeMedia(output,
        {"-f", "lavfi", "-i",
            "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=30:duration=" + length,
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length, "-c:v", "libx264",
            "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-shortest"});
}

// Uses the default configuration and no delegate, since these tests question the player directly.
// The language is set before the player is created, so its messages start in English.
struct VideoFixture {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-video");
    std::shared_ptr<MVAudioPlayer> player;

    VideoFixture()
    {
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        player = MVAudioPlayer::create();
    }
    bool open(const std::filesystem::path& file)
    {
        MVError error;
        const bool ok = player->openURL(MVURL::fileURLWithPath(file.string()), &error);
        EXPECT_TRUE(ok) << error.localizedDescription;
        // The result is returned as well as expected, so a caller can wrap the call in ASSERT_TRUE
        // and stop there. A fatal assertion inside this helper would leave only the helper.
        return ok;
    }
    void settleVideo()
    {
        // The empty block is only a marker: when it has run, the video work queued before it is
        // done.
        player->performVideoQueueSync([] {});
    }
};

} // namespace

TEST(MVAudioPlayerVideoHosting, VideoFilesGetASessionAndAudioFilesNone)
{
    VideoFixture fixture;
    const auto video = makeVideoWithSound(fixture.folder / "clip.mp4", 320, 240, 2);
    const auto cover = MVVideoTest::makeCoverArtMP3(fixture.folder);
    const auto wav = makeStereoSine(fixture.folder / "tone.wav", 0.5);

    EXPECT_FALSE(fixture.player->hasActiveVideo());
    ASSERT_TRUE(fixture.open(video));
    ASSERT_TRUE(fixture.player->hasActiveVideo());
    const MVVideoSessionSnapshotPtr snapshot = fixture.player->currentVideoSessionSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->naturalSize.width, 320);
    EXPECT_EQ(snapshot->naturalSize.height, 240);
    EXPECT_EQ(snapshot->codecName, "h264");
    // The video is clamped to the sound's length.
    EXPECT_LE(snapshot->duration, fixture.player->duration() + 1e-9);

    // Cover art is not a video, and a plain WAV has none: the previous session goes.
    for (const auto& audio : {cover, wav}) {
        ASSERT_TRUE(fixture.open(audio));
        EXPECT_FALSE(fixture.player->hasActiveVideo()) << audio;
        EXPECT_FALSE(fixture.player->currentVideoSessionSnapshot()) << audio;
    }

    // Opening a video after two audio files shows that dropping the session does not prevent a
    // later one.
    ASSERT_TRUE(fixture.open(video));
    EXPECT_TRUE(fixture.player->hasActiveVideo());
    fixture.player->unload();
    EXPECT_FALSE(fixture.player->hasActiveVideo());
}

// A renderer is attached once and follows the player from one video to the next. An audio file in
// between breaks that link, and a later video does not restore it.
TEST(MVAudioPlayerVideoHosting, TheRendererMovesToTheNextVideoAndIsDroppedByAudio)
{
    VideoFixture fixture;
    const auto first = makeVideoWithSound(fixture.folder / "first.mp4", 320, 240, 1);
    const auto second = makeVideoWithSound(fixture.folder / "second.mp4", 160, 120, 1);
    const auto wav = makeStereoSine(fixture.folder / "tone.wav", 0.5);
    auto sink = std::make_shared<MVVideoTest::RecordingSink>();
    auto renderer = std::make_shared<MVVideoRenderer>(sink);

    ASSERT_TRUE(fixture.open(first));
    fixture.player->attachVideoRenderer(renderer);
    fixture.settleVideo();
    ASSERT_FALSE(sink->frames.empty()) << "attaching shows the current frame";
    sink->takeEvents();

    // The old picture is cleared and the new file's first frame shown at once.
    const size_t framesBefore = sink->frames.size();
    ASSERT_TRUE(fixture.open(second));
    // The events are taken with no settleVideo() after the open, so the clear and the new frame
    // must both have reached the sink before open returns.
    const std::vector<std::string> events = sink->takeEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "clear");
    ASSERT_GT(sink->frames.size(), framesBefore);
    // The clips differ in size so that the frame shows its origin: 160 wide is the second file,
    // 320 would be a leftover from the first.
    EXPECT_EQ(sink->frames.back()->width(), 160);

    // Audio releases the renderer: the next video shows nothing until one is attached again.
    ASSERT_TRUE(fixture.open(wav));
    ASSERT_TRUE(fixture.open(first));
    fixture.settleVideo();
    // rfind with position 0 matches only at the start of the text, so this rejects events that
    // begin with "frame". Others, such as "clear", may still occur.
    for (const std::string& event : sink->takeEvents()) {
        EXPECT_EQ(event.rfind("frame", 0), std::string::npos) << event;
    }
}

// Three sources take turns as the picture's clock: the engine's frame count during playback, the
// scrub time while a scrub is active, and the player's own time when paused.
TEST(MVAudioPlayerVideoHosting, TheClockFollowsTheEngineWhilePlayingAndTheScrubTimeWhenActive)
{
    VideoFixture fixture;
    const auto video = makeVideoWithSound(fixture.folder / "clip.mp4", 160, 120, 3);
    ASSERT_TRUE(fixture.open(video));
    EXPECT_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), 0.0);

    fixture.player->play();
    ASSERT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying);
    const MVMiniAudioEngine* engine = nullptr;
    // The engine pointer is carried out of the block and used afterwards. That holds only while no
    // call replaces or drops the engine, so its last use comes well before shutdown.
    MVAudioPlayerTestSeam::withPipeline(
        *fixture.player, [&](MVAudioPlayerPipeline& pipeline) { engine = pipeline.engine(); });
    ASSERT_TRUE(engine);
    // The clock holds the engine's played-frame counter, not the engine.
    ASSERT_EQ(MVAudioPlayerTestSeam::videoClockCounter(*fixture.player), engine->playedFrameCounter());
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->currentVideoPresentationTimeSnapshot() > 0.1; }, 5.0));
    // The clock is the engine's own frame count over its rate.
    const double before = double(engine->playedFrames()) / engine->sampleRate();
    // The engine plays on between these reads, so the clock cannot be compared for equality and is
    // bracketed instead. With 4800 frames before and 5280 after at 48000 Hz, anything from 0.100
    // to 0.110 would pass.
    const double clock = fixture.player->currentVideoPresentationTimeSnapshot();
    const double after = double(engine->playedFrames()) / engine->sampleRate();
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);

    // A live scrub rules the picture even while the sound plays.
    fixture.player->setLiveScrubVideoPresentationTime(2.25, true);
    EXPECT_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), 2.25);
    // A time before the start is clamped, so -4 gives 0.0 and no negative time reaches the
    // picture.
    fixture.player->setLiveScrubVideoPresentationTime(-4, true);
    EXPECT_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), 0.0);
    // Ends the scrub. If it stayed active, it would override the paused time checked next.
    fixture.player->setLiveScrubVideoPresentationTime(0, false);

    // Paused: the player's own time.
    fixture.player->pause();
    EXPECT_DOUBLE_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), fixture.player->currentTime());
    fixture.player->shutdown();
    EXPECT_FALSE(MVAudioPlayerTestSeam::videoClockCounter(*fixture.player));
}

TEST(MVAudioPlayerVideoHosting, APreviewShowsTheFrameAtItsTimeAndAStaleSeekStepIsDropped)
{
    VideoFixture fixture;
    const auto video = makeVideoWithSound(fixture.folder / "clip.mp4", 160, 120, 3);
    ASSERT_TRUE(fixture.open(video));
    auto sink = std::make_shared<MVVideoTest::RecordingSink>();
    fixture.player->attachVideoRenderer(std::make_shared<MVVideoRenderer>(sink));
    fixture.settleVideo();

    fixture.player->beginVideoFramePreviewAtTime(1.5);
    // The clock takes the preview time at once, while the frame itself follows later and has to be
    // waited for.
    EXPECT_DOUBLE_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), 1.5);
    // At 30 frames a second, 1.5 s is exactly frame 45, so the shown frame can be held to a tiny
    // tolerance.
    ASSERT_TRUE(drainMainUntil(
        [&] { return std::abs(fixture.player->currentVideoSessionSnapshot()->currentFrameTimestamp - 1.5) < 1e-6; },
        5.0));
    fixture.player->stopVideoFramePreview();
    EXPECT_DOUBLE_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), fixture.player->currentTime());
    fixture.settleVideo();
    // Throws away what the preview drew, so the empty check below sees the seek step alone.
    sink->takeEvents();

    // A seek step whose request is no longer the newest shows nothing.
    const uint64_t stale = MVAudioPlayerTestSeam::seekRequestGeneration(*fixture.player).fetch_add(1);
    // fetch_add returns the value from before the increment. If the counter was 7 it is now 8, and
    // this step carries the outdated 7.
    MVAudioPlayerTestSeam::prepareVideoForSeekTime(*fixture.player, 0.5, stale);
    fixture.settleVideo();
    EXPECT_TRUE(sink->takeEvents().empty());

    // The same step with the counter's present value is accepted, so the earlier silence came from
    // the number and not from the seek time.
    MVAudioPlayerTestSeam::prepareVideoForSeekTime(
        *fixture.player, 0.5, MVAudioPlayerTestSeam::seekRequestGeneration(*fixture.player).load());
    fixture.settleVideo();
    const std::vector<std::string> events = sink->takeEvents();
    ASSERT_FALSE(events.empty());
    // 0.5 s is frame 15 at this rate, so the wanted frame exists exactly. Only the last event is
    // checked, because others may come before it.
    EXPECT_EQ(events.back(), "frame 0.500");
}

TEST(MVAudioPlayerVideoHosting, DiagnosticsAnswerOnTheDecodeQueue)
{
    VideoFixture fixture;
    const auto wav = makeStereoSine(fixture.folder / "tone.wav", 0.5);
    EXPECT_FALSE(fixture.player->debugHasDecoder());
    ASSERT_TRUE(fixture.open(wav));
    EXPECT_TRUE(fixture.player->debugHasDecoder());
    EXPECT_TRUE(fixture.player->debugHasEngine());
    // Opening prepares the engine but must not make it sound before play.
    EXPECT_TRUE(fixture.player->debugEngineSilent());
    fixture.player->shutdown();
    EXPECT_FALSE(fixture.player->debugHasDecoder());
    EXPECT_FALSE(fixture.player->debugHasEngine());
    // Silence is also the answer when there is no engine at all, so it takes debugHasEngine to
    // tell the two cases apart.
    EXPECT_TRUE(fixture.player->debugEngineSilent());
}
