/*
 * Checks how the main window's size and sidebar width are limited, chosen at startup, applied to a
 * splitter and written back. The first tests call the pure functions with tables of values; the
 * later ones use LayoutWindow, a small real window with a splitter of two panels. Writing is
 * delayed, and a performer worked by hand takes the place of the timer, so a test sees the state
 * before and after the write without waiting. The stored layout is shared by the whole process, so
 * tests that use it clear it first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSplitter>
#include <cmath>
#include <limits>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/chrome/MVMainWindowLayout.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVMainWindowLayoutPreferences.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const QSizeF kMinimum(720, 430);

QApplication& application()
{
    return MVTest::appTestApplication();
}

void clearStoredLayouts()
{
    for (const char* key :
        {"lastUsedMainWindowContentSize", "lastUsedMainWindowSidebarWidth", "customDefaultMainWindowContentSize",
            "customDefaultMainWindowSidebarWidth", "restoreLastMainWindowLayoutOnLaunch"}) {
        MVAppUserDefaults().removeObject(key);
    }
}

// Runs the delayed work only when the test says so.
class ManualPerformer final : public MVDelayedPerformer {
public:
    // A new request replaces the work of the one before, so however many resizes come in, only the
    // last piece of work is left to run.
    void perform(double seconds, std::function<void()> work) override
    {
        ++requests;
        delay = seconds;
        m_work = std::move(work);
    }
    void cancel() override { m_work = nullptr; }
    bool pending() const { return static_cast<bool>(m_work); }
    // The work is taken out before it runs, so pending() is already false meanwhile and a request
    // made by the work itself is kept. Call it only with work pending: an empty std::function
    // throws.
    void fire()
    {
        std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        work();
    }
    int requests = 0;
    double delay = 0;

private:
    std::function<void()> m_work;
};

// A base class is built before the members of the class derived from it. Inheriting from this
// makes sure the application exists before LayoutWindow's QWidget member does.
struct ApplicationFirst {
    ApplicationFirst() { application(); }
};

struct LayoutWindow : private ApplicationFirst {
    LayoutWindow()
    {
        auto performer = std::make_unique<ManualPerformer>();
        // Kept as a plain pointer before the ownership moves into the layout; it is good only as
        // long as the layout is.
        manual = performer.get();
        layout = new MVMainWindowLayout(&window, std::move(performer));
        auto* box = new QHBoxLayout(&window);
        box->setContentsMargins(15, 0, 15, 0);
        splitter = new QSplitter(Qt::Horizontal);
        sidebar = new QWidget;
        library = new QWidget;
        splitter->addWidget(sidebar);
        splitter->addWidget(library);
        box->addWidget(splitter);
        // Handed over once both panels are in it, so the layout finds the sidebar at the left and
        // the library at the right.
        layout->setTopSplitter(splitter);
    }

    QWidget window;
    MVMainWindowLayout* layout = nullptr;
    ManualPerformer* manual = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* sidebar = nullptr;
    QWidget* library = nullptr;
};

} // namespace

// The sidebar may take what the library's minimum of 240, the gap of 13 and the margins of 30
// leave: 980 - 283 = 697 and 720 - 283 = 437. When that is less than the sidebar's own minimum, as
// at 300, the minimum of 250 wins. A proposal that is not a number gives 250 as well.
TEST(MVMainWindowLayout, SidebarWidthClamp)
{
    struct Case {
        double contentWidth;
        double proposed;
        double expected;
    };
    const Case cases[] = {
        {980, 240, 250},
        {980, 2000, 697},
        {720, 2000, 437},
        {980, 400, 400},
        {980, -5, 250},
        {980, kNaN, 250},
        {300, 400, 250},
        {0, 400, 250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVClampedSidebarWidthForContentSize(QSizeF(c.contentWidth, 560), c.proposed), c.expected)
            << c.contentWidth << " " << c.proposed;
    }
}

// Width and height are judged separately: 40000 x 800 loses only its width to the default and
// becomes 980 x 800. A usable size is rounded, then held between the minimum and the visible area
// less the allowance, so 800 - 28 gives 772. On a screen smaller than the minimum, the minimum
// wins.
TEST(MVMainWindowLayout, ContentSizeClamp)
{
    struct Case {
        QSizeF proposed;
        std::optional<QRectF> visible;
        QSizeF allowance;
        QSizeF expected;
    };
    const Case cases[] = {
        {QSizeF(kNaN, kInfinity), std::nullopt, {}, QSizeF(980, 560)},
        {QSizeF(0, -1), std::nullopt, {}, QSizeF(980, 560)},
        {QSizeF(-kInfinity, 600), std::nullopt, {}, QSizeF(980, 600)},
        // Values the toolkit cannot take fall back to the default, screen or no screen.
        {QSizeF(1e300, 1e300), std::nullopt, {}, QSizeF(980, 560)},
        {QSizeF(40000, 800), std::nullopt, {}, QSizeF(980, 800)},
        {QSizeF(980.5, 560.5), std::nullopt, {}, QSizeF(981, 561)},
        {QSizeF(500, 300), std::nullopt, {}, QSizeF(720, 430)},
        {QSizeF(2000, 2000), QRectF(0, 0, 1280, 800), QSizeF(0, 28), QSizeF(1280, 772)},
        {QSizeF(2000, 2000), QRectF(0, 0, 640, 400), QSizeF(0, 28), QSizeF(720, 430)},
        {QSizeF(1000, 700), QRectF(0, 0, 1280, 800), QSizeF(-5, -5), QSizeF(1000, 700)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVClampedMainWindowContentSize(c.proposed, kMinimum, c.visible, c.allowance), c.expected)
            << c.proposed.width() << " x " << c.proposed.height();
    }
}

// Walks through the order of the sources: the last used layout if the switch is on, then the
// custom default, then the built-in 980 x 560. Size and sidebar width are looked up separately, so
// one may come from a different source than the other.
TEST(MVMainWindowLayout, StartupLayoutSources)
{
    application();
    clearStoredLayouts();
    EXPECT_EQ(MVStoredStartupMainWindowContentSize(), QSizeF(980, 560));
    // Only a proposal: it lies below the minimum of 250 and is raised when it is applied.
    EXPECT_EQ(MVStoredStartupSidebarWidthProposal(), 240);

    ASSERT_TRUE(MVStoreLastUsedMainWindowLayout(1180, 720, 400));
    // The switch is off: the last used layout is ignored.
    EXPECT_EQ(MVStoredStartupMainWindowContentSize(), QSizeF(980, 560));
    ASSERT_TRUE(MVStoreCustomDefaultMainWindowLayout(1000, 600, 300));
    EXPECT_EQ(MVStoredStartupMainWindowContentSize(), QSizeF(1000, 600));
    EXPECT_EQ(MVStoredStartupSidebarWidthProposal(), 300);

    MVSetStoredRestoresLastMainWindowLayoutOnLaunch(true);
    EXPECT_EQ(MVStoredStartupMainWindowContentSize(), QSizeF(1180, 720));
    EXPECT_EQ(MVStoredStartupSidebarWidthProposal(), 400);

    // A last used size without a width takes the custom default's width.
    MVAppUserDefaults().removeObject("lastUsedMainWindowSidebarWidth");
    EXPECT_EQ(MVStoredStartupSidebarWidthProposal(), 300);
    // The switch on but no last used layout: the custom default.
    MVAppUserDefaults().removeObject("lastUsedMainWindowContentSize");
    EXPECT_EQ(MVStoredStartupMainWindowContentSize(), QSizeF(1000, 600));
    clearStoredLayouts();
}

// The screen with the largest share of the window wins. The first frame covers 900 to 1300, 100 on
// the first screen and 300 on the second. The next has 200 on each, and the earlier screen is
// taken even though the fallback is the other one. A frame on no screen gives the fallback.
TEST(MVMainWindowLayout, BestScreen)
{
    const std::vector<QRectF> screens = {QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 800)};
    EXPECT_EQ(MVBestScreenIndexForWindowFrame(QRectF(900, 0, 400, 300), screens, 0), 1u);
    EXPECT_EQ(MVBestScreenIndexForWindowFrame(QRectF(800, 0, 400, 300), screens, 1), 0u);
    EXPECT_EQ(MVBestScreenIndexForWindowFrame(QRectF(5000, 5000, 10, 10), screens, 1), 1u);
}

TEST(MVMainWindowLayout, StartsWithTheSidebarMinimumAndKeepsBothPanelsWide)
{
    clearStoredLayouts();
    LayoutWindow w;
    // Worked out with the same limits, not written as 980 x 560, because the screen of the machine
    // may be smaller.
    const QSize expected = w.layout->clampedMainWindowContentSize(nullptr, QSizeF(980, 560)).toSize();
    w.layout->applyStoredStartupWindowLayout();
    w.window.show();
    EXPECT_EQ(w.window.size(), expected);
    w.layout->applyInitialSidebarLayoutIfNeeded();
    EXPECT_TRUE(w.layout->hasAppliedInitialSidebarLayout());
    EXPECT_EQ(w.sidebar->width(), 250);

    // A divider pushed to either end stops at the panels' minimum widths.
    w.splitter->setSizes({5, 5000});
    EXPECT_GE(w.sidebar->width(), 250);
    w.splitter->setSizes({5000, 5});
    EXPECT_GE(w.library->width(), 240);
    // A collapsible panel could be dragged to nothing in spite of its minimum width.
    EXPECT_FALSE(w.splitter->childrenCollapsible());
}

TEST(MVMainWindowLayout, ResizesAreWrittenOnceAfterTheLast)
{
    clearStoredLayouts();
    LayoutWindow w;
    w.window.resize(760, 500);
    w.window.show();
    w.layout->applySidebarWidthToSplitter(300);
    // Showing the window and setting the sidebar may already have asked for a write, so only the
    // requests from here on are counted.
    const int before = w.manual->requests;
    for (int i = 1; i <= 10; ++i) {
        // Each width differs from the one before, as setting the same size again would bring no
        // resize event.
        w.window.resize(760 + i, 500);
    }
    EXPECT_EQ(w.manual->requests - before, 10);
    EXPECT_TRUE(w.manual->pending());
    EXPECT_TRUE(w.layout->pendingWindowLayoutPersistence());
    EXPECT_DOUBLE_EQ(w.manual->delay, 0.18);
    MVMainWindowContentSize size;
    double sidebar = 0;
    // Nothing is stored while the write is pending, not even the first of the ten sizes.
    EXPECT_FALSE(MVReadStoredLastUsedMainWindowLayout(&size, &sidebar));
    w.manual->fire();
    EXPECT_FALSE(w.layout->pendingWindowLayoutPersistence());
    ASSERT_TRUE(MVReadStoredLastUsedMainWindowLayout(&size, &sidebar));
    EXPECT_EQ(size.width, w.window.width());
    EXPECT_EQ(size.height, 500);
    EXPECT_EQ(sidebar, w.sidebar->width());
    clearStoredLayouts();
}

TEST(MVMainWindowLayout, RestoringTheDefaultRemovesTheCustomOneAndWritesAtOnce)
{
    clearStoredLayouts();
    LayoutWindow w;
    int refreshes = 0;
    // Connected before both calls, so the single refresh expected below covers storing the custom
    // default and restoring together.
    QObject::connect(w.layout, &MVMainWindowLayout::presentationNeedsRefresh, [&] { ++refreshes; });
    w.window.resize(760, 500);
    w.window.show();
    w.layout->storeCurrentWindowLayoutAsCustomDefault();
    ASSERT_TRUE(MVHasStoredCustomDefaultMainWindowLayout());
    w.layout->restoreWindowLayoutToSystemDefault();
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
    EXPECT_EQ(refreshes, 1);
    // Unlike a resize, restoring leaves nothing for the performer: the values are read back below
    // without fire() being called.
    EXPECT_FALSE(w.layout->pendingWindowLayoutPersistence());
    MVMainWindowContentSize size;
    double sidebar = 0;
    ASSERT_TRUE(MVReadStoredLastUsedMainWindowLayout(&size, &sidebar));
    const QSizeF expected = w.layout->clampedMainWindowContentSize(nullptr, QSizeF(980, 560));
    EXPECT_EQ(size.width, expected.width());
    EXPECT_EQ(size.height, expected.height());
    // The width as applied, raised to the minimum, not the proposal of 240.
    EXPECT_EQ(sidebar, 250);
    EXPECT_EQ(w.layout->zoomedFrame(), w.window.screen()->availableGeometry());
    clearStoredLayouts();
}
