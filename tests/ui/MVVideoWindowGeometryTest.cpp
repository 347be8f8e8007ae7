// The video window's size rules, the picture's place in the view and the window's bookkeeping.

#include <gtest/gtest.h>

#include "ui/MVUITestApplication.h"
#include "ui/video/MVVideoView.h"
#include "ui/video/MVVideoWindowGeometry.h"
#include "ui/video/MVVideoWindowPresentationState.h"

namespace {

struct FrameCase {
    const char* name;
    MVVideoSize video;
    QSizeF content;
    QRectF visible;
    QSizeF expected; // empty: no change
};

} // namespace

TEST(MVVideoWindowGeometry, FrameForVideoFollowsTheWidthAndTheScreen)
{
    const QRectF screen(0, 0, 1920, 1080);
    const FrameCase cases[] = {
        {"wide video in the first window", {1920, 1080}, {960, 600}, screen, {960, 540}},
        {"portrait bounded by the screen height", {1080, 1920}, {960, 600}, QRectF(0, 0, 1440, 875), {447, 795}},
        {"4:3 keeps a 1200 width", {640, 480}, {1200, 700}, screen, {1200, 900}},
        {"2.4:1 raised to the minimum height", {1200, 500}, {480, 400}, screen, {768, 320}},
        {"within a point: no change", {1920, 1080}, {960, 540.5}, screen, {}},
        {"no size: no change", {0, 1080}, {960, 600}, screen, {}},
        {"no content size: the video's own", {640, 360}, {0, 0}, screen, {640, 360}},
    };
    for (const FrameCase& c : cases) {
        const QRectF current(100, 100, c.content.width(), c.content.height());
        const auto frame = MVVideoWindowFrameForVideoContentSize(c.video, c.content, current, c.visible);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(frame) << c.name;
            continue;
        }
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->size(), c.expected) << c.name;
        EXPECT_TRUE(c.visible.contains(frame->topLeft())) << c.name;
    }
}

TEST(MVVideoWindowGeometry, FrameKeepsItsCentreOrIsPulledOnScreen)
{
    const auto centred = MVVideoWindowFrameForVideoContentSize(
        {1920, 1080}, {960, 600}, QRectF(480, 240, 960, 600), QRectF(0, 0, 1920, 1080));
    ASSERT_TRUE(centred);
    EXPECT_EQ(*centred, QRectF(480, 270, 960, 540));

    // A window near the bottom right grows for a taller video and is pulled back on screen.
    const auto frame = MVVideoWindowFrameForVideoContentSize(
        {1000, 1000}, {600, 400}, QRectF(1300, 800, 600, 400), QRectF(0, 0, 1920, 1080));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSizeF(600, 600));
    EXPECT_LE(frame->right(), 1920);
    EXPECT_LE(frame->bottom(), 1080);
}

TEST(MVVideoWindowGeometry, AspectFitAndPixelSize)
{
    EXPECT_EQ(MVVideoAspectFitRect({1920, 1080}, QRectF(0, 0, 800, 800)), QRectF(0, 175, 800, 450));
    // The shapes differ by about 0.0014: the picture fills the view.
    EXPECT_EQ(MVVideoAspectFitRect({1920, 1080}, QRectF(0, 0, 1281, 720)), QRectF(0, 0, 1281, 720));
    EXPECT_EQ(MVVideoAspectFitRect({}, QRectF(0, 0, 640, 480)), QRectF(0, 0, 640, 480));
    EXPECT_EQ(MVVideoAspectFitRect({-5, 100}, QRectF(0, 0, 640, 480)), QRectF(0, 0, 640, 480));
    EXPECT_EQ(MVVideoPresentationPixelSize(QSizeF(447.5, 251.7), 2), (MVVideoSize{895, 503}));
    EXPECT_EQ(MVVideoPresentationPixelSize(QSizeF(100, 50), 0.5), (MVVideoSize{100, 50}));
}

TEST(MVVideoWindowGeometry, TrafficLightsSpacedEightApart)
{
    QSizeF holder;
    const auto rects = MVVideoTrafficLightButtonRects({{14, 14}, {0, 14}, {14, 14}}, &holder);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], QRectF(0, 1, 14, 14));
    EXPECT_EQ(rects[1], QRectF(22, 1, 14, 14));
    EXPECT_EQ(rects[2], QRectF(44, 1, 14, 14));
    EXPECT_EQ(holder, QSizeF(58, 16));
    MVVideoTrafficLightButtonRects({}, &holder);
    EXPECT_EQ(holder, QSizeF(1, 16));
}

TEST(MVVideoWindowGeometry, ViewPlacesThePictureByItsNaturalSize)
{
    MVTest::uiTestApplication();
    MVVideoView view;
    view.resize(800, 800);
    EXPECT_EQ(view.pictureRect(), QRectF(0, 0, 800, 800));
    view.setVideoContentSize({1920, 1080});
    EXPECT_EQ(view.pictureRect(), QRectF(0, 175, 800, 450));
    EXPECT_EQ(view.presentationPixelSize(), (MVVideoSize{800, 450}));
    // No video: all black.
    view.setVideoContentSize({});
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(400, 400), QColor(Qt::black));
}

TEST(MVVideoWindowPresentationState, SeekFlagsAndTimerRule)
{
    MVVideoWindowPresentationState state;
    EXPECT_FALSE(state.endSeekSliderInteraction());
    EXPECT_TRUE(state.beginSeekSliderInteraction());
    EXPECT_FALSE(state.beginSeekSliderInteraction());
    EXPECT_FALSE(state.shouldRunTransportRefreshTimer(true, MVAudioPlayerStatePlaying));
    EXPECT_TRUE(state.endSeekSliderInteraction());
    EXPECT_TRUE(state.shouldRunTransportRefreshTimer(true, MVAudioPlayerStatePlaying));
    EXPECT_FALSE(state.shouldRunTransportRefreshTimer(false, MVAudioPlayerStatePlaying));
    EXPECT_FALSE(state.shouldRunTransportRefreshTimer(true, MVAudioPlayerStatePaused));

    state.appliedAspectRatio = {16, 9};
    state.presentedVideoMediaURL = MVURL::fileURLWithPath("/tmp/a.mp4");
    state.videoRendererAttached = true;
    state.beginSeekCommit();
    state.resetVideoSessionPresentation();
    EXPECT_EQ(state.appliedAspectRatio, (MVVideoSize{}));
    EXPECT_FALSE(state.presentedVideoMediaURL);
    EXPECT_TRUE(state.videoRendererAttached);
    EXPECT_TRUE(state.suppressSeekSliderFeedback);
}
