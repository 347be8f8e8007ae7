/*
 * Drives a waveform view through its setters and reads back build counts, cached sizes, repaint
 * regions and grabbed pixels. The subclass supplies the backing scale and collects the painted
 * regions. Setters only mark what changed, so the path tests call rebuildWaveformPathIfNeeded
 * before they read the build count. Expected lengths come from a 2-point inset on each side: a
 * width of 304 leaves 300 for the waveform.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEvent>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "services/MVThemeManager.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVWaveformView.h"

namespace {

// A view with a chosen backing scale, recording the areas it was asked to repaint.
class ScaledWaveformView : public MVWaveformView {
public:
    // Changing this tells the view nothing; the next rebuildWaveformPathIfNeeded has to ask for
    // the scale again and notice the difference.
    double scale = 1;
    // Grows with every paint, so a test that measures one update has to clear it after the first
    // full paint.
    QRegion repainted;
    int paints = 0;

protected:
    double resolvedContentsScale() const override { return scale; }
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        repainted += event->region();
        MVWaveformView::paintEvent(event);
    }
};

// Each call allocates a new vector, so two results with the same arguments differ in address and
// are equal in content alone.
MVWaveformSamples makeSamples(size_t count, float value)
{
    return std::make_shared<const std::vector<float>>(count, value);
}

// A base class is constructed before the members and destroyed after them. A QWidget needs the
// application for its whole life, so a member declared after the view would come too late.
struct ViewFixture : private MVTest::UITestApplicationFirst {
    ScaledWaveformView view;
};

TEST(MVWaveformView, StartsDisabledWithThePlaceholderAndNoPath)
{
    ViewFixture f;
    EXPECT_FALSE(f.view.isEnabled());
    EXPECT_FALSE(f.view.isWaveformPresent());
    EXPECT_EQ(f.view.progress(), 0);
    EXPECT_EQ(f.view.waveformChannelLayout(), 0);
    EXPECT_EQ(f.view.interactionPhase(), MVWaveformInteractionPhaseIdle);
}

TEST(MVWaveformView, ColumnsFollowTheBackingScaleAndTheFrameCount)
{
    ViewFixture f;
    f.view.setWaveformSamples(makeSamples(4096, 0.5f));
    // Columns are the width less 4, times the scale, capped at the frame count: 604 at 2 gives 600
    // × 2 = 1200, while 3004 at 2 would give 6000 and stops at 4096.
    struct Case {
        int width;
        double scale;
        size_t columns;
    } cases[] = {{604, 2, 1200}, {604, 1, 600}, {3004, 2, 4096}};
    for (const Case& c : cases) {
        f.view.resize(c.width, 44);
        // A running burst keeps the old path, so the columns of the previous case would remain.
        f.view.finishResizeBurst();
        f.view.scale = c.scale;
        f.view.rebuildWaveformPathIfNeeded();
        EXPECT_EQ(f.view.cachedColumnCount(), c.columns) << c.width << " at " << c.scale;
        EXPECT_TRUE(f.view.isWaveformPresent());
    }
}

TEST(MVWaveformView, EqualSamplesDoNotRebuildButNewOnesAndLayoutChangesDo)
{
    ViewFixture f;
    f.view.resize(304, 44);
    f.view.setWaveformSamples(makeSamples(4096, 0.5f));
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_EQ(f.view.pathBuildCount(), 1);

    f.view.setWaveformSamples(makeSamples(4096, 0.5f)); // another object, the same bytes
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_EQ(f.view.pathBuildCount(), 1);

    f.view.setWaveformChannelLayout(7); // becomes 0: unchanged
    EXPECT_EQ(f.view.waveformChannelLayout(), 0);
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_EQ(f.view.pathBuildCount(), 1);

    f.view.setWaveformChannelLayout(1);
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_EQ(f.view.pathBuildCount(), 2);

    f.view.setWaveformSamples(makeSamples(8192, 0.25f));
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_EQ(f.view.pathBuildCount(), 3);

    // No setter runs here: the rebuild itself has to compare the scale with the one the path was
    // built for.
    f.view.scale = 2; // another screen
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_EQ(f.view.pathBuildCount(), 4);

    f.view.setWaveformSamples(nullptr);
    f.view.rebuildWaveformPathIfNeeded();
    EXPECT_FALSE(f.view.isWaveformPresent());
}

TEST(MVWaveformView, ABurstOfResizesScalesThePathAndRebuildsOnceAfterwards)
{
    ViewFixture f;
    f.view.resize(304, 44);
    f.view.setWaveformSamples(makeSamples(4096, 0.5f));
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    f.view.rebuildWaveformPathIfNeeded();
    ASSERT_EQ(f.view.pathBuildCount(), 1);
    // Nine resizes, 310 to 390, each with a rebuild request that the burst must turn down.
    for (int width = 310; width < 400; width += 10) {
        f.view.resize(width, 44);
        f.view.rebuildWaveformPathIfNeeded();
    }
    EXPECT_TRUE(f.view.isInResizeBurst());
    EXPECT_EQ(f.view.pathBuildCount(), 1);
    // Ending the burst rebuilds without a further call, for the last size: 390 − 4 = 386 by 44 − 4
    // = 40.
    f.view.finishResizeBurst();
    EXPECT_EQ(f.view.pathBuildCount(), 2);
    EXPECT_EQ(f.view.cachedPathSize(), QSizeF(386, 40));
}

TEST(MVWaveformView, SettersClampAndSanitise)
{
    ViewFixture f;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Starts from a value other than 0, so that the 0 after NaN shows a reset. NaN compares false
    // with both bounds, so a plain clamp would let it through.
    f.view.setProgress(0.4);
    f.view.setProgress(kNaN);
    EXPECT_EQ(f.view.progress(), 0);
    f.view.setProgress(3);
    EXPECT_EQ(f.view.progress(), 1);
    f.view.setLoadingProgress(-2);
    EXPECT_EQ(f.view.loadingProgress(), 0);
    for (double bad : {-5.0, kNaN, kInf}) {
        f.view.setMediaDuration(bad);
        EXPECT_EQ(f.view.mediaDuration(), 0) << bad;
    }
}

TEST(MVWaveformView, PlayedWidthStopsAtTheLoadedPart)
{
    ViewFixture f;
    f.view.resize(304, 44);
    f.view.setLoadingProgress(0.5);
    f.view.setProgress(0.8);
    // The smaller share counts: min(0.5, 0.8) × 300 = 150.
    EXPECT_DOUBLE_EQ(f.view.playedWidth(), 150);
}

TEST(MVWaveformView, AProgressStepRepaintsOnlyTheStripBetweenTheOldAndNewWidths)
{
    ViewFixture f;
    f.view.resize(304, 44);
    f.view.setWaveformSamples(makeSamples(4096, 0.5f));
    f.view.setLoadingProgress(1);
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    QCoreApplication::processEvents();
    f.view.repainted = QRegion();
    f.view.setProgress(0.5); // 0 → 150
    f.view.setProgress(0.52); // 150 → 156
    QCoreApplication::processEvents();
    QRect bounds = f.view.repainted.boundingRect();
    // An empty region has its left at 0, so this also fails when nothing was repainted.
    EXPECT_GE(bounds.left(), 2);
    // QRect::right() is the last pixel inside, so a strip up to x = 158 ends at 157, with one
    // pixel left for rounding.
    EXPECT_LE(bounds.right(), 2 + 156);
    EXPECT_FALSE(f.view.repainted.contains(QPoint(200, 20)));
}

// The colour of the played part, measured on the grabbed picture.
bool isAccent(QColor pixel)
{
    QColor accent = QColor::fromRgbF(static_cast<float>(MVThemeManager::sharedManager().accentWaveformColor().red),
        static_cast<float>(MVThemeManager::sharedManager().accentWaveformColor().green),
        static_cast<float>(MVThemeManager::sharedManager().accentWaveformColor().blue));
    // Each 8-bit channel may differ by up to 11, which leaves room for rounding and blending.
    return std::abs(pixel.red() - accent.red()) < 12 && std::abs(pixel.green() - accent.green()) < 12
        && std::abs(pixel.blue() - accent.blue()) < 12;
}

TEST(MVWaveformView, PaintsThePlayedPartInTheAccentUpToThePlayedWidth)
{
    ViewFixture f;
    f.view.resize(304, 44);
    f.view.setWaveformSamples(makeSamples(4096, 1.0f));
    f.view.setLoadingProgress(1);
    f.view.setEnabled(true);
    f.view.setProgress(0.25); // 74 points of 296
    QImage image = f.view.grab().toImage();
    int y = 22;
    EXPECT_TRUE(isAccent(image.pixelColor(2 + 10, y)));
    EXPECT_TRUE(isAccent(image.pixelColor(2 + 73, y)));
    EXPECT_FALSE(isAccent(image.pixelColor(2 + 75, y)));
    EXPECT_FALSE(isAccent(image.pixelColor(2 + 200, y)));
    // Disabled: no accent at all.
    f.view.setEnabled(false);
    image = f.view.grab().toImage();
    EXPECT_FALSE(isAccent(image.pixelColor(2 + 10, y)));
}

} // namespace
