#pragma once

// The View page's free functions and the small interfaces it reaches the rest of the program
// through: the main window's layout commands (the application wires them; without them the
// page acts as with no main window) and the track table's column preferences (the track table
// supplies them; without them the column block lists no rows). GUI thread only, except the
// pure functions.

#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/MVThemeManager.h"

class MVAccentSlider;
class MVSettingsColorWell;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// True exactly in the custom theme mode (3).
bool MVSettingsAllowsCustomThemeEditing();
// 50 within 2.5 of 50 (both ends included), else the value; NaN stays NaN.
double MVSettingsShadowDepthSliderValueSnappingToDefaultDetent(double value);
// "#RRGGBB" or "RRGGBB" with white space around, any case; as in strtoul's base-16 reading,
// a leading "0X" inside the six characters is a prefix ("0X12AB" is #0012AB).
std::optional<MVThemeColor> MVColorFromHexString(const std::optional<std::string>& text);
// "#RRGGBB", components rounded half away from zero; "#000000" for none.
std::string MVHexStringFromColor(const std::optional<MVThemeColor>& color);
// Every component within 0.0005 (strictly); two absent colours match, one absent does not.
bool MVColorsMatchInSRGB(const std::optional<MVThemeColor>& a, const std::optional<MVThemeColor>& b);
// "%ld%%" of the fraction × 100, rounded half away from zero.
std::string MVSettingsPercentTextForFraction(double fraction);

// What the layout buttons ask of the main window.
struct MVSettingsMainWindowLayoutCommands {
    std::function<bool()> hasMainWindow;
    std::function<void()> saveCurrentWindowLayoutAsStartupDefault;
    std::function<void()> restoreSystemDefaultWindowLayout;
};

// The track table's column preferences as the column block uses them.
class MVSettingsTrackColumnPreferences {
public:
    virtual ~MVSettingsTrackColumnPreferences() = default;
    // The optional columns in catalog order (the title column is never among them).
    virtual std::vector<std::string> optionalIdentifiersInDisplayOrder() const = 0;
    virtual std::set<std::string> defaultVisibleIdentifiers() const = 0;
    // None when nothing usable is stored.
    virtual std::optional<std::set<std::string>> storedVisibleIdentifiers() const = 0;
    // None removes the stored set; posts the column notification when it changed.
    virtual bool setStoredVisibleIdentifiers(const std::optional<std::set<std::string>>& identifiers) = 0;
    virtual std::optional<std::vector<std::string>> storedOrderedIdentifiers() const = 0;
    // The catalog order itself removes the stored order.
    virtual bool setStoredOrderedIdentifiers(const std::vector<std::string>& identifiers) = 0;
    virtual bool hasStoredWidthRatios() const = 0;
    // Removes the visible set, the width ratios and the order; true when any existed.
    virtual bool resetStoredPresentationPreferences() = 0;
    virtual std::string localizedTitle(const std::string& identifier) const = 0;
};

// The stored order's optional identifiers (no repeats), then the others in catalog order.
std::vector<std::string> MVSettingsResolvedTrackColumnOrder(
    const std::optional<std::vector<std::string>>& stored, const std::vector<std::string>& catalog);

// The View page's controls, replaced at every page build.
struct MVSettingsViewPageControls {
    QPointer<QComboBox> appearanceModePopupButton;
    QPointer<QComboBox> customTextTonePopupButton;
    QPointer<MVAccentSlider> windowMaterialOpacitySlider;
    QPointer<QLabel> windowMaterialOpacityValueLabel;
    QPointer<MVAccentSlider> floatingBlockMaterialOpacitySlider;
    QPointer<QLabel> floatingBlockMaterialOpacityValueLabel;
    QPointer<MVAccentSlider> floatingBlockShadowDepthSlider;
    QPointer<QLabel> floatingBlockShadowDepthValueLabel;
    QPointer<QComboBox> waveformChannelLayoutPopupButton;
    QPointer<MVSettingsColorWell> accentColorWell;
    QPointer<QLineEdit> accentHexField;
    QPointer<QPushButton> resetAccentButton;
    QPointer<MVSettingsColorWell> backgroundSolidColorWell;
    QPointer<QLineEdit> backgroundSolidHexField;
    QPointer<QPushButton> resetBackgroundSolidColorButton;
    QPointer<MVSettingsColorWell> floatingBlockSolidColorWell;
    QPointer<QLineEdit> floatingBlockSolidHexField;
    QPointer<QPushButton> resetFloatingBlockSolidColorButton;
    QPointer<QCheckBox> restoreLastWindowLayoutCheckbox;
    QPointer<QPushButton> saveCurrentWindowLayoutAsDefaultButton;
    QPointer<QPushButton> restoreSystemDefaultWindowLayoutButton;

    // Track columns and toolbar slots.
    std::map<std::string, QPointer<QCheckBox>> trackColumnVisibilityCheckboxesByIdentifier;
    std::map<std::string, QPointer<QPushButton>> trackColumnMoveUpButtonsByIdentifier;
    std::map<std::string, QPointer<QPushButton>> trackColumnMoveDownButtonsByIdentifier;
    QPointer<QWidget> trackColumnPreferenceRowsStackView;
    std::optional<std::vector<std::string>> renderedTrackColumnPreferenceOrder;
    QPointer<QPushButton> resetTrackColumnsButton;
    std::vector<QPointer<QPushButton>> toolbarSlotButtons;
};
