// The settings window's View page: the colour and slider functions, sliders with the shadow
// detent, hex fields, the custom-mode gate, the window layout without a main window, presets,
// the track-column block on an in-memory preferences store, the toolbar slots, and the page
// keeping its scroll offset while the accent changes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <filesystem>

#include "foundation/MVMainWindowLayoutPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "services/MVAppearancePreset.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/settings/MVSettingsColorWell.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsToolbarSlotButton.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"

namespace fs = std::filesystem;

namespace {

using MVTest::NotificationCounter;

// The page re-syncs its column block on this notification. TrackColumnRows depends on that when it
// changes the width flag behind the page's back.
const std::string kColumnsNotification = "MVTrackColumnPreferencesDidChangeNotification";

// The track table's column preferences, kept in memory; changes are announced like the real ones.
class MemoryTrackColumns final : public MVSettingsTrackColumnPreferences {
public:
    // Without a value, nothing is stored and the defaults apply; an empty set means that the user
    // has hidden all the optional columns. Tests read and write these fields directly, and a
    // direct write announces nothing until post() is called.
    std::optional<std::set<std::string>> visible;
    // The setter leaves this without a value for the catalog order, so a value written through it
    // is a real rearrangement.
    std::optional<std::vector<std::string>> order;
    // The page asks just whether ratios exist, so a flag stands in for the numbers.
    bool widthRatios = false;

    // The order of this list is the catalog order: rows start in it, and the order setter compares
    // against it to decide whether there is anything to store.
    std::vector<std::string> optionalIdentifiersInDisplayOrder() const override
    {
        return {"track-artist", "track-notes", "track-metadata-tempo", "track-format", "track-encoding",
            "track-sample-rate", "track-quality", "track-channels", "track-duration", "track-timecode",
            "track-smpte-frame-rate", "track-finder-tags", "track-recording-device"};
    }
    // Six of the thirteen columns. The page compares its ticks with this set to decide whether to
    // store a set or remove it.
    std::set<std::string> defaultVisibleIdentifiers() const override
    {
        return {
            "track-artist", "track-format", "track-sample-rate", "track-quality", "track-channels", "track-duration"};
    }
    std::optional<std::set<std::string>> storedVisibleIdentifiers() const override { return visible; }
    // Stores what it is given, without comparing it with the defaults. Turning the default ticks
    // into "no value" is therefore the page's work, and TrackColumnRows tests exactly that. The
    // result tells whether anything changed.
    bool setStoredVisibleIdentifiers(const std::optional<std::set<std::string>>& identifiers) override
    {
        // Compares the optionals themselves, so an empty set differs from no value, and hiding the
        // last column is still a change.
        if (identifiers == visible) {
            return false;
        }
        visible = identifiers;
        post();
        return true;
    }
    std::optional<std::vector<std::string>> storedOrderedIdentifiers() const override { return order; }
    // Takes a plain list, so removal has no argument of its own: passing the catalog order is what
    // clears the stored order.
    bool setStoredOrderedIdentifiers(const std::vector<std::string>& identifiers) override
    {
        std::optional<std::vector<std::string>> next;
        if (identifiers != optionalIdentifiersInDisplayOrder()) {
            next = identifiers;
        }
        // Compared after the catalog order has become "no value". Passing the catalog order when
        // nothing is stored therefore changes nothing and posts nothing.
        if (next == order) {
            return false;
        }
        // Stored before posting, because observers read the store back while the notification is
        // being delivered.
        order = next;
        post();
        return true;
    }
    bool hasStoredWidthRatios() const override { return widthRatios; }
    // Clears the three preferences together and posts at most once, so the page does not sync
    // against a half-cleared store.
    bool resetStoredPresentationPreferences() override
    {
        // Must be read before the fields are cleared. The optionals count by having a value, so a
        // stored empty set is also something to reset.
        const bool any = visible || order || widthRatios;
        visible.reset();
        order.reset();
        widthRatios = false;
        if (any) {
            post();
        }
        return any;
    }
    std::string localizedTitle(const std::string& identifier) const override { return "Title of " + identifier; }
    void post() { MVNotificationCenter::defaultCenter().post(kColumnsNotification); }
};

// Puts the preferences these tests read into a known state, swaps the column store for the one in
// memory, and syncs the page last so that its controls show that state.
struct ViewFixture : MVTest::SettingsPageFixture {
    // Shared with the controller, so a test can inspect what the page wrote and change the store
    // under it.
    std::shared_ptr<MemoryTrackColumns> columns = std::make_shared<MemoryTrackColumns>();

    ViewFixture()
    {
        // The stored preferences outlive a test, so values left by an earlier one are overwritten
        // here. Tests count on these numbers: a shadow depth of 0.5, for example, is the 50 that
        // the slider shows first.
        MVSetStoredInterfaceThemeMode(0);
        MVSetStoredInterfaceCustomTextTone(0);
        MVSetStoredWindowMaterialOpacity(0);
        MVSetStoredFloatingBlockMaterialOpacity(0);
        MVSetStoredFloatingBlockShadowDepth(0.5);
        MVSetStoredWaveformChannelLayout(0);
        MVSetStoredRestoresLastMainWindowLayoutOnLaunch(false);
        MVResetStoredCustomDefaultMainWindowLayout();
        MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
        MVThemeManager::sharedManager().resetStoredBackgroundSolidColor();
        MVThemeManager::sharedManager().resetStoredFloatingBlockSolidColor();
        MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
        // The base fixture built the controller with its default column store. The replacement
        // comes before the sync below, which then fills the rows from memory.
        controller->setTrackColumnPreferences(columns);
        controller->syncAllPreferenceControls();
    }
    ~ViewFixture()
    {
        // Child processes of other tests share this home: leave the look as it was.
        controller.reset();
        // The controller is already gone, so these writes reach no page of this fixture.
        MVSetStoredInterfaceThemeMode(0);
        MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
        MVThemeManager::sharedManager().resetStoredBackgroundSolidColor();
        MVThemeManager::sharedManager().resetStoredFloatingBlockSolidColor();
    }
    // Refers into the controller's page, so it is valid only as long as that controller is.
    const MVSettingsViewPageControls& view() const { return controller->viewPage().controls(); }
};

// Finds a button by its exact visible text, which depends on the interface language. If two
// buttons share a title, the first that findChildren returns wins; without a match the result is
// null.
QPushButton* buttonTitled(QWidget* page, const QString& title)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

TEST(MVSettingsViewPage, ColourAndSliderFunctions)
{
    // The accepted form: outer spaces are trimmed, one "#" may lead, and a 0x prefix in either
    // case may follow. Six digits are needed without the prefix, while a prefixed number may be
    // shorter and is padded on the left, so "0X12AB" becomes #0012AB. Five or eight bare digits, a
    // doubled "#", a prefix without digits and a space inside are refused.
    const struct {
        const char* text;
        const char* hex; // nullptr: not a colour
    } hexCases[] = {
        {" #ff375f ", "#FF375F"},
        {"FF375F", "#FF375F"},
        {"0X12AB", "#0012AB"},
        {"#0x12ab", "#0012AB"},
        {"#FF375", nullptr},
        {"##FF375F", nullptr},
        {"FF375F80", nullptr},
        {"GG0000", nullptr},
        {"", nullptr},
        {"0X", nullptr},
        {"#12 345", nullptr},
    };
    for (const auto& c : hexCases) {
        const std::optional<MVThemeColor> colour = MVColorFromHexString(c.text);
        EXPECT_EQ(colour.has_value(), c.hex != nullptr) << c.text;
        // Both conditions are needed: when a case is wrongly accepted or refused, the check above
        // reports it and the loop goes on without reading a missing colour or a null text.
        if (colour && c.hex) {
            EXPECT_EQ(MVHexStringFromColor(colour), c.hex) << c.text;
            EXPECT_EQ(colour->alpha, 1);
        }
    }
    EXPECT_FALSE(MVColorFromHexString(std::nullopt));
    EXPECT_EQ(MVHexStringFromColor(MVThemeColor{0.5, 0, 1, 1}), "#8000FF") << "127.5 rounds up";
    EXPECT_EQ(MVHexStringFromColor(std::nullopt), "#000000");

    const MVThemeColor accent = MVThemeManager::defaultAccentColor();
    // Two colours match when their channels differ by less than about 0.0005: an offset of 0.0004
    // still matches and 0.0006 does not. Two missing colours match as well, but a missing one
    // matches no real colour.
    EXPECT_TRUE(MVColorsMatchInSRGB(accent, MVThemeColor{accent.red + 0.0004, accent.green, accent.blue, 1}));
    EXPECT_FALSE(MVColorsMatchInSRGB(accent, MVThemeColor{accent.red + 0.0006, accent.green, accent.blue, 1}));
    EXPECT_TRUE(MVColorsMatchInSRGB(std::nullopt, std::nullopt));
    EXPECT_FALSE(MVColorsMatchInSRGB(accent, std::nullopt));

    // The detent reaches 2.5 to either side of 50, ends included: 47.5 and 52.5 snap, while 47.4
    // and 52.6 come back unchanged. The two end values are exact in binary, so plain equality is
    // enough.
    for (const auto& [in, out] : std::vector<std::pair<double, double>>{
             {48, 50}, {47.5, 50}, {52.5, 50}, {47.4, 47.4}, {52.6, 52.6}, {0, 0}, {100, 100}}) {
        EXPECT_EQ(MVSettingsShadowDepthSliderValueSnappingToDefaultDetent(in), out) << in;
    }
    // NaN is unequal even to itself, so it needs isnan. It passes through instead of being pulled
    // to 50.
    EXPECT_TRUE(std::isnan(MVSettingsShadowDepthSliderValueSnappingToDefaultDetent(NAN)));
    // Rounded to whole percent with halves going up: 12.5 gives 13, while 33.3 gives 33 and 47.4
    // gives 47.
    EXPECT_EQ(MVSettingsPercentTextForFraction(0.125), "13%");
    EXPECT_EQ(MVSettingsPercentTextForFraction(0.333), "33%");
    EXPECT_EQ(MVSettingsPercentTextForFraction(0.474), "47%");

    const std::vector<std::string> catalog = {"a", "b", "c", "d"};
    // The unknown "x" and the second "c" are dropped, which leaves c, a. The catalog entries
    // missing from the stored order, b and d, then follow in catalog order, so a column added to
    // the catalog later still gets a row.
    EXPECT_EQ(MVSettingsResolvedTrackColumnOrder(std::vector<std::string>{"c", "x", "c", "a"}, catalog),
        (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(MVSettingsResolvedTrackColumnOrder(std::nullopt, catalog), catalog);
}

// Covers both directions: a stored value reaching slider and label, then a slider change reaching
// the store through the page's handlers. The store holds fractions from 0 to 1 and the sliders
// work from 0 to 100.
TEST(MVSettingsViewPage, SlidersShowTheStoreAndTheShadowSnaps)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    const MVSettingsViewPageControls& v = f.view();
    EXPECT_EQ(v.windowMaterialOpacitySlider->doubleValue(), 0);
    EXPECT_EQ(v.windowMaterialOpacityValueLabel->text(), "0%");
    EXPECT_EQ(v.floatingBlockMaterialOpacityValueLabel->text(), "0%");
    EXPECT_EQ(v.floatingBlockShadowDepthSlider->doubleValue(), 50);
    EXPECT_EQ(v.floatingBlockShadowDepthValueLabel->text(), "50%");
    EXPECT_EQ(v.windowMaterialOpacitySlider->width(), 230);
    // Only the shadow slider has marks: 0, the default 50 and 100, below its knob.
    EXPECT_EQ(v.floatingBlockShadowDepthSlider->numberOfTickMarks(), 3);
    EXPECT_EQ(v.windowMaterialOpacitySlider->numberOfTickMarks(), 0);
    EXPECT_EQ(v.floatingBlockMaterialOpacitySlider->numberOfTickMarks(), 0);
    // The slider must get at least the height it asks for, or the marks below the knob would be
    // cut off; the loop checks each mark against the widget's area.
    EXPECT_GE(v.floatingBlockShadowDepthSlider->height(), v.floatingBlockShadowDepthSlider->sizeHint().height());
    for (const QRectF& mark : v.floatingBlockShadowDepthSlider->tickMarkRects()) {
        EXPECT_TRUE(QRectF(v.floatingBlockShadowDepthSlider->rect()).contains(mark)) << mark.x() << " " << mark.y();
    }

    // Nothing syncs the page by hand here: it follows the store on its own. 0.333 times 100 is not
    // exact in binary, hence the tolerance.
    MVSetStoredWindowMaterialOpacity(0.333);
    EXPECT_NEAR(v.windowMaterialOpacitySlider->doubleValue(), 33.3, 1e-9);
    EXPECT_EQ(v.windowMaterialOpacityValueLabel->text(), "33%");
    MVSetStoredWindowMaterialOpacity(0.125);
    // The slider keeps the half, 12.5, and just the label rounds, to 13%.
    EXPECT_EQ(v.windowMaterialOpacitySlider->doubleValue(), 12.5);
    EXPECT_EQ(v.windowMaterialOpacityValueLabel->text(), "13%");

    // The user's drags.
    NotificationCounter posts({MVFloatingBlockShadowDepthDidChangeNotification});
    MVAccentSlider* shadow = v.floatingBlockShadowDepthSlider;
    // Holds the knob down while the value is set and the page's handler runs, as during a real
    // drag, then lets go. The handler may write another value back into the slider, which the
    // snapping checks rely on.
    const auto drag = [&](double value) {
        shadow->setSliderDown(true);
        shadow->setDoubleValue(value);
        c.viewPage().floatingBlockShadowDepthSliderChanged(shadow);
        shadow->setSliderDown(false);
    };
    // Just outside the detent, so 47.4 is stored as it is, divided by 100.
    drag(47.4);
    EXPECT_DOUBLE_EQ(MVStoredFloatingBlockShadowDepth(), 0.474);
    EXPECT_EQ(v.floatingBlockShadowDepthValueLabel->text(), "47%");
    // Inside the detent: the handler moves the knob to 50 and stores 0.5, not 0.48.
    drag(48);
    EXPECT_EQ(shadow->doubleValue(), 50);
    EXPECT_EQ(MVStoredFloatingBlockShadowDepth(), 0.5);
    drag(52.5);
    EXPECT_EQ(shadow->doubleValue(), 50);
    // One post for 47.4 and one for 48. The drag to 52.5 also snaps to 50, which is already
    // stored, so it adds none.
    EXPECT_EQ(posts[MVFloatingBlockShadowDepthDidChangeNotification], 2) << "the detent again stores nothing";
    drag(52.6);
    EXPECT_DOUBLE_EQ(MVStoredFloatingBlockShadowDepth(), 0.526);

    MVAccentSlider* window = v.windowMaterialOpacitySlider;
    // The value set on the slider is 80 of 100, so the handler stores 0.8; the other opacity
    // slider turns 25 into 0.25 in the same way.
    window->setDoubleValue(80);
    c.viewPage().windowMaterialOpacitySliderChanged(window);
    EXPECT_DOUBLE_EQ(MVStoredWindowMaterialOpacity(), 0.8);
    MVAccentSlider* floating = v.floatingBlockMaterialOpacitySlider;
    floating->setDoubleValue(25);
    c.viewPage().floatingBlockMaterialOpacitySliderChanged(floating);
    EXPECT_DOUBLE_EQ(MVStoredFloatingBlockMaterialOpacity(), 0.25);
    EXPECT_EQ(v.floatingBlockMaterialOpacityValueLabel->text(), "25%");
}

// Follows a colour from hex field or well into the theme store and back into the controls, then
// checks which controls custom mode unlocks. The steps build on each other: the stored accent and
// the theme mode carry over from one block to the next.
TEST(MVSettingsViewPage, HexFieldsResetsAndTheCustomGate)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    const MVSettingsViewPageControls& v = f.view();
    MVThemeManager& theme = MVThemeManager::sharedManager();
    EXPECT_EQ(v.accentColorWell->size(), QSize(56, 28));
    EXPECT_EQ(v.accentHexField->width(), 92);
    EXPECT_FALSE(v.resetAccentButton->isEnabled());

    // Spaces and lower case are accepted. After the commit the field shows the normalised form,
    // and the store, the field and the well agree on the one colour.
    v.accentHexField->setText(" #3366cc ");
    c.viewPage().accentHexFieldCommitted(v.accentHexField);
    EXPECT_EQ(MVHexStringFromColor(theme.storedAccentColor()), "#3366CC");
    EXPECT_EQ(v.accentHexField->text(), "#3366CC");
    EXPECT_EQ(v.accentColorWell->color(), QColor(0x33, 0x66, 0xCC));
    EXPECT_TRUE(v.resetAccentButton->isEnabled());
    // A refused text beeps once, leaves the stored accent alone and puts its hex form back into
    // the field.
    for (const char* bad : {"#FF375", "##FF375F", "FF375F80", "GG0000"}) {
        v.accentHexField->setText(bad);
        c.viewPage().accentHexFieldCommitted(v.accentHexField);
        EXPECT_EQ(v.accentHexField->text(), "#3366CC") << bad;
    }
    // One beep for each of the four bad texts, and none for the good commit before them.
    EXPECT_EQ(f.beeps, 4);
    v.accentHexField->setText("0X12AB");
    c.viewPage().accentHexFieldCommitted(v.accentHexField);
    EXPECT_EQ(v.accentHexField->text(), "#0012AB");

    // The well, as the colour dialog reports a pick.
    v.accentColorWell->pickColor(QColor(0x20, 0x40, 0x60));
    EXPECT_EQ(MVHexStringFromColor(theme.storedAccentColor()), "#204060");

    // Reset: "Cancel" keeps, "Restore" stores the default and disables the button.
    f.answers = {1};
    v.resetAccentButton->click();
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "恢复默认强调色？");
    EXPECT_EQ(f.alerts[0].buttons, (std::vector<std::string>{"恢复默认", "取消"}));
    EXPECT_EQ(MVHexStringFromColor(theme.storedAccentColor()), "#204060");
    v.resetAccentButton->click();
    EXPECT_TRUE(MVColorsMatchInSRGB(theme.storedAccentColor(), MVThemeManager::defaultAccentColor()));
    EXPECT_FALSE(v.resetAccentButton->isEnabled());
    // Within 0.0005 of the default: nothing to reset.
    const MVThemeColor accent = MVThemeManager::defaultAccentColor();
    // Stored, yet within the tolerance of the default: the reset button goes by the match and not
    // by whether a colour is stored.
    theme.setStoredAccentColor(MVThemeColor{accent.red + 0.0004, accent.green, accent.blue, 1});
    c.viewPage().syncAccentColorControls();
    EXPECT_FALSE(v.resetAccentButton->isEnabled());

    // The custom gate.
    for (int mode : {0, 1, 2}) {
        // The mode is written to the store, and the pop-up follows without a sync. Its index
        // equals the mode, and the loop leaves mode 2 in force for the checks after it.
        MVSetStoredInterfaceThemeMode(mode);
        EXPECT_EQ(v.appearanceModePopupButton->currentIndex(), mode);
        for (QWidget* control : std::initializer_list<QWidget*>{v.customTextTonePopupButton, v.backgroundSolidColorWell,
                 v.floatingBlockSolidColorWell, v.backgroundSolidHexField, v.floatingBlockSolidHexField,
                 v.resetBackgroundSolidColorButton, v.resetFloatingBlockSolidColorButton}) {
            EXPECT_FALSE(control->isEnabled()) << mode;
        }
        // The font colour shown is the one in effect: light text on the dark theme.
        if (mode != 0) {
            // The stored tone is 0 throughout, so in mode 2 the pop-up shows something other than
            // the stored value: index 1, the light text of the dark theme.
            EXPECT_EQ(v.customTextTonePopupButton->currentIndex(), mode == 2 ? 1 : 0) << mode;
        }
    }
    // Outside custom mode a solid-colour edit is ignored and the field re-synced.
    const QString shown = v.backgroundSolidHexField->text();
    // Sets the text and calls the handler directly, so the handler itself has to refuse the edit;
    // the disabled field alone would not prove that.
    v.backgroundSolidHexField->setText("#112233");
    c.viewPage().backgroundSolidHexFieldCommitted(v.backgroundSolidHexField);
    EXPECT_FALSE(theme.hasStoredBackgroundSolidColor());
    EXPECT_EQ(v.backgroundSolidHexField->text(), shown);
    v.customTextTonePopupButton->setCurrentIndex(1);
    c.viewPage().customTextToneSelectionChanged(v.customTextTonePopupButton);
    // The stored tone stays 0 for later use in custom mode, even though the pop-up shows 1 for the
    // dark theme.
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 0);
    EXPECT_EQ(v.customTextTonePopupButton->currentIndex(), 1); // the dark theme's light text

    // Custom, chosen in the pop-up: enabled at once; the resets only with a stored colour.
    v.appearanceModePopupButton->setCurrentIndex(3);
    emit v.appearanceModePopupButton->activated(3);
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 3);
    EXPECT_TRUE(v.customTextTonePopupButton->isEnabled());
    EXPECT_TRUE(v.backgroundSolidColorWell->isEnabled());
    EXPECT_TRUE(v.floatingBlockSolidHexField->isEnabled());
    // Custom mode alone does not enable this button: there is no stored background colour to
    // remove yet.
    EXPECT_FALSE(v.resetBackgroundSolidColorButton->isEnabled());
    v.backgroundSolidHexField->setText("#112233");
    c.viewPage().backgroundSolidHexFieldCommitted(v.backgroundSolidHexField);
    EXPECT_TRUE(theme.hasStoredBackgroundSolidColor());
    EXPECT_TRUE(v.resetBackgroundSolidColorButton->isEnabled());
    // The two solid colours are kept apart: storing the background leaves the floating block's
    // reset disabled.
    EXPECT_FALSE(v.resetFloatingBlockSolidColorButton->isEnabled());
    v.floatingBlockSolidColorWell->pickColor(QColor(0x44, 0x55, 0x66));
    EXPECT_TRUE(theme.hasStoredFloatingBlockSolidColor());
    // Index 0 is the restoring button.
    f.answers = {0};
    v.resetBackgroundSolidColorButton->click();
    EXPECT_EQ(f.alerts.back().message, "恢复默认背景颜色？");
    // The reset removes the stored colour, so hasStored turns false and the button goes off with
    // it.
    EXPECT_FALSE(theme.hasStoredBackgroundSolidColor());
    EXPECT_FALSE(v.resetBackgroundSolidColorButton->isEnabled());

    // The same choice that was ignored under the dark theme is stored now that mode 3 is in
    // effect.
    v.customTextTonePopupButton->setCurrentIndex(1);
    c.viewPage().customTextToneSelectionChanged(v.customTextTonePopupButton);
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 1);
    v.waveformChannelLayoutPopupButton->setCurrentIndex(2);
    c.viewPage().waveformChannelLayoutSelectionChanged(v.waveformChannelLayoutPopupButton);
    EXPECT_EQ(MVStoredWaveformChannelLayout(), 2);
}

// Two setups in one test: first without a main window, where the page works on the stored layout
// itself, then with commands installed, where it passes the work on.
TEST(MVSettingsViewPage, WindowLayoutWithAndWithoutAMainWindow)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    const MVSettingsViewPageControls& v = f.view();
    EXPECT_FALSE(v.saveCurrentWindowLayoutAsDefaultButton->isEnabled());
    EXPECT_FALSE(v.restoreSystemDefaultWindowLayoutButton->isEnabled());
    // Called past the disabled button, the command still has nothing to save and answers with a
    // beep.
    c.viewPage().saveCurrentWindowLayoutAsStartupDefault();
    EXPECT_EQ(f.beeps, 1);

    // Written straight to the store, so the controls are synced by hand on the next line. The
    // restore button needs such a stored layout while there is no main window.
    ASSERT_TRUE(MVStoreCustomDefaultMainWindowLayout(900, 600, 250));
    c.syncStartupWindowLayoutControls();
    EXPECT_TRUE(v.restoreSystemDefaultWindowLayoutButton->isEnabled());
    // Cancels the first alert. The second click below has no answer queued and so restores, which
    // removes the stored layout.
    f.answers = {1};
    v.restoreSystemDefaultWindowLayoutButton->click();
    EXPECT_TRUE(MVHasStoredCustomDefaultMainWindowLayout()) << "cancelled";
    v.restoreSystemDefaultWindowLayoutButton->click();
    EXPECT_EQ(f.alerts.back().message, "恢复系统默认窗口大小？");
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
    EXPECT_FALSE(v.restoreSystemDefaultWindowLayoutButton->isEnabled());

    // The checkbox stores its flag and posts nothing.
    NotificationCounter posts({MVInterfaceThemeModeDidChangeNotification, MVAccentThemeDidChangeNotification});
    // The counter listens to the two notifications named above, so an empty count means that
    // neither was sent by the click.
    v.restoreLastWindowLayoutCheckbox->click();
    EXPECT_TRUE(MVStoredRestoresLastMainWindowLayoutOnLaunch());
    EXPECT_TRUE(posts.counts.empty());

    // With a main window the commands go to it.
    int saves = 0;
    int restores = 0;
    // The first function reports whether a main window exists; the others save and restore its
    // layout. Installing them updates both buttons at once.
    c.setMainWindowLayoutCommands({[] { return true; }, [&] { ++saves; }, [&] { ++restores; }});
    EXPECT_TRUE(v.saveCurrentWindowLayoutAsDefaultButton->isEnabled());
    // Enabled although the custom layout was removed above: with a main window present, a stored
    // layout is no longer required.
    EXPECT_TRUE(v.restoreSystemDefaultWindowLayoutButton->isEnabled());
    v.saveCurrentWindowLayoutAsDefaultButton->click();
    f.answers = {0};
    v.restoreSystemDefaultWindowLayoutButton->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(restores, 1);
}

// The alerts and panels are recorded in order and checked by index: alert 0 is the failed import,
// 1 the export and 2 the good import. An additional alert in between would shift them.
TEST(MVSettingsViewPage, AppearancePresets)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    QWidget* page = c.pageViewForSection(MVSettingsSection::View);
    // Files here lie outside the preset library, so the check on the library folder can tell
    // whether the failed import copied anything in.
    const fs::path outside = MVTest::makeTemporaryDirectory("settings-appearance");

    // A file that is no preset: the failure alert, nothing changed.
    const fs::path junk = outside / "junk.morvanetheme";
    MVTest::writeFileText(junk, "not json");
    // What the next file panel returns, in place of a user's choice.
    f.panelAnswers = {MVURL::fileURLWithPath(junk.string())};
    buttonTitled(page, "导入预设")->click();
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "导入外观预设失败");
    EXPECT_FALSE(f.alerts[0].informativeText.empty());
    EXPECT_EQ(f.panels[0].title, "导入外观预设");
    EXPECT_FALSE(fs::exists(fs::path(MVAppearancePreset::presetLibraryDirectoryURL().path()) / "junk.morvanetheme"));

    // Export: the proposed name, an extension added.
    MVSetStoredWindowMaterialOpacity(0.4);
    // The chosen path has no extension; the export writes "Look.morvanetheme" beside it.
    f.panelAnswers = {MVURL::fileURLWithPath((outside / "Look").string())};
    buttonTitled(page, "导出当前")->click();
    EXPECT_EQ(f.panels[1].proposedName, "Morvane Appearance.morvanetheme");
    EXPECT_EQ(f.panels[1].allowedExtension, "morvanetheme");
    EXPECT_TRUE(fs::exists(outside / "Look.morvanetheme"));
    EXPECT_EQ(f.alerts[1].message, "外观预设已导出");

    // "Restore Default" applies the Default preset without an alert.
    buttonTitled(page, "恢复默认")->click();
    // Still the two alerts from the failed import and the export, so restoring asked nothing,
    // while the opacity went from 0.4 back to 0.
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(MVStoredWindowMaterialOpacity(), 0);

    // Imported with its report; dropped without one.
    f.panelAnswers = {MVURL::fileURLWithPath((outside / "Look.morvanetheme").string())};
    buttonTitled(page, "导入预设")->click();
    // The imported preset reaches the store and also the page, whose label reads 40% without a
    // sync by hand.
    EXPECT_DOUBLE_EQ(MVStoredWindowMaterialOpacity(), 0.4);
    EXPECT_EQ(f.alerts[2].message, "外观预设已导入");
    EXPECT_EQ(f.view().windowMaterialOpacityValueLabel->text(), "40%");
    // Back to 0 first, or the dropped file would leave nothing to observe.
    MVSetStoredWindowMaterialOpacity(0);
    // Emits the drop signal itself. The preset is applied again, but the alert count stays at
    // three.
    emit c.contentView()->filesDropped({MVURL::fileURLWithPath((outside / "Look.morvanetheme").string())});
    EXPECT_DOUBLE_EQ(MVStoredWindowMaterialOpacity(), 0.4);
    EXPECT_EQ(f.alerts.size(), 3u);
}

// Runs the column block against the store in memory, so the test can look at what the page wrote
// and change it without the track table. Visibility, order and width ratios are taken in turn,
// each returned to its default before the next.
TEST(MVSettingsViewPage, TrackColumnRows)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    const MVSettingsViewPageControls& v = f.view();
    const std::vector<std::string> catalog = f.columns->optionalIdentifiersInDisplayOrder();
    // Asserted and not just expected, because the lookups by identifier below depend on these
    // rows.
    ASSERT_EQ(v.renderedTrackColumnPreferenceOrder, catalog);
    ASSERT_EQ(v.trackColumnVisibilityCheckboxesByIdentifier.size(), 13u);
    for (const std::string& identifier : catalog) {
        EXPECT_EQ(v.trackColumnVisibilityCheckboxesByIdentifier.at(identifier)->isChecked(),
            f.columns->defaultVisibleIdentifiers().count(identifier) == 1)
            << identifier;
    }
    EXPECT_FALSE(v.resetTrackColumnsButton->isEnabled());
    // The ends of the list: the first row cannot go up and the last cannot go down.
    EXPECT_FALSE(v.trackColumnMoveUpButtonsByIdentifier.at("track-artist")->isEnabled());
    EXPECT_TRUE(v.trackColumnMoveDownButtonsByIdentifier.at("track-artist")->isEnabled());
    EXPECT_FALSE(v.trackColumnMoveDownButtonsByIdentifier.at("track-recording-device")->isEnabled());

    // Every box off: an empty set is stored; the six defaults back: the stored set is removed.
    QCheckBox* artist = v.trackColumnVisibilityCheckboxesByIdentifier.at("track-artist");
    for (const auto& [identifier, box] : v.trackColumnVisibilityCheckboxesByIdentifier) {
        if (box->isChecked()) {
            box->click();
        }
    }
    // Equal only if a set is stored and it is empty; an optional without a value would fail here.
    EXPECT_EQ(f.columns->visible, std::set<std::string>{});
    EXPECT_TRUE(v.resetTrackColumnsButton->isEnabled());
    EXPECT_EQ(v.trackColumnVisibilityCheckboxesByIdentifier.at("track-artist"), artist) << "a tick rebuilds no row";
    for (const std::string& identifier : f.columns->defaultVisibleIdentifiers()) {
        v.trackColumnVisibilityCheckboxesByIdentifier.at(identifier)->click();
    }
    // The store in memory keeps any set it is handed, so it was the page that recognised the six
    // defaults and passed no value.
    EXPECT_FALSE(f.columns->visible.has_value());
    EXPECT_FALSE(v.resetTrackColumnsButton->isEnabled());

    // Notes up: first, the order stored, the rows rebuilt; down again: the order removed.
    v.trackColumnMoveUpButtonsByIdentifier.at("track-notes")->click();
    ASSERT_TRUE(f.columns->order.has_value());
    EXPECT_EQ(f.columns->order->front(), "track-notes");
    EXPECT_EQ(v.renderedTrackColumnPreferenceOrder->front(), "track-notes");
    EXPECT_FALSE(v.trackColumnMoveUpButtonsByIdentifier.at("track-notes")->isEnabled());
    EXPECT_TRUE(v.resetTrackColumnsButton->isEnabled());
    v.trackColumnMoveDownButtonsByIdentifier.at("track-notes")->click();
    // Moving down from first place gives the catalog order again, which the store turns into no
    // stored order.
    EXPECT_FALSE(f.columns->order.has_value());
    EXPECT_EQ(v.renderedTrackColumnPreferenceOrder, catalog);
    // Moves past either end do nothing.
    c.viewPage().moveTrackColumnPreferenceUp(v.trackColumnMoveUpButtonsByIdentifier.at("track-artist"));
    c.viewPage().moveTrackColumnPreferenceWithButton(nullptr, 1);
    EXPECT_FALSE(f.columns->order.has_value());

    // Width ratios stored in the track table: the notification enables the reset.
    f.columns->widthRatios = true;
    f.columns->post();
    EXPECT_TRUE(v.resetTrackColumnsButton->isEnabled());
    // Cancels once and leaves the flag alone; the click after that falls back to the restoring
    // answer.
    f.answers = {1};
    v.resetTrackColumnsButton->click();
    EXPECT_TRUE(f.columns->widthRatios) << "cancelled";
    v.resetTrackColumnsButton->click();
    EXPECT_EQ(f.alerts.back().message, "恢复歌曲分栏默认设置？");
    EXPECT_FALSE(f.columns->widthRatios);
    EXPECT_FALSE(v.resetTrackColumnsButton->isEnabled());
}

// A slot title too wide for one line breaks where its two lines come out most even: between
// words (the dictionary words of Japanese and Chinese, Korean at its space), never leaving one
// character alone on a line ("ビデオウインド / ウ" was the greedy break).
TEST(MVSettingsToolbarSlotButton, WideTitlesBreakIntoEvenLinesBetweenWords)
{
    // Fonts and widgets need a running QApplication, and this test has no fixture to provide one.
    MVTest::uiTestApplication();
    struct Case {
        const char* title;
        QStringList lines;
    };
    // "ビデオウインドウ" splits after three characters, 3 and 5, since that is where a word ends. A space
    // at the break belongs to neither line, and "設定" fits as it is and stays whole.
    const Case cases[] = {
        {"ビデオウインドウ", {"ビデオ", "ウインドウ"}},
        {"音频输出设备", {"音频", "输出设备"}},
        {"비디오 윈도우", {"비디오", "윈도우"}},
        {"ZUNO モード", {"ZUNO", "モード"}},
        {"設定", {"設定"}},
    };
    MVSettingsToolbarSlotButton button;
    QFont font = QApplication::font("QPushButton");
    // A fixed pixel size keeps the breaks from depending on the platform's default font size.
    font.setPixelSize(16);
    button.setFont(font);
    // Tall enough for two lines and a little more, so the wide titles have room to wrap.
    button.resize(MVSettingsToolbarSlotButton::kWidth,
        MVSettingsToolbarSlotButton::heightForTitleHeight(2 * QFontMetrics(font).lineSpacing() + 8));
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.title);
        button.setTitle(title, {});
        EXPECT_EQ(button.titleLines(), c.lines);
        for (const QString& line : button.titleLines()) {
            // Measured with the fractional metrics, so that a line a fraction too wide is not
            // rounded into fitting.
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), button.titleRect().width()) << line.toStdString();
        }
        EXPECT_TRUE(button.titleFits());
        // The static height must agree with the lines really drawn: above one line of text plus 4
        // pixels exactly when the title takes two.
        EXPECT_EQ(MVSettingsToolbarSlotButton::titleHeight(font, title) > QFontMetrics(font).height() + 4,
            c.lines.size() == 2);
    }
}

// Checks the ten slot buttons in their default arrangement, then changes one through its menu and
// counts the notifications.
TEST(MVSettingsViewPage, ToolbarSlots)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    const MVSettingsViewPageControls& v = f.view();
    ASSERT_EQ(v.toolbarSlotButtons.size(), 10u);
    std::vector<QString> titles;
    for (const auto& button : v.toolbarSlotButtons) {
        titles.push_back(button->text());
        // 96 wide, all of one height, as tall as a line of title under the symbol needs in Chinese;
        // the whole title shows.
        EXPECT_EQ(button->size(), v.toolbarSlotButtons[0]->size());
        EXPECT_EQ(button->width(), 96);
        // Strictly lower than two lines would need, so these Chinese titles get the height for
        // one.
        EXPECT_LT(button->height(),
            MVSettingsToolbarSlotButton::heightForTitleHeight(
                2 * QFontMetrics(QApplication::font("QPushButton")).lineSpacing()));
        // The list holds guarded pointers to a general button type, so the cast is needed before
        // asking whether the title fits.
        auto* slot = qobject_cast<MVSettingsToolbarSlotButton*>(button.data());
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->titleFits()) << button->text().toStdString();
    }
    EXPECT_EQ(
        titles, (std::vector<QString>{"ZUNO 模式", "视频窗", "无", "无", "无", "无", "音叉", "矩阵", "主题", "设置"}));
    EXPECT_EQ(v.toolbarSlotButtons[9]->toolTip(), "点击选择第 10 个工具栏格子的功能");
    EXPECT_TRUE(v.toolbarSlotButtons[2]->icon().isNull()) << "none shows its title alone";
    EXPECT_FALSE(v.toolbarSlotButtons[1]->icon().isNull());

    // The menu of slot 3: seven functions, the current one checked.
    std::unique_ptr<QMenu> menu = c.viewPage().toolbarSlotMenuForButton(v.toolbarSlotButtons[2]);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "选择工具栏功能");
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(items[2]->text(), "视频窗");
    NotificationCounter posts({MVToolbarConfigurationDidChangeNotification});
    // Just the action is passed, so the item itself has to carry both its slot and its function.
    c.viewPage().toolbarSlotMenuItemSelected(items[2]);
    // A function may sit in two slots: choosing it for the third does not take it from the second.
    EXPECT_EQ(v.toolbarSlotButtons[1]->text(), "视频窗");
    EXPECT_EQ(v.toolbarSlotButtons[2]->text(), "视频窗");
    EXPECT_EQ(posts[MVToolbarConfigurationDidChangeNotification], 1);
    c.viewPage().toolbarSlotMenuItemSelected(items[2]);
    EXPECT_EQ(posts[MVToolbarConfigurationDidChangeNotification], 1) << "the same function again";

    // Bad slots and items do nothing.
    QPushButton stray;
    // The ten slots have indexes 0 to 9, so a button named "10" matches none of them and gets no
    // menu.
    stray.setObjectName("10");
    EXPECT_EQ(c.viewPage().toolbarSlotMenuForButton(&stray), nullptr);
    // An action made outside the menu carries no slot, so selecting it must change nothing and
    // post nothing, just like a null one.
    QAction bare("x");
    c.viewPage().toolbarSlotMenuItemSelected(&bare);
    c.viewPage().toolbarSlotMenuItemSelected(nullptr);
    EXPECT_EQ(posts[MVToolbarConfigurationDidChangeNotification], 1);
}

// An accent change must restyle the page without sending the reader back to the top, while a
// language change does start there.
TEST(MVSettingsViewPage, AnAccentChangeKeepsTheScrollOffset)
{
    ViewFixture f;
    MVSettingsWindowController& c = *f.controller;
    // Small enough that the page is taller than the visible area, which gives the scroll bar a
    // range.
    c.window()->resize(760, 500);
    c.showWindowAndActivate();
    c.displaySelectedSection(MVSettingsSection::View);
    // Lets the layout finish first; until then the scroll bar's maximum cannot be relied on.
    QApplication::processEvents();
    QScrollBar* bar = c.contentScrollArea()->verticalScrollBar();
    // QScrollBar clamps a value to its maximum. With a shorter range the bar would stop below 400
    // and the later comparison would fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(400);
    const MVSettingsViewPageControls& v = f.view();
    v.accentHexField->setText("#3366CC");
    c.viewPage().accentHexFieldCommitted(v.accentHexField);
    EXPECT_EQ(MVHexStringFromColor(MVThemeManager::sharedManager().storedAccentColor()), "#3366CC");
    EXPECT_EQ(bar->value(), 400);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::View));
    // A language change still starts at the top.
    MVSetStoredAppLanguage(1);
    // Gives queued work a chance to run before the offset is read. The scroll bar is asked for
    // again instead of reusing bar.
    QApplication::processEvents();
    EXPECT_EQ(c.contentScrollArea()->verticalScrollBar()->value(), 0);
}
