/*
 * Sends video frames to the widget through its frame sink and judges the result by grabbing the
 * widget's picture. A sink call is queued and takes effect when the GUI thread processes events,
 * so the tests run processQueuedCalls() before they look at currentFrame() or grab. The first
 * tests compare pixels for rotation, fitting and order of calls. The last two cover lifetime: the
 * sink is shared and may be called after the widget has gone, or from another thread while it is
 * being destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <atomic>
#include <thread>

#include "playback/MVVideoDecoder.h"
#include "playback/MVVideoRenderer.h"
#include "playback/MVVideoTestMedia.h"
#include "ui/video/MVVideoView.h"

namespace {

QApplication& application()
{
    // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so
    // these must be static and not locals that end with the call.
    static int argc = 1;
    static char name[] = "morvane_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Decodes the first picture of a file. A failed open or decode is recorded as a test failure and
// gives null; a decode that succeeds without a frame is counted as a failure too.
MVVideoFramePtr firstFrame(const std::filesystem::path& path)
{
    auto decoder = MVVideoDecoder::createWithURL(MVURL::fileURLWithPath(path.string()));
    EXPECT_TRUE(decoder.ok());
    if (!decoder.ok()) {
        return nullptr;
    }
    auto frame = decoder.value()->decodeNextFrame();
    EXPECT_TRUE(frame.ok() && frame.value());
    return frame.ok() ? frame.value() : nullptr;
}

MVVideoFramePtr solidFrame(double seconds, uint8_t blue, uint8_t green, uint8_t red)
{
    // Four by four pixels of four bytes each, 64 bytes in blue, green, red, alpha order. The 16
    // passed to the frame below is the length of one row, 4 x 4 bytes.
    std::vector<uint8_t> pixels(4 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = blue;
        pixels[i + 1] = green;
        pixels[i + 2] = red;
        pixels[i + 3] = 255;
    }
    return std::make_shared<const MVVideoFrame>(std::move(pixels), 4, 4, 16, seconds, 1.0 / 30, MVVideoSize{4, 4}, 0);
}

// Mean absolute difference of a grabbed picture and tightly packed BGRA rows of the same size.
double meanDifference(const QImage& grabbed, const std::vector<uint8_t>& reference)
{
    // On a little-endian machine this format stores blue, green, red and a filler byte, the same
    // order as the reference, so bytes can be compared directly. The loop skips the fourth.
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                // The reference has no padding between rows, so its index comes from the width
                // alone: at width 240, pixel (1, 1) starts at byte (240 + 1) x 4 = 964. The
                // grabbed image goes through constScanLine because its rows may be padded.
                total += std::abs(int(row[x * 4 + c]) - int(reference[(size_t(y) * image.width() + x) * 4 + c]));
            }
        }
    }
    return total / (3.0 * image.width() * image.height());
}

void processQueuedCalls()
{
    // Several passes, because handling one event may post another.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(MVVideoView, ShowsRotatedPicturesUprightAsFFmpegDoes)
{
    application();
    const auto folder = MVTest::makeTemporaryDirectory("video-view-rotation");
    const auto pattern = MVVideoTest::makeTestPatternMP4(folder, "pattern.mp4", 320, 240, 30, 1);
    for (int tag : {90, 270}) {
        SCOPED_TRACE(tag);
        const auto rotated = MVVideoTest::makeRotatedCopy(pattern, "rotated" + std::to_string(tag) + ".mp4", tag);
        // FFmpeg's own upright picture of the same frame is the reference.
        const auto reference = MVVideoTest::referenceFirstFrameBGRA(rotated);
        // A quarter turn swaps the sides of the 320 x 240 pattern. The size check also guards
        // meanDifference(), which indexes the reference by the grabbed picture's size.
        ASSERT_EQ(reference.size(), 240U * 320U * 4U);

        MVVideoView view;
        view.resize(240, 320);
        auto renderer = std::make_shared<MVVideoRenderer>(view.frameSink());
        renderer->displayVideoFrame(firstFrame(rotated));
        processQueuedCalls();
        ASSERT_TRUE(view.currentFrame());
        const QImage grabbed = view.grab().toImage();
        ASSERT_EQ(grabbed.size(), QSize(240, 320));
        EXPECT_LT(meanDifference(grabbed, reference), 4.0);

        // The comparison tells orientations apart: upside down is far off.
        const MVVideoFramePtr& shown = view.currentFrame();
        // Two more quarter turns add 180 degrees to the same pixels. showFrame() is called
        // directly on this thread, so no event pass is needed before the grab.
        view.showFrame(std::make_shared<const MVVideoFrame>(shown->pixels(), shown->width(), shown->height(),
            shown->bytesPerRow(), 0, 0, shown->displaySize(), shown->displayRotationQuarterTurns() + 2));
        EXPECT_GT(meanDifference(view.grab().toImage(), reference), 20.0);
    }
}

TEST(MVVideoView, FitsThePictureInsideBlackBars)
{
    application();
    MVVideoView view;
    view.resize(400, 400);
    // The display size sets the shape, not the 4 x 4 stored pixels. At 320 x 240 in a 400 x 400
    // view the picture becomes 400 x 300, leaving 50 rows of black above and below; rows 10 and
    // 390 fall in the bars.
    view.frameSink()->enqueueFrame(std::make_shared<const MVVideoFrame>(
        std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4, 16, 0, 0, MVVideoSize{320, 240}, 0));
    processQueuedCalls();
    const QImage grabbed = view.grab().toImage();
    EXPECT_EQ(QColor(grabbed.pixel(200, 10)), QColor(Qt::black)); // bar above
    EXPECT_EQ(QColor(grabbed.pixel(200, 390)), QColor(Qt::black)); // bar below
    EXPECT_EQ(QColor(grabbed.pixel(200, 200)), QColor(Qt::white));
    EXPECT_EQ(QColor(grabbed.pixel(2, 200)), QColor(Qt::white)); // full width
}

TEST(MVVideoView, QueuedCallsArriveInOrderAndClearOrFlushDropWhatWaits)
{
    application();
    MVVideoView view;
    view.resize(64, 64);
    auto sink = view.frameSink();
    // From another thread, as the video queue does.
    std::thread videoQueue([&] {
        sink->enqueueFrame(solidFrame(0.0, 255, 0, 0));
        sink->clear();
        sink->enqueueFrame(solidFrame(1.0, 0, 255, 0));
        sink->enqueueFrame(solidFrame(2.0, 0, 0, 255));
    });
    // Joining first means all four calls are waiting before the GUI thread handles one. The clear
    // drops frame 0, and of the two after it the later one, red at 2.0, stays on show.
    videoQueue.join();
    processQueuedCalls();
    ASSERT_TRUE(view.currentFrame());
    EXPECT_EQ(view.currentFrame()->presentationTime(), 2.0);
    EXPECT_EQ(QColor(view.grab().toImage().pixel(32, 32)), QColor(Qt::red));

    sink->clear();
    processQueuedCalls();
    EXPECT_FALSE(view.currentFrame());
    EXPECT_EQ(QColor(view.grab().toImage().pixel(32, 32)), QColor(Qt::black));

    // A flush drops frames that have not been shown yet and keeps the picture.
    sink->enqueueFrame(solidFrame(3.0, 255, 0, 0));
    processQueuedCalls();
    // No events run between this frame and the flush, so it is still waiting when the flush comes.
    // Frame 3 was already shown and remains.
    sink->enqueueFrame(solidFrame(4.0, 0, 255, 0));
    sink->flush();
    processQueuedCalls();
    ASSERT_TRUE(view.currentFrame());
    EXPECT_EQ(view.currentFrame()->presentationTime(), 3.0);
}

TEST(MVVideoView, TheSinkOutlivesTheWidgetSafely)
{
    application();
    std::shared_ptr<MVVideoFrameSink> sink;
    std::weak_ptr<const MVVideoFrame> before;
    {
        MVVideoView view;
        sink = view.frameSink();
        MVVideoFramePtr frame = solidFrame(0.0, 1, 2, 3);
        // A weak pointer watches the frame without owning it. The move into the sink then leaves
        // the test with no reference of its own, so expiry shows that nobody else kept one.
        before = frame;
        sink->enqueueFrame(std::move(frame));
    }
    // Calls after the widget went reach nothing and keep nothing alive.
    MVVideoFramePtr frame = solidFrame(1.0, 1, 2, 3);
    std::weak_ptr<const MVVideoFrame> after = frame;
    // The widget is gone, but the shared pointer taken from it still holds the sink, so this call
    // is valid.
    sink->enqueueFrame(std::move(frame));
    sink->clear();
    processQueuedCalls();
    EXPECT_TRUE(before.expired()) << "the frame queued for the gone widget is released";
    EXPECT_TRUE(after.expired()) << "a frame sent after the widget went is not kept";
}

// The renderer's threads post frames and clears while the GUI thread closes the widget (a
// window closed during a preview): a call must never reach a widget half destroyed.
TEST(MVVideoViewConcurrency, RendererCallsDuringTheWidgetsDestruction)
{
    application();
    // Destruction meets the other thread's calls at a different moment each time, so many rounds
    // are run to cover more of the possible timings.
    for (int round = 0; round < 200; ++round) {
        auto view = std::make_unique<MVVideoView>();
        std::shared_ptr<MVVideoFrameSink> sink = view->frameSink();
        std::atomic<bool> started{false};
        std::atomic<bool> stop{false};
        std::thread renderer([&] {
            while (!stop.load()) {
                sink->clear();
                sink->enqueueFrame(solidFrame(0.0, 1, 2, 3));
                started.store(true);
            }
        });
        // Waits until the thread has posted at least one frame; otherwise the widget could be gone
        // before the first call.
        while (!started.load()) {
            std::this_thread::yield();
        }
        // Destroys the widget while the thread is still posting. Setting the stop flag before this
        // line would remove the overlap that the test is about.
        view.reset();
        stop.store(true);
        renderer.join();
        // Handles what is still queued before the next round, so that a late call aimed at this
        // widget shows up here.
        processQueuedCalls();
    }
}
