/*
 * Feeds one-pixel frames to an MVVideoRenderer and reads back from a RecordingSink which calls
 * reached the sink and in what order. The renderer remembers the time of the last frame it
 * displayed, and the tests check both sides of that memory: a jump away from it clears the picture
 * first, and a reset, a null frame or a sink that is gone leaves it at -1. takeEvents empties the
 * record, so each comparison covers only the calls since the previous take.
 */
#include <gtest/gtest.h>

#include "playback/MVVideoRenderer.h"
#include "playback/MVVideoTestMedia.h"

namespace {

MVVideoFramePtr frameAt(double seconds, double duration)
{
    return std::make_shared<const MVVideoFrame>(
        std::vector<uint8_t>(4, 0), 1, 1, 4, seconds, duration, MVVideoSize{1, 1}, 0);
}

} // namespace

TEST(MVVideoRenderer, EmptiesThePictureOnlyWhenThePresentationJumps)
{
    struct Case {
        const char* name;
        double previous;
        double next;
        double frameDuration;
        bool clears;
    };
    // The cases close in on each limit from both sides. Ahead at 30 fps it lies between 0.25 and
    // 0.3 s, at 10 fps between 0.3 and 0.35 s, so longer frames allow a longer step. Backwards it
    // lies between 0.5 and 2 ms.
    const Case cases[] = {
        {"0.2 s ahead at 30 fps", 1.0, 1.2, 1.0 / 30, false},
        {"0.25 s ahead at 30 fps", 1.0, 1.25, 1.0 / 30, false},
        {"0.3 s ahead at 30 fps", 1.0, 1.3, 1.0 / 30, true},
        {"0.3 s ahead at 10 fps", 1.0, 1.3, 0.1, false},
        {"0.35 s ahead at 10 fps", 1.0, 1.35, 0.1, true},
        {"2 ms back", 1.0, 0.998, 1.0 / 30, true},
        {"0.5 ms back", 1.0, 0.9995, 1.0 / 30, false},
        {"0.3 s ahead, unknown duration", 1.0, 1.3, 0, true},
        {"0.2 s ahead, unknown duration", 1.0, 1.2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<MVVideoTest::RecordingSink>();
        MVVideoRenderer renderer(sink);
        renderer.displayVideoFrame(frameAt(c.previous, c.frameDuration));
        sink->takeEvents();
        renderer.displayVideoFrame(frameAt(c.next, c.frameDuration));
        const auto events = sink->takeEvents();
        // Stops here on a wrong count, since front() on an empty vector is undefined.
        ASSERT_EQ(events.size(), c.clears ? 2U : 1U);
        EXPECT_EQ(events.front(), c.clears ? "clear" : "frame " + MVVideoTest::formatTime(c.next));
        EXPECT_DOUBLE_EQ(renderer.lastDisplayedPresentationTime(), c.next);
    }
}

TEST(MVVideoRenderer, FirstFrameAfterCreationOrResetIsShownWithoutEmptying)
{
    auto sink = std::make_shared<MVVideoTest::RecordingSink>();
    MVVideoRenderer renderer(sink);
    EXPECT_EQ(renderer.lastDisplayedPresentationTime(), -1);
    renderer.displayVideoFrame(frameAt(5.0, 1.0 / 30));
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"frame 5.000"}));

    renderer.resetPresentationTiming();
    EXPECT_EQ(renderer.lastDisplayedPresentationTime(), -1);
    renderer.displayVideoFrame(frameAt(1.0, 1.0 / 30)); // back in time, but nothing is on record
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"clear", "frame 1.000"}));

    // A discontinuity always empties first.
    renderer.displayVideoFrame(frameAt(1.033, 1.0 / 30), true);
    // 1.033 is one frame after 1.000 and would not clear by itself; the second argument causes it.
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"clear", "frame 1.033"}));
}

TEST(MVVideoRenderer, AMissingFrameClearsThePicture)
{
    auto sink = std::make_shared<MVVideoTest::RecordingSink>();
    MVVideoRenderer renderer(sink);
    renderer.displayVideoFrame(frameAt(2.0, 1.0 / 30));
    sink->takeEvents();
    renderer.displayVideoFrame(nullptr);
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"clear"}));
    EXPECT_EQ(renderer.lastDisplayedPresentationTime(), -1);
    renderer.clearFrame();
    EXPECT_EQ(sink->takeEvents(), (std::vector<std::string>{"clear"}));
}

TEST(MVVideoRenderer, WithoutASinkNothingIsShownOrRecorded)
{
    // Outlives the only shared_ptr to the sink, so the renderer below starts with an expired
    // pointer.
    std::weak_ptr<MVVideoFrameSink> gone;
    {
        auto sink = std::make_shared<MVVideoTest::RecordingSink>();
        gone = sink;
    }
    MVVideoRenderer renderer(gone);
    renderer.displayVideoFrame(frameAt(1.0, 1.0 / 30));
    EXPECT_EQ(renderer.lastDisplayedPresentationTime(), -1);
    renderer.resetPresentationTiming();
    renderer.updatePresentationPixelSize({640, 360});
    EXPECT_EQ(renderer.presentationPixelSize(), (MVVideoSize{640, 360}));
}
