// The analysis row's controls: the accent outline capsule, the tempo action button, the inline
// link button and the track search field. Time is stepped by a test clock.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVNotificationCenter.h"
#include "services/MVThemeManager.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVAccentOutlineCapsuleView.h"
#include "ui/panels/MVAccentOutlineChrome.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVTempoActionButton.h"
#include "ui/panels/MVTempoInlineLinkButton.h"
#include "ui/panels/MVTempoTitleStyling.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

// The non-finite inputs, which the progress rule has to catch before any comparison or clamping.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A fixed accent to tell apart from the theme's. The last test asserts that the two differ.
const MVThemeColor kAccent{0.2, 0.4, 0.9, 1};

// Accent characters of a styled title, as text.
QString accentText(const MVTempoDisplayTitle& title)
{
    // Each range is a start and a length. The bar after every piece keeps ranges apart in the
    // text: two tinted sharps read "#|#|", while one range over both would read "##|".
    QString out;
    for (const auto& [start, length] : title.accentRanges) {
        out += title.text.mid(start, length) + QLatin1Char('|');
    }
    return out;
}

// An active window with a plain field and the search field below it; the plain field has the
// focus.
struct SearchFieldWindow : MVTest::UITestApplicationFirst {
    // The base class comes first so that the application exists before this member is built; Qt
    // allows no widget without one. Bases are constructed before members, whatever the order in
    // the constructor body.
    QWidget window;
    // Both fields are children of the window, which deletes them. A test may still delete one
    // earlier, because a Qt child then removes itself from its parent.
    QLineEdit* other = new QLineEdit(&window);
    MVTrackSearchTextField* field = new MVTrackSearchTextField(&window);

    SearchFieldWindow()
    {
        other->setGeometry(0, 0, 100, 24);
        field->setGeometry(0, 40, 200, 24);
        window.show();
        window.activateWindow();
        // A widget only receives the keyboard focus in an active window, so the activation has to
        // be complete before setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QCoreApplication::processEvents();
    }
};

// The window is left hidden, because whether it is shown decides between gliding and jumping;
// tests that need it visible show it themselves. The window is declared before the capsule so that
// it exists as its parent.
struct CapsuleWindow : MVTest::UITestApplicationFirst {
    QWidget window;
    MVAccentOutlineCapsuleView* capsule;
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();

    CapsuleWindow()
        : capsule(new MVAccentOutlineCapsuleView(6, QMargins(9, 3, 9, 3), &window))
    {
        // With the stepped clock, time stands still until a test advances it, so animations can be
        // checked at exact moments.
        capsule->setInterfaceClock(clock);
        capsule->setGeometry(10, 10, 100, 20);
    }
};

} // namespace

TEST(MVAccentOutlineChrome, ProgressRuleAndBarGeometry)
{
    // NaN and both infinities become -1. Positive infinity does not become 1, so the check for
    // finite values comes before the upper clamp. Finite negative values pass unchanged, as -0.5
    // does.
    struct Case {
        double value;
        double stored;
    };
    const Case cases[] = {{kNaN, -1}, {kInf, -1}, {-kInf, -1}, {1.7, 1}, {0.3, 0.3}, {-0.5, -0.5}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MVNormalizedAnalysisProgress(c.value), c.stored) << c.value;
    }
    // A step of 0.00004 is too small to count. The step from -1 to -0.5 counts, although neither
    // value shows a bar.
    EXPECT_FALSE(MVAnalysisProgressChangeIsSignificant(0.3, 0.30004));
    EXPECT_TRUE(MVAnalysisProgressChangeIsSignificant(-1, -0.5));

    // The outline lies half a point inside the bounds on each side, so 100 by 20 becomes 99 by 19.
    // The bar widths below are fractions of 99, not of 100.
    const QRectF outline = MVAccentOutlineRect(QRectF(0, 0, 100, 20));
    EXPECT_EQ(outline, QRectF(0.5, 0.5, 99, 19));
    // Negative or NaN progress and an empty outline give no rectangle at all, which differs from a
    // rectangle too narrow to be shown.
    EXPECT_FALSE(MVAccentProgressBarRect(outline, -1));
    EXPECT_FALSE(MVAccentProgressBarRect(outline, kNaN));
    EXPECT_FALSE(MVAccentProgressBarRect(QRectF(), 0.5));
    const std::optional<QRectF> bar = MVAccentProgressBarRect(outline, 0.05);
    ASSERT_TRUE(bar);
    // 0.05 of 99 points is 4.95, measured from the left edge of the outline at 0.5.
    EXPECT_NEAR(bar->width(), 4.95, 1e-9);
    EXPECT_EQ(bar->left(), 0.5);
    EXPECT_FALSE(MVAccentProgressBarIsShown(MVAccentProgressBarRect(outline, 0)));
    // The bar has to be wider than half a point: 0.6 is shown and exactly 0.5 is not.
    EXPECT_TRUE(MVAccentProgressBarIsShown(QRectF(0, 0, 0.6, 10)));
    EXPECT_FALSE(MVAccentProgressBarIsShown(QRectF(0, 0, 0.5, 10)));

    // The bar's corners shrink with it: a 4.95-point bar has corners of 2.475.
    const std::optional<QPainterPath> path = MVCreateRoundedRectPath(*bar, 6, MVAllCorners);
    ASSERT_TRUE(path);
    EXPECT_NEAR(path->boundingRect().width(), 4.95, 1e-9);
    // The path starts where the left corner ends, so the distance of its first point from the left
    // edge is the corner radius. The requested 6 is limited to half the width, 4.95 / 2 = 2.475.
    const QPointF start = path->elementAt(0);
    EXPECT_NEAR(start.x() - bar->left(), 2.475, 1e-9);

    // The third argument is the stroke's opacity in the light appearance only. The dark stroke has
    // 0.78 even though 0.56 was passed.
    const MVAccentChromeColors dark = MVAccentChromeColorsFor(kAccent, true, 0.56);
    const MVAccentChromeColors light = MVAccentChromeColorsFor(kAccent, false, 0.56);
    EXPECT_EQ(dark.stroke, kAccent.withAlpha(0.78));
    EXPECT_EQ(dark.fill, kAccent.withAlpha(0.18));
    EXPECT_EQ(light.stroke, kAccent.withAlpha(0.56));
    EXPECT_EQ(light.fill, kAccent.withAlpha(0.13));
}

TEST(MVAccentOutlineChrome, PathsOfOneShapeBlendPointByPoint)
{
    // Two rounded rectangles with the same corners consist of the same sequence of elements, so
    // their points can be paired. Halfway between the widths 100 and 200 lies 150.
    const QPainterPath from = *MVCreateRoundedRectPath(QRectF(0, 0, 100, 20), 6, MVAllCorners);
    const QPainterPath to = *MVCreateRoundedRectPath(QRectF(0, 0, 200, 20), 6, MVAllCorners);
    EXPECT_NEAR(MVInterpolatedPath(from, to, 0.5).boundingRect().width(), 150, 1e-9);
    // A fraction beyond 1 gives exactly the target and does not overshoot.
    EXPECT_EQ(MVInterpolatedPath(from, to, 2), to);
    // A plain rectangle has other elements: no blend, the target.
    const QPainterPath square = *MVCreateRoundedRectPath(QRectF(0, 0, 50, 20), 0, 0);
    EXPECT_EQ(MVInterpolatedPath(square, to, 0.5), to);
}

TEST(MVAccentOutlineCapsuleView, ProgressIsStoredByTheRuleAndDrawnAtLayout)
{
    CapsuleWindow scene;
    MVAccentOutlineCapsuleView& capsule = *scene.capsule;
    EXPECT_EQ(capsule.analysisProgress(), -1);
    capsule.layoutIfNeeded();
    EXPECT_TRUE(capsule.chrome().progressHidden());

    // The setter stores the value and requests a layout; the bar itself moves in layoutIfNeeded.
    // Each change below is therefore laid out before the chrome is examined.
    capsule.setAnalysisProgress(0.3);
    EXPECT_TRUE(capsule.needsLayout());
    capsule.layoutIfNeeded();
    // The change is below the threshold, so the old 0.3 is kept and no layout is requested.
    capsule.setAnalysisProgress(0.30004);
    EXPECT_EQ(capsule.analysisProgress(), 0.3);
    EXPECT_FALSE(capsule.needsLayout());

    capsule.setAnalysisProgress(1.7);
    capsule.layoutIfNeeded();
    EXPECT_EQ(capsule.analysisProgress(), 1);
    // A stored progress of 1 fills the whole outline of 99 by 19.
    EXPECT_EQ(capsule.chrome().progressBarRect(), QRectF(0.5, 0.5, 99, 19));
    EXPECT_FALSE(capsule.chrome().progressHidden());

    capsule.setAnalysisProgress(kNaN);
    capsule.layoutIfNeeded();
    EXPECT_EQ(capsule.analysisProgress(), -1);
    EXPECT_TRUE(capsule.chrome().progressHidden());
    // Without valid progress the old path is dropped too and not merely hidden.
    EXPECT_FALSE(capsule.chrome().progressPath());

    // -0.5 is stored as it came and still hides the bar, so a hidden bar does not mean that the
    // stored value is -1.
    capsule.setAnalysisProgress(-0.5);
    capsule.layoutIfNeeded();
    EXPECT_EQ(capsule.analysisProgress(), -0.5);
    EXPECT_TRUE(capsule.chrome().progressHidden());

    // Zero is valid progress but gives a bar without width, which the half-point rule hides.
    capsule.setAnalysisProgress(0);
    capsule.layoutIfNeeded();
    EXPECT_TRUE(capsule.chrome().progressHidden());

    capsule.setAnalysisProgress(0.05);
    capsule.layoutIfNeeded();
    EXPECT_FALSE(capsule.chrome().progressHidden());
    EXPECT_NEAR(capsule.chrome().progressBarRect()->width(), 4.95, 1e-9);

    // 0.6 points of 99: shown.
    capsule.setAnalysisProgress(0.6 / 99);
    capsule.layoutIfNeeded();
    EXPECT_FALSE(capsule.chrome().progressHidden());

    // The event loop runs a pending layout by itself.
    capsule.setAnalysisProgress(0.5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(capsule.needsLayout());
    EXPECT_NEAR(capsule.chrome().progressBarRect()->width(), 49.5, 1e-9);
}

TEST(MVAccentOutlineCapsuleView, VisibleResizeGlidesTheOutlineHiddenOneJumps)
{
    CapsuleWindow scene;
    MVAccentOutlineCapsuleView& capsule = *scene.capsule;
    capsule.layoutIfNeeded();

    // Not in a shown window: at once.
    capsule.resize(120, 20);
    // While the window is hidden a resize only marks the layout as needed. Once it is shown, the
    // resizes below take effect without a call to layoutIfNeeded.
    EXPECT_TRUE(capsule.needsLayout());
    capsule.layoutIfNeeded();
    EXPECT_FALSE(capsule.chrome().isOutlineAnimating());
    EXPECT_NEAR(capsule.chrome().outlinePresentationPath()->boundingRect().width(), 119, 1e-9);

    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    capsule.resize(160, 20);
    EXPECT_TRUE(capsule.chrome().isOutlineAnimating());
    // outlinePath is the target and has its final width at once (160 - 1 = 159).
    // outlinePresentationPath is what is drawn at the moment and is still on its way there.
    EXPECT_NEAR(capsule.chrome().outlinePath()->boundingRect().width(), 159, 1e-9);
    scene.clock->advance(0.11);
    // Only the bounds are checked, so the easing curve can change without breaking the test.
    const double midway = capsule.chrome().outlinePresentationPath()->boundingRect().width();
    EXPECT_GT(midway, 119);
    EXPECT_LT(midway, 159);
    scene.clock->advance(0.1);
    // 0.21 s have passed and the glide still runs; the next step, to 0.25 s, must end it. The
    // duration is pinned only to that range.
    EXPECT_TRUE(capsule.chrome().isOutlineAnimating());
    scene.clock->advance(0.04);
    EXPECT_FALSE(capsule.chrome().isOutlineAnimating());
    EXPECT_NEAR(capsule.chrome().outlinePresentationPath()->boundingRect().width(), 159, 1e-9);

    // The bar never glides.
    capsule.setAnalysisProgress(1);
    capsule.layoutIfNeeded();
    // The outline starts to glide from 159 back to 99, but the bar has its final rectangle
    // straight away.
    capsule.resize(100, 20);
    EXPECT_EQ(capsule.chrome().progressBarRect(), QRectF(0.5, 0.5, 99, 19));

    // Hidden: at once again.
    scene.clock->advance(1);
    capsule.hide();
    capsule.resize(130, 20);
    capsule.layoutIfNeeded();
    EXPECT_FALSE(capsule.chrome().isOutlineAnimating());
}

TEST(MVAccentOutlineCapsuleView, ColoursFollowAccentAndAppearance)
{
    CapsuleWindow scene;
    MVAccentOutlineCapsuleView& capsule = *scene.capsule;
    const MVThemeColor themeAccent = MVThemeManager::sharedManager().accentColor();
    // No accent is reported before one is set, yet the chrome is already drawn with the theme's,
    // as the checks below show.
    EXPECT_FALSE(capsule.accentColor());

    // The appearance is set on the window and must reach the capsule as its child. VibrantLight
    // counts as light, so the stroke takes the 0.56 given for that case.
    MVSetWidgetAppearance(&scene.window, MVAppearanceName::DarkAqua);
    EXPECT_EQ(capsule.chrome().colors().stroke, themeAccent.withAlpha(0.78));
    EXPECT_EQ(capsule.chrome().colors().fill, themeAccent.withAlpha(0.18));
    MVSetWidgetAppearance(&scene.window, MVAppearanceName::VibrantLight);
    EXPECT_EQ(capsule.chrome().colors().stroke, themeAccent.withAlpha(0.56));
    EXPECT_EQ(capsule.chrome().colors().fill, themeAccent.withAlpha(0.13));

    capsule.setAccentColor(kAccent);
    EXPECT_EQ(capsule.chrome().colors().stroke, kAccent.withAlpha(0.56));
    // Setting no accent falls back to the theme's and stores it, so accentColor now returns a
    // value where it was empty at the start.
    capsule.setAccentColor(std::nullopt);
    EXPECT_EQ(capsule.accentColor(), themeAccent);
    EXPECT_EQ(capsule.chrome().colors().stroke, themeAccent.withAlpha(0.56));
}

TEST(MVAccentOutlineCapsuleView, ContentSitsInsideTheInsets)
{
    CapsuleWindow scene;
    scene.capsule->setGeometry(0, 0, 120, 30);
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    // The insets of 9 and 3 apply on both sides: 120 - 18 = 102 wide and 30 - 6 = 24 high. The
    // window is shown first so that the layout has run.
    EXPECT_EQ(scene.capsule->contentView()->geometry(), QRect(9, 3, 102, 24));
}

TEST(MVTempoTitleStyling, KeyAndLoudnessResultsTintTheirMarks)
{
    const MVThemeColor plain{0.1, 0.1, 0.1, 1};
    const MVThemeColor secondary{0.5, 0.5, 0.5, 0.5};
    // The field styled tells whether the title gets the secondary base colour, and accent lists
    // the tinted pieces in the form accentText gives. A key result can be styled with nothing
    // tinted, as "C / Am" has no sharp or flat. The unit is case-sensitive, so "440hz" stays
    // plain, and of a repeated label such as "I:" only the first is tinted.
    struct Case {
        const char* title;
        bool enabled;
        bool styled;
        const char* accent;
    };
    const Case cases[] = {
        {"C / Am · 440Hz", true, true, ""},
        {"F# / D#m · 440Hz", true, true, "#|#|"},
        {"Eb / Cm · 442Hz", true, true, "b|"},
        {"F♯ / D♭m · 440Hz", true, true, "♯|♭|"},
        {"C / Am · 440hz", true, false, ""},
        {"I:-14.2 S:-13.0 M:-12.1 LUFS", true, true, "I:|S:|M:|"},
        {"I:-14 I:-15 LUFS TP:-1.0 dBTP LRA:5 LU", true, true, "I:|TP:|LRA:|"},
        {"F# / D#m · 440Hz", false, false, ""},
        {"BPM", true, false, ""},
        {"", true, false, ""},
    };
    for (const Case& c : cases) {
        // The titles contain characters of several bytes, such as ♯ and the middle dot. The ranges
        // index the decoded QString, not the bytes of the literal.
        const QString title = QString::fromUtf8(c.title);
        const MVTempoDisplayTitle display = MVTempoDisplayTitleFor(title, c.enabled, plain, secondary, kAccent);
        EXPECT_EQ(display.baseColor, c.styled ? secondary : plain) << c.title;
        EXPECT_EQ(accentText(display), QString::fromUtf8(c.accent)) << c.title;
    }
    // Loudness wins when a title passes both tests.
    EXPECT_TRUE(MVTempoTitleUsesKeyResultStyling("A / b Hz LUFS", true));
    // The title passes the key test, yet nothing is tinted: it is treated as loudness, and it has
    // none of the loudness labels.
    EXPECT_EQ(accentText(MVTempoDisplayTitleFor("A / b Hz LUFS", true, plain, secondary, kAccent)), "");
}

TEST(MVTempoTitleStyling, FramesAndIntrinsicSizes)
{
    // Eight points are kept free on each side, 60 - 16 = 44, and the height 13.4 is rounded up to
    // 14. Centred in 24 this puts the top at (24 - 14) / 2 = 5.
    EXPECT_EQ(MVTempoActionTitleFrame(QSizeF(60, 24), 13.4), QRectF(8, 5, 44, 14));
    // Width and height do not fall below 1, although 10 - 16 is negative. The top would be at -0.5
    // and is rounded down to -1.
    EXPECT_EQ(MVTempoActionTitleFrame(QSizeF(10, 0), 0), QRectF(8, -1, 1, 1));
    EXPECT_EQ(MVTempoActionTitleFrame(QSizeF(60.5, 24), 14), QRectF(8, 5, 45, 14));
    EXPECT_EQ(MVTempoActionButtonIntrinsicSize(0, 0), QSizeF(16, 19));
    // 20.2 + 16 = 36.2 becomes 37 and 14.1 + 6 = 20.1 becomes 21. An empty title still gets 16 by
    // 19.
    EXPECT_EQ(MVTempoActionButtonIntrinsicSize(20.2, 14.1), QSizeF(37, 21));
    // Even without a title the link keeps a width of 2, and its height is that of the text.
    EXPECT_EQ(MVTempoInlineLinkButtonIntrinsicSize(0, 14), QSizeF(2, 14));
}

TEST(MVTempoActionButton, TitleChangesSwapOrCrossFade)
{
    // Creates the application before the first widget, which the scene structs do through their
    // base class.
    MVTest::uiTestApplication();
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    auto* button = new MVTempoActionButton(&window);
    button->setInterfaceClock(clock);
    button->setGeometry(10, 10, 120, 24);
    window.show();
    // Title changes fade only on a visible button, so the window has to be exposed before the
    // first one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // From empty: at once.
    button->setTitle("BPM");
    EXPECT_EQ(button->displayedTitleText(), "BPM");
    EXPECT_FALSE(button->hasOutgoingTitleLayer());
    // The same title again: nothing.
    button->setTitle("BPM");
    EXPECT_FALSE(button->hasOutgoingTitleLayer());

    // A result on a visible, enabled button: 0.18 s cross-fade.
    button->setTitle("128.0 BPM");
    EXPECT_EQ(button->displayedTitleText(), "128.0 BPM");
    ASSERT_TRUE(button->hasOutgoingTitleLayer());
    EXPECT_EQ(button->outgoingTitleText(), "BPM");
    // The new title is in place at once but fully transparent, while the old one stands opaque on
    // the outgoing layer. The two opacities then move in opposite directions.
    EXPECT_EQ(button->titleLayerOpacity(), 0);
    EXPECT_EQ(button->outgoingTitleLayerOpacity(), 1);
    clock->advance(0.09);
    EXPECT_GT(button->titleLayerOpacity(), 0);
    EXPECT_LT(button->outgoingTitleLayerOpacity(), 1);
    clock->advance(0.08);
    // At 0.17 s the outgoing layer is still there. The next step passes 0.18 s and removes it.
    EXPECT_TRUE(button->hasOutgoingTitleLayer());
    clock->advance(0.02);
    EXPECT_FALSE(button->hasOutgoingTitleLayer());
    EXPECT_EQ(button->titleLayerOpacity(), 1);

    // Two changes within 0.18 s: the first outgoing title goes at once, the second fade starts
    // from the text shown then.
    button->setTitle("Analyzing 20%");
    clock->advance(0.05);
    button->setTitle("Analyzing 40%");
    // The outgoing layer now holds the 20% title and no longer "128.0 BPM". It starts fully
    // opaque, although that title was only 0.05 s into its own fade-in.
    EXPECT_EQ(button->outgoingTitleText(), "Analyzing 20%");
    EXPECT_EQ(button->outgoingTitleLayerOpacity(), 1);
    clock->advance(0.2);
    EXPECT_FALSE(button->hasOutgoingTitleLayer());

    // Disabled or hidden: at once.
    button->setEnabled(false);
    button->setTitle("BPM");
    EXPECT_FALSE(button->hasOutgoingTitleLayer());
    // Enabled again first, so that being hidden is the only thing left that can prevent the fade.
    button->setEnabled(true);
    button->hide();
    button->setTitle("120.0 BPM");
    EXPECT_FALSE(button->hasOutgoingTitleLayer());
    EXPECT_EQ(button->displayedTitleText(), "120.0 BPM");

    // A font change re-renders without a fade.
    button->show();
    button->setTitle("KEY");
    // A fade has to be running here, or the check after the font change would prove nothing.
    ASSERT_TRUE(button->hasOutgoingTitleLayer());
    // Gives the button a known font first, so that the doubled size set next is certain to be a
    // change.
    button->setFont(MVTempoChromeButtonFont());
    QFont bigger = MVTempoChromeButtonFont();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    button->setFont(bigger);
    EXPECT_FALSE(button->hasOutgoingTitleLayer());
}

TEST(MVTempoActionButton, ColoursIntrinsicSizeAndProgress)
{
    MVTest::uiTestApplication();
    QWidget window;
    auto* button = new MVTempoActionButton(&window);
    const MVThemeColor themeAccent = MVThemeManager::sharedManager().accentColor();
    MVSetWidgetAppearance(&window, MVAppearanceName::Aqua);
    // In the light appearance the button's stroke uses 0.58, where the capsule in this file is
    // given 0.56. The dark values are the same for both.
    EXPECT_EQ(button->chrome().colors().stroke, themeAccent.withAlpha(0.58));
    EXPECT_EQ(button->chrome().colors().fill, themeAccent.withAlpha(0.13));
    MVSetWidgetAppearance(&window, MVAppearanceName::DarkAqua);
    EXPECT_EQ(button->chrome().colors().stroke, themeAccent.withAlpha(0.78));

    button->setAccentColor(kAccent);
    EXPECT_EQ(button->resolvedTitleColor(), kAccent);
    button->setTitle("F# / D#m · 440Hz");
    EXPECT_EQ(
        accentText(button->attributedDisplayTitleForString(button->title(), button->resolvedTitleColor())), "#|#|");
    button->setEnabled(false);
    // The window has been dark since the change above, so the dark variant of the label colour
    // applies. Disabling also overrides the accent set on the button.
    EXPECT_EQ(button->resolvedTitleColor(), MVSystemDynamicColor(MVSystemColor::TertiaryLabel).dark);
    const MVTempoDisplayTitle disabled
        = button->attributedDisplayTitleForString(button->title(), button->resolvedTitleColor());
    // The title still reads as a key result, but a disabled button tints nothing and draws it in
    // one colour.
    EXPECT_TRUE(disabled.accentRanges.empty());
    EXPECT_EQ(disabled.baseColor, MVSystemDynamicColor(MVSystemColor::TertiaryLabel).dark);
    EXPECT_FALSE(button->shouldUseResolvedKeyResultStylingForTitle(button->title()));

    button->setTitle("");
    EXPECT_EQ(button->sizeHint().width(), 16);
    EXPECT_GE(button->sizeHint().height(), 19);
    // A button without any size still keeps a title layer of at least 1 by 1.
    button->resize(0, 0);
    EXPECT_GE(button->titleLayerFrame().width(), 1);
    EXPECT_GE(button->titleLayerFrame().height(), 1);

    // The bar follows the capsule's rule with corners of 6.
    button->resize(100, 20);
    button->setAnalysisProgress(0.05);
    button->layoutIfNeeded();
    EXPECT_NEAR(button->chrome().progressBarRect()->width(), 4.95, 1e-9);
    EXPECT_EQ(button->chrome().cornerRadius(), 6);
    // Infinity follows the same rule as in the capsule: it is stored as -1 and not as full
    // progress, so the bar disappears.
    button->setAnalysisProgress(kInf);
    button->layoutIfNeeded();
    EXPECT_TRUE(button->chrome().progressHidden());
}

TEST(MVTempoInlineLinkButton, AccentWhenEnabledDimmedWhenNot)
{
    MVTest::uiTestApplication();
    QWidget window;
    MVSetWidgetAppearance(&window, MVAppearanceName::Aqua);
    auto* link = new MVTempoInlineLinkButton(&window);
    link->setTitle("4/4");
    EXPECT_EQ(link->titleColor(), MVThemeManager::sharedManager().accentColor());
    link->setEnabled(false);
    // The light variant is expected because the window was set to Aqua.
    EXPECT_EQ(link->titleColor(), MVSystemDynamicColor(MVSystemColor::SecondaryLabel).light.withAlpha(0.72));
    // The counter shows whether the colours were applied again. Setting the state or the accent to
    // the value it already has must not cause another pass.
    const int applied = link->themeApplicationCount();
    link->setEnabled(false);
    EXPECT_EQ(link->themeApplicationCount(), applied);
    link->setEnabled(true);
    link->setAccentColor(kAccent);
    EXPECT_EQ(link->titleColor(), kAccent);
    const int afterAccent = link->themeApplicationCount();
    link->setAccentColor(kAccent);
    EXPECT_EQ(link->themeApplicationCount(), afterAccent);

    link->setTitle("");
    EXPECT_EQ(link->sizeHint().width(), 2);
}

TEST(MVTrackSearchTextField, OnlyClicksWhileEditingArePrimaryClicks)
{
    SearchFieldWindow w;
    // The spy counts emissions, so the checks show how often the signal came as well as when.
    QSignalSpy clicks(w.field, &MVTrackSearchTextField::primaryClicked);

    // The focusing click is none.
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_TRUE(w.field->hasFocus());
    // Gives a report queued by mistake the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 0);

    // A second click is one, on a later turn.
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(40, 12));
    // Still 0 right after the click, because the signal is deferred to a later turn of the event
    // loop. The first processEvents delivers it, and the second shows that it is not repeated.
    EXPECT_EQ(clicks.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);

    // A field gone between the click and its turn reports nothing.
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(60, 12));
    // The report of this click is still pending when the field is deleted, so the deferred call
    // must not reach it any more.
    delete w.field;
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);
}

TEST(MVTrackSearchTextField, FocusChangesTellWhichWay)
{
    SearchFieldWindow w;
    std::vector<bool> reported;
    QObject::connect(w.field, &MVTrackSearchTextField::focusChanged, w.field, [&](bool focused) {
        reported.push_back(focused);
        // When the signal arrives, the focus has already changed, so a receiver may ask the field
        // itself.
        EXPECT_EQ(w.field->hasFocus(), focused);
    });
    // The steps build on each other: each starts with the focus where the previous one left it, so
    // their order matters. An empty expectation means that no signal may come, as for a click into
    // a field already focused.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<bool> expected;
    };
    const Step steps[] = {
        {"a click into the field", [&] { QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(20, 12)); }, {true}},
        {"a click in the focused field", [&] { QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(40, 12)); }, {}},
        {"a click on the other field", [&] { QTest::mouseClick(w.other, Qt::LeftButton); }, {false}},
        {"Tab from the other field", [&] { QTest::keyClick(w.other, Qt::Key_Tab); }, {true}},
        {"Shift-Tab back", [&] { QTest::keyClick(w.field, Qt::Key_Backtab, Qt::ShiftModifier); }, {false}},
        {"focus given by the program", [&] { w.field->setFocus(Qt::OtherFocusReason); }, {true}},
        {"focus taken by the program", [&] { w.field->clearFocus(); }, {false}},
    };
    for (const Step& step : steps) {
        reported.clear();
        step.act();
        // The step's own events are worked off before the comparison, so that a late or second
        // report is counted with the step that caused it.
        QCoreApplication::processEvents();
        EXPECT_EQ(reported, step.expected) << step.what;
    }
}

TEST(MVTrackSearchTextField, InputChangesAreReportedOncePerTurnAfterTheChange)
{
    SearchFieldWindow w;
    w.field->setFocus(Qt::OtherFocusReason);
    std::vector<QString> reported;
    QObject::connect(w.field, &MVTrackSearchTextField::liveInputMutated, w.field,
        [&] { reported.push_back(w.field->resolvedQueryText()); });

    // Three keys in one turn: one report, on the main queue's next turn, with all three.
    QTest::keyClicks(w.field, QStringLiteral("zmj"));
    // Nothing is sent while the keys arrive. The first one schedules a report and the others join
    // it, and the text is read only when the report runs.
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(w.field->liveInputMutationDispatchScheduled());
    MVDrainMainQueue();
    EXPECT_EQ(reported, std::vector<QString>{QStringLiteral("zmj")});
    EXPECT_FALSE(w.field->liveInputMutationDispatchScheduled());
    // A second drain finds nothing left over from the three keys.
    MVDrainMainQueue();
    EXPECT_EQ(reported.size(), 1u);

    // A composition is a change too, and is part of what is searched.
    QInputMethodEvent compose(QStringLiteral("zhou"), {});
    // The composition is not committed, so QLineEdit::text() would still return "zmj".
    // resolvedQueryText adds the composed part, giving "zmjzhou".
    QCoreApplication::sendEvent(w.field, &compose);
    MVDrainMainQueue();
    EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("zmj"), QStringLiteral("zmjzhou")}));
}
// Each control of the analysis row follows the theme's accent by itself: an accent set before is
// replaced by the theme's as soon as the theme announces a new one.
TEST(MVAnalysisRowControls, ANewAccentOfTheThemeReplacesTheOneSet)
{
    MVTest::uiTestApplication();
    QWidget window;
    // The three controls are handled as plain widgets, so each row brings functions that cast back
    // to its own type. The cast is valid only for the widget made by the same row.
    const struct {
        const char* control;
        std::function<QWidget*()> make;
        std::function<std::optional<MVThemeColor>(QWidget*)> accent;
        std::function<void(QWidget*, const MVThemeColor&)> setAccent;
    } cases[] = {
        {"capsule", [&] { return new MVAccentOutlineCapsuleView(6, QMargins(), &window); },
            [](QWidget* w) { return static_cast<MVAccentOutlineCapsuleView*>(w)->accentColor(); },
            [](QWidget* w, const MVThemeColor& c) { static_cast<MVAccentOutlineCapsuleView*>(w)->setAccentColor(c); }},
        {"action button", [&] { return new MVTempoActionButton(&window); },
            [](QWidget* w) { return static_cast<MVTempoActionButton*>(w)->accentColor(); },
            [](QWidget* w, const MVThemeColor& c) { static_cast<MVTempoActionButton*>(w)->setAccentColor(c); }},
        {"inline link", [&] { return new MVTempoInlineLinkButton(&window); },
            [](QWidget* w) { return static_cast<MVTempoInlineLinkButton*>(w)->accentColor(); },
            [](QWidget* w, const MVThemeColor& c) { static_cast<MVTempoInlineLinkButton*>(w)->setAccentColor(c); }},
    };
    const MVThemeColor themeAccent = MVThemeManager::sharedManager().accentColor();
    // If the two accents were equal, the final check would pass without any replacement.
    ASSERT_NE(themeAccent, kAccent);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.control);
        QWidget* control = testCase.make();
        testCase.setAccent(control, kAccent);
        EXPECT_EQ(testCase.accent(control), kAccent);
        // The theme's accent has not really changed; only the announcement is sent. The controls
        // must therefore take the theme's accent on every announcement, and by the time post
        // returns.
        MVNotificationCenter::defaultCenter().post(
            MVAccentThemeDidChangeNotification, {}, &MVThemeManager::sharedManager());
        EXPECT_EQ(testCase.accent(control), themeAccent);
        // Removes the control before the next row, so that the next announcement goes to one
        // control only.
        delete control;
    }
}
