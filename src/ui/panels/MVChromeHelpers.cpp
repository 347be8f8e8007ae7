/*
 * Decides light or dark for a widget from a property on it or its nearest ancestor that has one,
 * with the application theme as fallback. A change is stored first and then announced through the
 * widget tree with a registered event; receivers respond by asking for the appearance again, as
 * they do for Qt's palette events. The colour, path and curve functions keep no state beyond
 * constants built on first use, and callers combine them with the resolved appearance.
 */
#include "ui/panels/MVChromeHelpers.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAppearanceProperty = "mvAppearanceName";

double clamp01(double value)
{
    // std::clamp does not filter NaN, so it is mapped to 0 first.
    if (std::isnan(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

QEasingCurve bezier(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Qt starts the spline at (0, 0); ending the segment at (1, 1) makes it a complete easing
    // curve.
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

} // namespace

void MVSetWidgetAppearance(QWidget* widget, std::optional<MVAppearanceName> appearance)
{
    if (widget == nullptr) {
        return;
    }
    // An invalid QVariant removes the property, so the widget inherits again. The property must be
    // set before the events go out, because sendEvent runs the handlers at once and they read it.
    widget->setProperty(kAppearanceProperty, appearance ? QVariant(int(*appearance)) : QVariant());
    QEvent event(MVEffectiveAppearanceChangeEventType());
    QCoreApplication::sendEvent(widget, &event);
    // findChildren covers all descendants, not just direct children. One with an appearance of its
    // own is told too, but still resolves to its own.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        QEvent childEvent(MVEffectiveAppearanceChangeEventType());
        QCoreApplication::sendEvent(child, &childEvent);
    }
}

std::optional<MVAppearanceName> MVWidgetOwnAppearance(const QWidget* widget)
{
    // The nearest valid entry wins, and a number outside the enum is passed over in favour of the
    // next ancestor. parentWidget() also leads from a dialog to its parent window, so a dialog
    // inherits from there. A null widget skips the loop and gives none.
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        const QVariant value = current->property(kAppearanceProperty);
        if (value.isValid()) {
            const int name = value.toInt();
            if (name >= 0 && name <= int(MVAppearanceName::VibrantDark)) {
                return MVAppearanceName(name);
            }
        }
    }
    return std::nullopt;
}

MVAppearanceName MVApplicationEffectiveAppearance()
{
    return MVThemeAppearanceIsDark(MVThemeAppearance::Current) ? MVAppearanceName::DarkAqua : MVAppearanceName::Aqua;
}

MVAppearanceName MVWidgetEffectiveAppearance(const QWidget* widget)
{
    return MVWidgetOwnAppearance(widget).value_or(MVApplicationEffectiveAppearance());
}

QEvent::Type MVEffectiveAppearanceChangeEventType()
{
    // registerEventType() hands out a new number per call; the static keeps one for the process,
    // without which senders and receivers would not match.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool MVIsEffectiveAppearanceChangeEvent(const QEvent* event)
{
    // Qt's palette events count as well, since a change of the system or application palette does
    // not send the registered type.
    return event != nullptr
        && (event->type() == MVEffectiveAppearanceChangeEventType() || event->type() == QEvent::PaletteChange
            || event->type() == QEvent::ApplicationPaletteChange);
}

bool MVInterfacePanelsAppearanceIsDark(std::optional<MVAppearanceName> appearance)
{
    const MVAppearanceName name = appearance.value_or(MVApplicationEffectiveAppearance());
    return name == MVAppearanceName::DarkAqua || name == MVAppearanceName::VibrantDark;
}

bool MVInterfacePanelsAppearanceIsDark(const QWidget* widget)
{
    return MVInterfacePanelsAppearanceIsDark(MVWidgetEffectiveAppearance(widget));
}

const MVDynamicColor& MVSystemDynamicColor(MVSystemColor color)
{
    static const MVDynamicColor label{MVWhite(0, 0.847), MVWhite(1, 0.847)};
    static const MVDynamicColor secondary{MVWhite(0, 0.498), MVWhite(1, 0.549)};
    static const MVDynamicColor tertiary{MVWhite(0, 0.259), MVWhite(1, 0.247)};
    static const MVDynamicColor window{MVWhite(0.925, 1), MVWhite(0.196, 1)};
    switch (color) {
    case MVSystemColor::Label:
        return label;
    case MVSystemColor::SecondaryLabel:
        return secondary;
    case MVSystemColor::TertiaryLabel:
        return tertiary;
    case MVSystemColor::WindowBackground:
        // The window colour is returned after the switch, so a value outside the enum gets it too.
        break;
    }
    return window;
}

std::optional<MVThemeColor> MVInterfacePanelsResolvedColorForAppearance(
    const std::optional<MVDynamicColor>& color, std::optional<MVAppearanceName> appearance)
{
    if (!color) {
        return std::nullopt;
    }
    return color->forDark(MVInterfacePanelsAppearanceIsDark(appearance));
}

MVThemeColor MVInterfacePanelsBlendColor(
    const std::optional<MVThemeColor>& from, const std::optional<MVThemeColor>& to, double fraction)
{
    // The fraction is limited to 0 … 1, and a missing colour counts as transparent black. Blending
    // from none to opaque red at 0.5 therefore gives red 0.5 at alpha 0.5, a darker red and not
    // just a fainter one.
    const double t = clamp01(fraction);
    const MVThemeColor a = from.value_or(MVThemeColor{0, 0, 0, 0});
    const MVThemeColor b = to.value_or(MVThemeColor{0, 0, 0, 0});
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
        a.alpha + (b.alpha - a.alpha) * t};
}

std::optional<QPainterPath> MVCreateRoundedRectPath(const QRectF& rect, double radius, uint64_t corners)
{
    if (rect.isEmpty()) {
        return std::nullopt;
    }
    const QRectF r = rect.normalized();
    const double half = std::min(r.width(), r.height()) * 0.5;
    // The radius is limited to half the shorter side, so opposite arcs meet at most: 14 in a 100 ×
    // 20 rectangle becomes 10. NaN gives the full half, a capsule shape.
    const double limited = std::isnan(radius) ? half : std::max(0.0, std::min(radius, half));
    const auto cornerRadius = [&](uint64_t bit) { return (corners & bit) != 0 ? limited : 0.0; };
    // Bits named with y up: 1 bottom-left, 2 bottom-right, 4 top-left, 8 top-right.
    const double bottomLeft = cornerRadius(1);
    const double bottomRight = cornerRadius(2);
    const double topLeft = cornerRadius(4);
    const double topRight = cornerRadius(8);
    const double left = r.left();
    const double right = r.right();
    const double top = r.top();
    const double bottom = r.bottom();

    // Starting on the bottom edge and running as the corners are listed: bottom-right, top-right,
    // top-left, bottom-left.
    QPainterPath path;
    // Starts where the bottom-left arc will end, so the last arc closes the outline onto this
    // point.
    path.moveTo(left + bottomLeft, bottom);
    path.lineTo(right - bottomRight, bottom);
    if (bottomRight > 0) {
        // arcTo counts angles counter-clockwise from three o'clock, with 270 at the bottom. This
        // quarter runs from the bottom edge to the right edge, starting where the line before it
        // stopped; the next corners start at 0, 90 and 180.
        path.arcTo(
            QRectF(right - 2 * bottomRight, bottom - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 270, 90);
    } else {
        path.lineTo(right, bottom);
    }
    path.lineTo(right, top + topRight);
    if (topRight > 0) {
        path.arcTo(QRectF(right - 2 * topRight, top, 2 * topRight, 2 * topRight), 0, 90);
    } else {
        path.lineTo(right, top);
    }
    path.lineTo(left + topLeft, top);
    if (topLeft > 0) {
        path.arcTo(QRectF(left, top, 2 * topLeft, 2 * topLeft), 90, 90);
    } else {
        path.lineTo(left, top);
    }
    path.lineTo(left, bottom - bottomLeft);
    if (bottomLeft > 0) {
        path.arcTo(QRectF(left, bottom - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 180, 90);
    } else {
        path.lineTo(left, bottom);
    }
    // Closing joins the last corner to the first point, so a stroke has no loose ends there.
    path.closeSubpath();
    return path;
}

const QEasingCurve& MVTempoChromeTextFadeTimingFunction()
{
    static const QEasingCurve curve = bezier(QPointF(0.24, 0.72), QPointF(0.18, 1.0));
    return curve;
}

const QEasingCurve& MVTempoChromeOutlineTimingFunction()
{
    // Both control points lie well above the diagonal, so the outline covers most of its way early
    // and then settles slowly.
    static const QEasingCurve curve = bezier(QPointF(0.18, 0.84), QPointF(0.18, 1.0));
    return curve;
}

void MVMakeListBackgroundClear(QAbstractItemView* list)
{
    if (list == nullptr) {
        return;
    }
    QPalette palette = list->palette();
    // Qt picks the colour group by window focus and enabled state; with one group left out, the
    // opaque background would return when the window loses focus or the list is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
    }
    list->setPalette(palette);
    list->setAutoFillBackground(false);
    // The viewport is a widget of its own with its own fill flag, so clearing the list's flag is
    // not enough.
    list->viewport()->setAutoFillBackground(false);
}

namespace {

// Lets a view follow the appearance without a subclass, by filtering its events. The view is the
// parent and deletes the follower with itself, so the pointer stays valid while the filter is in
// use.
class MVAppearanceFollower : public QObject {
public:
    MVAppearanceFollower(QWidget* view, std::function<void(bool)> apply)
        : QObject(view)
        , m_view(view)
        , m_apply(std::move(apply))
    {
        view->installEventFilter(this);
        // Applies the current appearance at once, as no event may come before the view is first
        // shown.
        run();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && MVIsEffectiveAppearanceChangeEvent(event)) {
            run();
        }
        // Returning false lets the view handle the event itself as well.
        return false;
    }

private:
    void run()
    {
        // Setting a palette in `apply` sends a palette change of its own.
        if (m_running || !m_apply) {
            return;
        }
        m_running = true;
        m_apply(MVInterfacePanelsAppearanceIsDark(m_view));
        m_running = false;
    }

    QWidget* m_view;
    std::function<void(bool)> m_apply;
    bool m_running = false;
};

} // namespace

void MVFollowEffectiveAppearance(QWidget* view, std::function<void(bool dark)> apply)
{
    // Each call adds another follower beside earlier ones. The callback is kept as long as the
    // view lives, so whatever it captures must last that long; for a null view it is not run at
    // all.
    if (view != nullptr) {
        new MVAppearanceFollower(view, std::move(apply));
    }
}
