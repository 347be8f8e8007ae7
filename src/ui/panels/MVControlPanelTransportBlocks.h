#pragma once

// The control panel's transport block (previous, seek back, play or pause, seek forward, next
// in a 223 × 45 glass block, the row inset 10 at the sides and 8 above and below, 16 between
// buttons) and its playback-mode block (a 16-point button centred in a 29-point glass block,
// itself centred in a 29 × 45 host so it sits on the transport block's middle). The buttons
// are borderless, tinted with the accent colour and carry their labels as accessible names
// and hover help. The seek buttons follow the stored rewind and forward steps. What the
// buttons do is the caller's to connect. GUI thread only.

#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/controls/MVSymbolImages.h"

class MVFloatingGlassContainerView;

// Attaches hover help to a view (none: no hover help).
using MVControlPanelHoverHelpSetter = std::function<void(QWidget* view, const std::string& text)>;

inline constexpr double MVTransportRowSpacing = 16.0;
inline constexpr int MVTransportBlockWidth = 223;
inline constexpr int MVTransportBlockHeight = 45;
inline constexpr int MVTransportButtonSize = 29;
inline constexpr int MVTransportPlayButtonSize = 23;

// "gobackward.N" / "goforward.N" and "Back N Seconds" / "Forward N Seconds" for a step.
std::string MVTransportSeekSymbolName(bool forward, int64_t seconds);
std::string MVTransportSeekAccessibilityLabel(bool forward, int64_t seconds);

// Sets the symbol image (template, tinted with the button's "contentTintColor") and records the
// symbol's name and size in the button's "symbolName" and "symbolPointSize" properties.
void MVApplyControlPanelSymbol(QAbstractButton* button, const std::string& symbolName,
    const MVSymbolConfiguration& configuration, const std::string& description, double width = 0, double height = 0);

struct MVControlPanelTransportBlock {
    MVFloatingGlassContainerView* block = nullptr;
    QToolButton* previousButton = nullptr;
    QToolButton* rewindSeekButton = nullptr;
    QToolButton* playPauseButton = nullptr;
    QToolButton* forwardSeekButton = nullptr;
    QToolButton* nextButton = nullptr;
};
MVControlPanelTransportBlock MVMakeControlPanelTransportBlock(
    QWidget* parent, const MVControlPanelHoverHelpSetter& hoverHelp);

// Both seek buttons from the stored steps: 24.6-point semibold symbols drawn 25.84 points
// square, labels as accessible names and hover help. Nothing unless both buttons exist.
void MVUpdateTransportSeekButtonPresentation(
    QAbstractButton* rewind, QAbstractButton* forward, const MVControlPanelHoverHelpSetter& hoverHelp);

struct MVControlPanelPlaybackModeBlock {
    QWidget* host = nullptr;
    MVFloatingGlassContainerView* glass = nullptr;
    QToolButton* button = nullptr;
};
MVControlPanelPlaybackModeBlock MVMakeControlPanelPlaybackModeBlock(
    QWidget* parent, const MVSymbolConfiguration& symbolConfiguration, const MVControlPanelHoverHelpSetter& hoverHelp);
