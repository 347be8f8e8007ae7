/*
 * Asks an MVVideoSession for playback, preview and seek times and checks what that costs and
 * shows. The fixture gives the playback lane one scripted source and hands out a second one when
 * the session opens a preview lane, so the seek and decode counters tell the lanes apart. Chosen
 * frames go through a real renderer to a recording sink. The present and prepare calls return an
 * optional error, so a missing value means success. The last test runs the same path on an MP4
 * made with ffmpeg.
 */
#include <gtest/gtest.h>

#include "playback/MVVideoDecoder.h"
#include "playback/MVVideoSession.h"
#include "playback/MVVideoTestMedia.h"

using MVVideoTest::RecordingSink;
using MVVideoTest::ScriptedFrameSource;

namespace {

const MVURL kURL = MVURL::fileURLWithPath("/tmp/scripted.mp4");

// The default is 600 frames at 30 fps, or 20 s. The opener lambda captures this, so a Fixture must
// stay where it was built: a copy or move would leave the session counting opens in the old
// object.
struct Fixture {
    explicit Fixture(double rate = 30, int frames = 30 * 20)
        : source(std::make_shared<ScriptedFrameSource>(rate, frames))
        , preview(std::make_shared<ScriptedFrameSource>(rate, frames))
        , sink(std::make_shared<RecordingSink>())
        , renderer(std::make_shared<MVVideoRenderer>(sink))
        , session(kURL, source, 0, [this](const MVURL&) {
            ++previewOpens;
            // Each open hands out the same source, so its counters and position run on when a
            // preview lane is replaced by a new one.
            return MVResult<std::shared_ptr<MVVideoFrameSource>>(std::shared_ptr<MVVideoFrameSource>(preview));
        })
    {
    }

    std::vector<double> queueTimes(const MVVideoSessionDecoderLane& lane) const
    {
        std::vector<double> times;
        for (const auto& frame : lane.frameQueue) {
            times.push_back(frame->presentationTime());
        }
        return times;
    }

    std::shared_ptr<ScriptedFrameSource> source;
    std::shared_ptr<ScriptedFrameSource> preview;
    std::shared_ptr<RecordingSink> sink;
    std::shared_ptr<MVVideoRenderer> renderer;
    int previewOpens = 0;
    // Declared last because its initialiser reads source, and so that it is destroyed before the
    // members its opener uses.
    MVVideoSession session;
};

// Seeks land one frame before the requested one, like a key frame just before it.
void seekOneFrameEarly(ScriptedFrameSource& source)
{
    // The 1e-9 keeps a time that lies on a frame from falling to the index below through rounding.
    // For 10.02 the product is 300.6, floored to 300, less one is 299, the frame at 9.967. An
    // index of -1 near the start is clamped to 0 by seekToTime.
    source.seekIndexForTime = [](double t) { return static_cast<int>(std::floor(t * 30 + 1e-9)) - 1; };
}

} // namespace

TEST(MVVideoSession, ToleranceAndRebuildSpanFollowTheFrameRate)
{
    struct Case {
        double rate;
        double tolerance;
        double playbackSpan;
        double previewSpan;
    };
    // The tolerance is half a frame but at least 1 ms, which is why 2000 fps gives 0.001 and not
    // 0.00025. The playback span fits 48 frames with a floor of 1 s: 4.8 s at 10 fps, but 1.0 and
    // not 0.4 at 120. The preview span fits 72 frames with a floor of 2.5 s, so 30 fps gives 2.5
    // and not 2.4.
    for (const Case& c : {Case{30, 1.0 / 60, 1.6, 2.5}, Case{10, 0.05, 4.8, 7.2}, Case{120, 1.0 / 240, 1.0, 2.5},
             Case{2000, 0.001, 1.0, 2.5}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_NEAR(MVVideoSession::displayTolerance(1.0 / c.rate), c.tolerance, 1e-12);
        EXPECT_NEAR(MVVideoSession::maximumForwardRebuildSpan(1.0 / c.rate, false), c.playbackSpan, 1e-12);
        EXPECT_NEAR(MVVideoSession::maximumForwardRebuildSpan(1.0 / c.rate, true), c.previewSpan, 1e-12);
    }
}

TEST(MVVideoSession, SelectsTheLatestFrameNotLaterThanTheTime)
{
    std::deque<MVVideoFramePtr> frames;
    for (double t : {9.967, 10.0, 10.033}) {
        frames.push_back(
            std::make_shared<const MVVideoFrame>(std::vector<uint8_t>(4), 1, 1, 4, t, 0, MVVideoSize{}, 0));
    }
    // 10.033 is nearer to 10.02 than 10.0 is, but it is still in the future, so index 1 wins.
    EXPECT_EQ(MVVideoSession::selectedFrameIndex(frames, 10.02), 1U);
    EXPECT_EQ(MVVideoSession::selectedFrameIndex(frames, 10.0), 1U);
    EXPECT_EQ(MVVideoSession::selectedFrameIndex(frames, 9.0), 0U); // before all: the first
    EXPECT_EQ(MVVideoSession::selectedFrameIndex(frames, 99.0), 2U);
    EXPECT_FALSE(MVVideoSession::selectedFrameIndex({}, 1.0).has_value());
}

TEST(MVVideoSession, PlaybackLaneTrimsConsumedFramesAndPreviewLaneKeepsThem)
{
    Fixture f;
    seekOneFrameEarly(*f.source);
    seekOneFrameEarly(*f.preview);
    f.session.attachRenderer(f.renderer);

    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(10.02, false).has_value());
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 10.0, 1e-9);
    // 9.967 was decoded and dropped; two frames were decoded ahead.
    const auto playback = f.queueTimes(f.session.playbackLane());
    // The four are 10.0, which is on show, 10.033, which proves that 10.0 is the latest frame not
    // after 10.02, and the two ahead, 10.067 and 10.1.
    ASSERT_EQ(playback.size(), 4U);
    EXPECT_NEAR(playback.front(), 10.0, 1e-9);
    EXPECT_EQ(f.sink->takeEvents(), (std::vector<std::string>{"frame 10.000"}));

    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(10.02, false, {}).has_value());
    EXPECT_EQ(f.previewOpens, 1);
    const auto preview = f.queueTimes(*f.session.previewLane());
    ASSERT_EQ(preview.size(), 7U); // 9.967, 10.0, 10.033 and four ahead
    EXPECT_NEAR(preview.front(), 299 / 30.0, 1e-9);
}

TEST(MVVideoSession, ClampsTimesToTheVideo)
{
    Fixture f(30, 90); // 3 s
    f.session.attachRenderer(f.renderer);
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(-4, false).has_value());
    EXPECT_EQ(f.session.currentFrameTimestamp(), 0);
    EXPECT_EQ(f.session.playbackLane().lastRequestedPlaybackTime, 0);
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(50, false).has_value());
    // The request is clamped to the duration, 90 / 30 = 3.0, but the last frame starts at 89 / 30
    // = 2.967, so the requested and the shown time differ at the end.
    EXPECT_EQ(f.session.playbackLane().lastRequestedPlaybackTime, 3.0);
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 89 / 30.0, 1e-9);
    // Past the end every refresh succeeds and the last frame stays.
    f.sink->takeEvents();
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(50, false).has_value());
    EXPECT_TRUE(f.sink->takeEvents().empty());
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 89 / 30.0, 1e-9);
}

TEST(MVVideoSession, WithoutARendererOnlySeekPreparationDecodes)
{
    Fixture f;
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(2.0, false).has_value());
    EXPECT_EQ(f.source->decodeCount, 0);
    // The request is remembered even though nothing was decoded for it.
    EXPECT_EQ(f.session.playbackLane().lastRequestedPlaybackTime, 2.0);
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(2.0, false, {}).has_value());
    EXPECT_EQ(f.previewOpens, 0);
    // Preparing a seek has to decode without a renderer, so that the frame and its timestamp are
    // ready before one is attached.
    ASSERT_FALSE(f.session.preparePlaybackForSeekTime(2.0).has_value());
    EXPECT_GT(f.source->decodeCount, 0);
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 2.0, 1e-9);
}

TEST(MVVideoSession, GoingBackSeeksThePlaybackLaneButThePreviewLaneReusesItsFrames)
{
    Fixture f;
    f.session.attachRenderer(f.renderer);
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(5.0, false).has_value());
    // One seek for the first request is the baseline. The steps back below are measured against a
    // tolerance of 1/60 s, about 0.0167: 4.99 is 0.01 back and stays inside, 4.95 is at least 0.04
    // back and does not.
    ASSERT_EQ(f.source->seekCount, 1);
    // Within the tolerance: no seek.
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(4.99, false).has_value());
    EXPECT_EQ(f.source->seekCount, 1);
    // Back by more than the tolerance: the playback lane seeks although 5.0 is still queued.
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(4.95, false).has_value());
    EXPECT_EQ(f.source->seekCount, 2);

    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(5.1, false, {}).has_value());
    ASSERT_EQ(f.preview->seekCount, 1);
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(5.2, false, {}).has_value());
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(5.1, false, {}).has_value());
    EXPECT_EQ(f.preview->seekCount, 1);
    // The timestamp follows the lane that presented last, here the preview lane, although the
    // playback lane stands near 4.95.
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 5.1, 1e-9);
    // Earlier than every queued frame: the preview lane seeks too.
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(3.0, false, {}).has_value());
    EXPECT_EQ(f.preview->seekCount, 2);
    // Far ahead of the queue (beyond the 2.5 s preview span): seek instead of decoding through.
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(9.0, false, {}).has_value());
    EXPECT_EQ(f.preview->seekCount, 3);
}

TEST(MVVideoSession, ARequestBeforeTheFirstDecodedFrameSelectsIt)
{
    Fixture f;
    // No frame at or before 1.99 can come out of this seek, so the session has to settle for the
    // first one after it.
    f.source->seekIndexForTime = [](double) { return 60; }; // a key frame at 2.0 s
    f.session.attachRenderer(f.renderer);
    ASSERT_FALSE(f.session.preparePlaybackForSeekTime(1.99).has_value());
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 2.0, 1e-9);
}

TEST(MVVideoSession, ForcedDisplayResetsTimingAndShowsTheFrameAgain)
{
    Fixture f;
    f.session.attachRenderer(f.renderer);
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(1.0, false).has_value());
    EXPECT_EQ(f.sink->takeEvents(), (std::vector<std::string>{"frame 1.000"}));
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(1.005, false).has_value());
    EXPECT_TRUE(f.sink->takeEvents().empty()); // the same frame is not shown twice
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(1.005, true).has_value());
    // The clear comes from the timing reset. Without it a repeated frame would look like any other
    // small step to the renderer.
    EXPECT_EQ(f.sink->takeEvents(), (std::vector<std::string>{"clear", "frame 1.000"}));
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(1.04, false).has_value());
    // The forced frame is on record again, so the 33 ms step to 1.033 shows without a clear.
    EXPECT_EQ(f.sink->takeEvents(), (std::vector<std::string>{"frame 1.033"}));
}

TEST(MVVideoSession, BrokenTimestampsBoundTheWorkOfOneRefresh)
{
    // Every frame claims time 0: the requested time is never reached.
    Fixture f(30, 100000);
    f.source->timeForIndex = [](int) { return 0.0; };
    f.session.attachRenderer(f.renderer);
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(5.0, false).has_value());
    // The source holds 100000 frames, so a loop without a budget would run far past this limit and
    // not be stopped early by the end of the stream.
    EXPECT_LE(f.source->decodeCount, MVVideoSession::kForwardDecodeFrameBudget + 2);
    EXPECT_TRUE(f.session.hasPresentedFrame());
    const int afterFirst = f.source->decodeCount;
    // The same request again gets a budget of its own, counted from afterFirst, and must go on
    // from the present position: the seek count below stays at 1.
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(5.0, false).has_value());
    EXPECT_LE(f.source->decodeCount - afterFirst, MVVideoSession::kForwardDecodeFrameBudget + 2);
    EXPECT_EQ(f.source->seekCount, 1);
}

TEST(MVVideoSession, ALongWayFromTheKeyFrameIsCoveredOverSeveralRefreshesWithoutSeekingAgain)
{
    Fixture f(30, 30 * 40);
    f.source->seekIndexForTime = [](double) { return 0; }; // the only key frame is the first
    f.session.attachRenderer(f.renderer);
    // Frame 600, the one at 20.0, is 601 decodes away from the key frame. The cap of ten refreshes
    // makes a session that stops advancing fail the check below and not hang the test.
    for (int refresh = 0; refresh < 10 && f.session.currentFrameTimestamp() < 20.0 - 1e-9; ++refresh) {
        ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(20.0, false).has_value());
    }
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 20.0, 1e-9);
    // Another seek would return to frame 0 and throw away the progress of the earlier refreshes.
    EXPECT_EQ(f.source->seekCount, 1);
}

TEST(MVVideoSession, DecoderFailuresAreReportedAndTheNextRefreshTriesAgain)
{
    Fixture f;
    f.session.attachRenderer(f.renderer);
    // The source clears this flag when it fails and does not advance its position, so the retry
    // finds the same frames.
    f.source->failNextDecode = true;
    auto error = f.session.presentPlaybackFrameForPlaybackTime(1.0, false);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->localizedDescription, "decode failed");
    EXPECT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(1.0, false).has_value());
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 1.0, 1e-9);

    // A preview lane that cannot open leaves none; the next request tries again.
    MVVideoSession failing(kURL, f.source, 0,
        [](const MVURL&) { return MVResult<std::shared_ptr<MVVideoFrameSource>>(MVError("test", -1, "no preview")); });
    // Needed for the opener to run at all: without a renderer a preview request succeeds before it
    // opens anything.
    failing.attachRenderer(f.renderer);
    EXPECT_TRUE(failing.presentPreviewFrameForPlaybackTime(1.0, false, {}).has_value());
    EXPECT_FALSE(failing.hasPreviewLane());
}

TEST(MVVideoSession, PreviewLaneIsPromotedOrTakenOverBySeek)
{
    Fixture f;
    f.session.attachRenderer(f.renderer);
    ASSERT_FALSE(f.session.presentPlaybackFrameForPlaybackTime(1.0, false).has_value());
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(7.0, false, {}).has_value());
    ASSERT_TRUE(f.session.hasPreviewLane());
    // The cancellation query stops decoding ahead.
    int asked = 0;
    // The query answers false once and then true. Exactly two questions show that decoding ahead
    // stops at the first true, and the cancelled call still counts as a success.
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(7.04, false, [&] { return ++asked > 1; }).has_value());
    EXPECT_EQ(asked, 2);

    // A seek after the preview takes the preview lane over.
    const int previewDecodes = f.preview->decodeCount;
    // 7.5 is less than half a second past the last preview request, so the lane can decode forward
    // from its queue. Its source then serves the playback lane, which is why the preview counters
    // are the ones checked.
    ASSERT_FALSE(f.session.preparePlaybackForSeekTime(7.5).has_value());
    EXPECT_FALSE(f.session.hasPreviewLane());
    EXPECT_EQ(f.preview->seekCount, 1); // reused, no second seek
    EXPECT_GT(f.preview->decodeCount, previewDecodes);
    EXPECT_NEAR(f.session.currentFrameTimestamp(), 7.5, 1e-9);

    // Promotion resets the presentation.
    ASSERT_FALSE(f.session.presentPreviewFrameForPlaybackTime(3.0, false, {}).has_value());
    f.sink->takeEvents();
    // Promotion moves the lane but shows nothing: the picture is cleared and no frame counts as
    // presented until one is presented again.
    f.session.promotePreviewLaneToPlaybackLane();
    EXPECT_FALSE(f.session.hasPreviewLane());
    EXPECT_FALSE(f.session.hasPresentedFrame());
    EXPECT_EQ(f.sink->takeEvents(), (std::vector<std::string>{"clear"}));

    f.session.clearPresentedFrame();
    // With nothing presented the session reports 0, not the renderer's -1, so only
    // hasPresentedFrame tells this state from a frame at time 0.
    EXPECT_EQ(f.session.currentFrameTimestamp(), 0);
    EXPECT_TRUE(f.session.playbackLane().frameQueue.empty());
    EXPECT_EQ(f.session.playbackLane().lastRequestedPlaybackTime, -1);
}

TEST(MVVideoSession, SnapshotCarriesTheVideoFacts)
{
    Fixture f;
    // An explicit duration wins over the 20 s that the same source reports.
    MVVideoSession aligned(kURL, f.source, 12.5);
    const auto snapshot = aligned.snapshot();
    EXPECT_EQ(snapshot->mediaURL, kURL);
    EXPECT_EQ(snapshot->duration, 12.5);
    EXPECT_EQ(snapshot->nominalFrameRate, 30);
    EXPECT_EQ(snapshot->codecName, "scripted");
    EXPECT_EQ(snapshot->currentFrameTimestamp, 0);
    EXPECT_EQ(f.session.snapshot()->duration, 20.0); // the source's own when none is given
    // The result tells whether the renderer changed: attaching the same one again is false,
    // detaching with null is true.
    EXPECT_TRUE(f.session.attachRenderer(f.renderer));
    EXPECT_FALSE(f.session.attachRenderer(f.renderer));
    EXPECT_TRUE(f.session.attachRenderer(nullptr));
}

TEST(MVVideoSession, SeeksARealFileToTheFrameAtTheRequestedTime)
{
    const auto folder = MVTest::makeTemporaryDirectory("video-session");
    // Eleven seconds, so that the seek to 10.02 falls inside the file. Key frames are at most 30
    // frames apart, so a seek usually lands before the wanted frame and has to decode up to it.
    const auto path = MVVideoTest::makeTestPatternMP4(folder, "long.mp4", 64, 48, 30, 11);
    const MVURL url = MVURL::fileURLWithPath(path.string());
    auto decoder = MVVideoDecoder::createWithURL(url);
    ASSERT_TRUE(decoder.ok());
    MVVideoSession session(url, decoder.value(), 0);
    auto sink = std::make_shared<RecordingSink>();
    session.attachRenderer(std::make_shared<MVVideoRenderer>(sink));
    ASSERT_FALSE(session.preparePlaybackForSeekTime(10.02).has_value());
    EXPECT_NEAR(session.currentFrameTimestamp(), 10.0, 1e-6);
    ASSERT_FALSE(session.presentPreviewFrameForPlaybackTime(4.51, true, {}).has_value());
    EXPECT_NEAR(session.currentFrameTimestamp(), 4.5, 1e-6);
    // takeEvents never empties frames, so the sink still holds each picture it was given; this
    // check guards the back() below.
    ASSERT_FALSE(sink->frames.empty());
    EXPECT_EQ(sink->frames.back()->width(), 64);
}
