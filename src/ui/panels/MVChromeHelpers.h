#pragma once

// What the drawn chrome of the main window shares: the light or dark appearance of a widget,
// the system colours in both appearances, colour resolution and blending on plain sRGB
// quadruples, the rounded-rectangle path with a choice of corners, the two timing curves and
// durations of the tempo chrome, and the colour of the window background material.
//
// Coordinates are Qt's: y grows downwards. The corner set keeps the bit values the chrome has
// always used, named after a y axis that points up: 1 is the bottom-left corner, 2 the
// bottom-right, 4 the top-left and 8 the top-right; 15 rounds all four.
//
// GUI thread only, except the timing curves, which are made once and safe from any thread.

#include <QColor>
#include <QEasingCurve>
#include <QEvent>
#include <QPainterPath>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <optional>

#include "services/MVThemeManager.h"
#include "ui/controls/MVQColor.h"

class QWidget;

// The four appearance names a widget may carry; they collapse to light and dark.
enum class MVAppearanceName { Aqua, DarkAqua, VibrantLight, VibrantDark };

// Gives `widget` (and everything inside it that has none of its own) an appearance, or takes it
// back (none: follow the parent, then the application). Every widget of the subtree receives
// an effective-appearance change event.
void MVSetWidgetAppearance(QWidget* widget, std::optional<MVAppearanceName> appearance);
// The appearance set on the widget or its nearest ancestor; none when none is set.
std::optional<MVAppearanceName> MVWidgetOwnAppearance(const QWidget* widget);
// The application's appearance: the theme manager's light or dark for the current theme mode.
MVAppearanceName MVApplicationEffectiveAppearance();
// The widget's appearance, else the application's.
MVAppearanceName MVWidgetEffectiveAppearance(const QWidget* widget);
// The event type sent to a subtree whose appearance changed.
QEvent::Type MVEffectiveAppearanceChangeEventType();
// True for the events after which a drawn component re-resolves its colours: our own appearance
// change, and palette changes (the application palette follows the theme mode).
bool MVIsEffectiveAppearanceChangeEvent(const QEvent* event);

// Dark for DarkAqua and VibrantDark; none means the application's appearance.
bool MVInterfacePanelsAppearanceIsDark(std::optional<MVAppearanceName> appearance);
bool MVInterfacePanelsAppearanceIsDark(const QWidget* widget);
// The same test under the names the other components use.
inline bool MVControlPanelAppearanceIsDark(const QWidget* widget)
{
    return MVInterfacePanelsAppearanceIsDark(widget);
}
inline bool MVArtworkCoverAppearanceIsDark(const QWidget* widget)
{
    return MVInterfacePanelsAppearanceIsDark(widget);
}
inline bool MVMainWindowAppearanceIsDark(const QWidget* widget)
{
    return MVInterfacePanelsAppearanceIsDark(widget);
}

// A colour with a light and a dark value (the system colours are such colours).
struct MVDynamicColor {
    MVThemeColor light;
    MVThemeColor dark;
    const MVThemeColor& forDark(bool dark) const { return dark ? this->dark : light; }
};

enum class MVSystemColor { Label, SecondaryLabel, TertiaryLabel, WindowBackground };
const MVDynamicColor& MVSystemDynamicColor(MVSystemColor color);

// The dynamic colour as it looks under the appearance (none: the application's); none for none.
std::optional<MVThemeColor> MVInterfacePanelsResolvedColorForAppearance(
    const std::optional<MVDynamicColor>& color, std::optional<MVAppearanceName> appearance);
// from + (to − from) × t per component, alpha included; t clamped to 0..1 (NaN counts as 0);
// a missing colour is fully transparent black.
MVThemeColor MVInterfacePanelsBlendColor(
    const std::optional<MVThemeColor>& from, const std::optional<MVThemeColor>& to, double fraction);

// white(w, a) and the same colour with another alpha.
inline MVThemeColor MVWhite(double white, double alpha)
{
    return {white, white, white, alpha};
}

// A closed path around `rect` whose chosen corners are quarter circles of radius
// min(radius, half the shorter side), at least 0 (NaN: half the shorter side); the other
// corners are square. None for an empty rectangle.
std::optional<QPainterPath> MVCreateRoundedRectPath(const QRectF& rect, double radius, uint64_t corners);
inline constexpr uint64_t MVAllCorners = 15;

// The tempo chrome's timing: text fades and outline animations.
inline constexpr double MVTempoChromeTextFadeDuration = 0.18;
inline constexpr double MVTempoChromeOutlineAnimationDuration = 0.22;
// Cubic Bézier curves with control points (0.24, 0.72), (0.18, 1.0) and (0.18, 0.84), (0.18, 1.0).
const QEasingCurve& MVTempoChromeTextFadeTimingFunction();
const QEasingCurve& MVTempoChromeOutlineTimingFunction();

// A list over a panel draws no background of its own: the panel shows through its rows.
class QAbstractItemView;
void MVMakeListBackgroundClear(QAbstractItemView* list);

// Calls `apply` with whether the view's appearance is dark now and after every appearance
// change of the view (our own event or a palette change); for views whose text colours are
// their own and would otherwise keep the appearance they were made in. Owned by the view.
void MVFollowEffectiveAppearance(QWidget* view, std::function<void(bool dark)> apply);
