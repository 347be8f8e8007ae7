// The toolbar slots' presentation rules and the image button that draws a slot.

#include <gtest/gtest.h>

#include <QImage>

#include "foundation/MVLocalization.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/controls/MVToolbarButton.h"

namespace {

// Sets the stored language to English for the life of a test, so texts can be compared word for
// word. The setting is shared by the whole process, and the destructor puts Simplified Chinese in
// place rather than whatever was stored before, even when a test returns early.
struct EnglishInterface {
    EnglishInterface() { MVSetStoredAppLanguage(MVAppLanguageEnglish); }
    ~EnglishInterface() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
};

} // namespace

TEST(MVToolbarSlots, ActionableIdentifiersAndAppearanceModes)
{
    EnglishInterface english;
    EXPECT_FALSE(MVToolbarIdentifierIsActionable("none"));
    // The check refuses only "none" here; an empty or unknown identifier still counts as
    // actionable. Such slots are hidden in the next test because the caller passes false for the
    // action, not because of this check.
    for (const char* identifier : {"settings", "", "unknown", "zunoMode"}) {
        EXPECT_TRUE(MVToolbarIdentifierIsActionable(identifier)) << identifier;
    }
    // Each tooltip names the current mode and the one a click leads to, with 3 going round to 0.
    // Values outside 0 to 3 behave as mode 0: both 7 and -1 expect the symbol and text of Follow
    // System.
    const struct {
        int64_t mode;
        const char* symbol;
        const char* text;
    } modes[] = {
        {0, "circle.lefthalf.filled", "Current: Follow System. Click to switch to Light mode."},
        {1, "sun.max.fill", "Current: Light mode. Click to switch to Dark mode."},
        {2, "moon.fill", "Current: Dark mode. Click to switch to Custom mode."},
        {3, "paintpalette.fill", "Current: Custom mode. Click to switch to Follow System."},
        {7, "circle.lefthalf.filled", "Current: Follow System. Click to switch to Light mode."},
        {-1, "circle.lefthalf.filled", "Current: Follow System. Click to switch to Light mode."},
    };
    for (const auto& mode : modes) {
        EXPECT_EQ(MVAppearanceModeSymbolName(mode.mode), mode.symbol) << mode.mode;
        EXPECT_EQ(MVAppearanceModeTooltip(mode.mode), mode.text) << mode.mode;
    }
    // Changing the language in mid-test shows that the tooltip is chosen at the time of the call.
    // The guard's destructor sets this same language again, which does no harm.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVAppearanceModeTooltip(2), "当前：黑夜模式，点击切换到自定义模式");
}

TEST(MVToolbarSlots, EachSlotFollowsItsFeature)
{
    EnglishInterface english;
    // One state is passed to every call below and changed step by step, so each check relies on
    // the assignments before it and the order of the blocks matters.
    MVToolbarFeatureState state;
    state.tuningForkAvailable = true;
    state.interfaceThemeMode = 2;

    const auto settings = MVToolbarSlotPresentationForIdentifier("settings", true, state);
    EXPECT_FALSE(settings.hidden);
    EXPECT_TRUE(settings.enabled);
    EXPECT_FALSE(settings.active);
    EXPECT_EQ(settings.text, "Open Settings");
    EXPECT_FALSE(settings.symbolName.empty());

    for (const auto& [identifier, hasAction] :
        std::vector<std::pair<std::string, bool>>{{"none", false}, {"unknown", false}, {"", false}}) {
        // Without an action the slot is hidden, disabled and has no symbol, whether the identifier
        // is "none", unknown or empty.
        const auto slot = MVToolbarSlotPresentationForIdentifier(identifier, hasAction, state);
        EXPECT_TRUE(slot.hidden) << identifier;
        EXPECT_FALSE(slot.enabled) << identifier;
        EXPECT_FALSE(slot.actionable) << identifier;
        EXPECT_TRUE(slot.symbolName.empty()) << identifier;
    }

    // No picture in the current media: shown, disabled, saying why.
    const auto video = MVToolbarSlotPresentationForIdentifier("videoWindow", true, state);
    EXPECT_FALSE(video.hidden);
    EXPECT_FALSE(video.enabled);
    EXPECT_EQ(video.text, "No video window is available for the current media");
    // Being able to toggle the window is enough to give the "Show" text. The visible flag, set two
    // lines below, turns the same slot active and its text to "Hide".
    state.canToggleVideoWindowVisibility = true;
    EXPECT_EQ(MVToolbarSlotPresentationForIdentifier("videoWindow", true, state).text, "Show video window");
    state.videoWindowVisible = true;
    const auto shown = MVToolbarSlotPresentationForIdentifier("videoWindow", true, state);
    EXPECT_TRUE(shown.active);
    EXPECT_EQ(shown.text, "Hide video window");

    const auto appearance = MVToolbarSlotPresentationForIdentifier("appearanceMode", true, state);
    EXPECT_EQ(appearance.symbolName, "moon.fill");
    EXPECT_EQ(appearance.text, "Current: Dark mode. Click to switch to Custom mode.");
    // An out-of-range mode falls back in the slot just as it does in the plain symbol lookup: 7
    // gives the Follow System symbol.
    state.interfaceThemeMode = 7;
    EXPECT_EQ(
        MVToolbarSlotPresentationForIdentifier("appearanceMode", true, state).symbolName, "circle.lefthalf.filled");

    EXPECT_EQ(
        MVToolbarSlotPresentationForIdentifier("tuningFork", true, state).text, "Play tuning fork reference tone");
    state.tuningForkActive = true;
    const auto fork = MVToolbarSlotPresentationForIdentifier("tuningFork", true, state);
    EXPECT_TRUE(fork.active);
    EXPECT_EQ(fork.text, "Stop tuning fork reference tone");
    // The tone resource missing: shown but disabled.
    state.tuningForkAvailable = false;
    // The active flag is cleared as well, so the disabled result below comes from the missing tone
    // alone.
    state.tuningForkActive = false;
    const auto missing = MVToolbarSlotPresentationForIdentifier("tuningFork", true, state);
    EXPECT_FALSE(missing.hidden);
    EXPECT_FALSE(missing.enabled);

    EXPECT_EQ(MVToolbarSlotPresentationForIdentifier("matrixRouting", true, state).text, "Open Matrix Routing");
    EXPECT_EQ(
        MVToolbarSlotPresentationForIdentifier("zunoMode", true, state).text, "Enable ZUNO Mode particle effects");
    state.zunoModeEnabled = true;
    const auto zuno = MVToolbarSlotPresentationForIdentifier("zunoMode", true, state);
    EXPECT_TRUE(zuno.active);
    EXPECT_EQ(zuno.text, "Disable ZUNO Mode particle effects");
}

// Paints a solid black 12 x 12 template inside a 24 x 24 button and reads single pixels. With the
// symbol in the middle, (12, 12) lies inside it and (1, 1) outside. Black coming out red shows
// that the template gives the shape and the tint gives the colour.
TEST(MVToolbarButton, DrawsItsTemplateInTheTintAndDimsWhenDisabled)
{
    // Qt needs a QApplication before the first widget is constructed, so this call must stay above
    // the button.
    MVTest::uiTestApplication();
    MVToolbarButton button;
    button.resize(24, 24);
    MVSymbolImage image;
    image.image = QImage(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.image.fill(Qt::black);
    image.size = QSizeF(12, 12);
    image.isTemplate = true;
    button.setSymbolImage(image);
    button.setContentTintColor(QColor(255, 0, 0));
    // One text fills both the accessible name and the description.
    button.setAccessibilityTexts("Open Settings");
    EXPECT_EQ(button.accessibleName(), "Open Settings");
    EXPECT_EQ(button.accessibleDescription(), "Open Settings");

    // Drawn over transparency, without the window background.
    const auto draw = [&button] {
        // Each call paints into a fresh transparent image, so the enabled drawing cannot show
        // through the disabled one.
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage enabled = draw();
    const QColor centre = enabled.pixelColor(12, 12);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 40);
    EXPECT_EQ(enabled.pixelColor(1, 1).alpha(), 0);

    button.setEnabled(false);
    const QColor dimmed = draw().pixelColor(12, 12);
    // Over transparency, dimming shows as a lower alpha and not as a darker red. The limit of 140
    // out of 255 is about 55 percent opacity.
    EXPECT_LT(dimmed.alpha(), 140);
}
