// The video window's size rules, the picture's place in the view and the window's bookkeeping.

#include <gtest/gtest.h>

#include "ui/MVUITestApplication.h"
#include "ui/controls/MVWindowPlacement.h"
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

TEST(MVVideoWindowGeometry, OpensBesideTheMainWindowElseCoversTheLeastOfListAndTransport)
{
    const QRect screen(0, 0, 1600, 1000);
    // A main window of 980 x 560: the transport and waveform across its top 200 points, the list
    // right of a 220-point sidebar below them.
    const auto parts = [](QRect main) {
        return std::vector<QRect>{QRect(main.x(), main.y(), main.width(), 200),
            QRect(main.x() + 220, main.y() + 200, main.width() - 220, main.height() - 200)};
    };
    struct Case {
        const char* name;
        QRect main;
        QRect expected;
    };
    const Case cases[] = {
        // Centred: no side holds even a 569 x 320 window; it goes over the sidebar's foot, off
        // the transport, and takes 39 points of the list's left edge.
        {"main window centred on the screen", QRect(310, 220, 980, 560), QRect(0, 680, 569, 320)},
        // Top right: below it there is room for the largest window, centred under it.
        {"main window top right", QRect(620, 20, 980, 560), QRect(747, 592, 725, 408)},
        // Top left with the screen's right third free: beside it, level with its top, full size.
        {"main window top left", QRect(0, 0, 620, 700), QRect(632, 0, 960, 540)},
        // Bottom left, room only to the right but narrow: shrunk to the room, shape kept.
        {"main window wide at the bottom left", QRect(0, 300, 1000, 700), QRect(1012, 300, 588, 330)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MVWindowPlacementRequest request;
        request.preferredSize = QSize(960, 540);
        request.minimumSize = QSize(480, 320);
        request.anchor = test.main;
        request.keepVisible = parts(test.main);
        request.available = screen;
        const QRect frame = MVWindowFrameBesideAnchorCoveringLeast(request);
        EXPECT_EQ(frame, test.expected) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
        EXPECT_TRUE(screen.contains(frame));
        EXPECT_GE(frame.width(), 480);
        EXPECT_GE(frame.height(), 320);
        // Of the list and the transport it hides at most a sliver.
        long long covered = 0;
        for (const QRect& part : request.keepVisible) {
            const QRect common = part.intersected(frame);
            covered += common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        }
        EXPECT_LE(covered, 39 * 100);
    }
    // No main window: centred at the size asked for.
    MVWindowPlacementRequest alone;
    alone.preferredSize = QSize(960, 540);
    alone.minimumSize = QSize(480, 320);
    alone.available = screen;
    EXPECT_EQ(MVWindowFrameBesideAnchorCoveringLeast(alone), QRect(320, 230, 960, 540));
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
