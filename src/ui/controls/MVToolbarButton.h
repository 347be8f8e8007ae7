#pragma once

// The control panel's toolbar buttons: an image-only button that draws its symbol image tinted
// with a content tint (the accent for an active slot, the secondary label colour otherwise) and
// dimmed while disabled, plus the pure rules that decide each slot's look: which identifiers
// act, the appearance-mode button's symbol and text, and a slot's whole presentation from the
// state of the features behind it. GUI thread only for the button; the rules anywhere.

#include <QAbstractButton>
#include <QColor>
#include <cstdint>
#include <string>

#include "ui/controls/MVSymbolImages.h"

// False exactly for "none"; every other text (empty and unknown ones too) counts as actionable.
bool MVToolbarIdentifierIsActionable(const std::string& identifier);
// The appearance-mode button's localized text and symbol for an interface theme mode (0 follow
// the system, 1 light, 2 dark, 3 custom; any other value reads as 0).
std::string MVAppearanceModeTooltip(int64_t mode);
std::string MVAppearanceModeSymbolName(int64_t mode);

// Localized help texts of the stateful slots.
std::string MVTuningForkButtonHelpText(bool tuningForkActive);
std::string MVZUNOModeButtonHelpText(bool zunoModeEnabled);
std::string MVVideoWindowToggleButtonHelpText(bool canToggle, bool videoWindowVisible);

// What a slot's button shows, from the state of the features behind the slots.
struct MVToolbarFeatureState {
    bool zunoModeEnabled = false;
    bool videoWindowVisible = false;
    bool canToggleVideoWindowVisibility = false;
    bool tuningForkActive = false;
    bool tuningForkAvailable = false; // the tone resource exists
    int64_t interfaceThemeMode = 0;
};
struct MVToolbarSlotPresentation {
    bool hidden = true; // not actionable
    bool enabled = false; // actionable and available
    bool active = false;
    bool actionable = false;
    std::string text; // accessibility label and title, and hover help when actionable
    std::string symbolName; // "" for a hidden slot
};
// `hasAction`: the identifier names an action (unknown identifiers have none and stay hidden).
MVToolbarSlotPresentation MVToolbarSlotPresentationForIdentifier(
    const std::string& identifier, bool hasAction, const MVToolbarFeatureState& state);

class MVToolbarButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit MVToolbarButton(QWidget* parent = nullptr);

    // The image is drawn at its point size, centred; a template image takes the tint.
    void setSymbolImage(const MVSymbolImage& image);
    const MVSymbolImage& symbolImage() const { return m_image; }
    void setContentTintColor(const QColor& color);
    QColor contentTintColor() const { return m_tint; }
    // Both accessibility texts at once (the label is the name, the title the description).
    void setAccessibilityTexts(const std::string& text);

    QSize sizeHint() const override;

    // The opacity the image is drawn with: 1 enabled, dimmed while disabled.
    static constexpr double kDisabledOpacity = 0.35;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MVSymbolImage m_image;
    QColor m_tint;
};
