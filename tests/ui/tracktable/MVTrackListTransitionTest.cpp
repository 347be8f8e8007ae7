// The track list's cross-fade on a stepped clock: the picture covers the switch and fades, the
// list fades in after 0.05 s, both are at rest 0.34 s after the switch, and a newer switch
// makes the delayed steps of an older one do nothing.

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "../MVSteppedInterfaceClock.h"
#include "../MVUITestApplication.h"
#include "ui/tracktable/MVTrackListTransition.h"

namespace {

struct Fixture : MVTest::UITestApplicationFirst {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    QTableWidget* list = nullptr;
    MVTrackListTransition transition{clock};

    Fixture()
    {
        auto* layout = new QVBoxLayout(&window);
        list = new QTableWidget(3, 1, &window);
        list->setItem(0, 0, new QTableWidgetItem("old"));
        layout->addWidget(list);
        window.resize(300, 200);
        transition.attachScrollArea(list);
    }
    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

TEST(MVTrackListTransition, AHiddenWindowSwitchesAtOnce)
{
    Fixture f;
    int runs = 0;
    f.transition.performWithBlock([&] { ++runs; }, true);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.transition.generation(), 0u);
    EXPECT_FALSE(f.transition.listHasOpacityEffect());

    // Shown, but not asked to animate (the window was never presented): at once as well.
    f.show();
    f.transition.performWithBlock([&] { ++runs; }, false);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(f.transition.generation(), 0u);
    f.transition.performWithBlock(nullptr, true);
    EXPECT_EQ(f.transition.generation(), 0u);
}

TEST(MVTrackListTransition, ThePictureCoversTheSwitchAndBothComeToRest)
{
    Fixture f;
    f.show();
    const QImage before = f.transition.snapshotImage();
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(before.size(), f.list->size() * f.list->devicePixelRatio());

    double alphaInsideBlock = -1;
    bool overlayShownInsideBlock = false;
    f.transition.performWithBlock(
        [&] {
            alphaInsideBlock = f.transition.listAlphaValue();
            overlayShownInsideBlock = f.transition.overlayView()->isVisible();
            f.list->item(0, 0)->setText("new");
        },
        true);
    EXPECT_EQ(f.transition.generation(), 1u);
    EXPECT_EQ(alphaInsideBlock, 0);
    EXPECT_TRUE(overlayShownInsideBlock);
    MVTrackListTransitionOverlayView* overlay = f.transition.overlayView();
    EXPECT_EQ(overlay->geometry(), f.list->geometry());
    EXPECT_EQ(overlay->image(), before);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    f.clock->advance(0.04);
    EXPECT_EQ(f.transition.listAlphaValue(), 0) << "the list waits 0.05 s";
    EXPECT_GT(overlay->alphaValue(), 0);
    EXPECT_LT(overlay->alphaValue(), 1);
    f.clock->advance(0.13); // 0.17 s: the picture has faded out
    EXPECT_EQ(overlay->alphaValue(), 0);
    EXPECT_GT(f.transition.listAlphaValue(), 0);
    EXPECT_LT(f.transition.listAlphaValue(), 1);
    f.clock->advance(0.16); // 0.33 s
    EXPECT_TRUE(overlay->isVisible());
    f.clock->advance(0.02); // 0.35 s: at rest
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->image().isNull());
    EXPECT_EQ(overlay->alphaValue(), 1);
    EXPECT_FALSE(f.transition.listHasOpacityEffect());
    EXPECT_EQ(f.transition.listAlphaValue(), 1);
}

TEST(MVTrackListTransition, ANewerSwitchSilencesTheOlderOnesDelayedSteps)
{
    Fixture f;
    f.show();
    f.transition.performWithBlock([] {}, true);
    f.clock->advance(0.03);
    f.transition.performWithBlock([] {}, true);
    EXPECT_EQ(f.transition.generation(), 2u);
    EXPECT_EQ(f.transition.listAlphaValue(), 0);
    f.clock->advance(0.03); // 0.06 after the first: its fade-in does nothing
    EXPECT_EQ(f.transition.listAlphaValue(), 0);
    f.clock->advance(0.29); // 0.35 after the first: its clean-up does nothing
    EXPECT_TRUE(f.transition.overlayView()->isVisible());
    EXPECT_TRUE(f.transition.listHasOpacityEffect());
    f.clock->advance(0.05); // 0.35 after the second
    EXPECT_FALSE(f.transition.overlayView()->isVisible());
    EXPECT_EQ(f.transition.listAlphaValue(), 1);
    EXPECT_EQ(f.clock->validTimerCount(), 0u);
}
