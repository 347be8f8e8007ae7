/*
 * Decides what a list cell shows and in which colours, using free colour functions and a cell
 * value that drives two text drawings. Text, font, insets and stored decorations go in through
 * configure, colours through updateAppearance, and paint then draws both results over the same
 * bounds. Decoration setters only store values, so they have to run before configure to take
 * effect there. The selected text colours depend on the luminance of the theme's accent selection
 * colour, while the row's state decides whether they are used.
 */
#include "ui/tracktable/MVListTableCellView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "services/MVThemeManager.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

// Undoes the sRGB transfer curve for a component in 0..1, because luminance weights apply to
// linear light. A component of 0.5 gives about 0.214, not 0.5.
double linearised(double component)
{
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

// Replaces the colour's alpha rather than multiplying it, so a colour that is already translucent
// ends up at exactly the given value.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

bool accentNeedsLightForeground()
{
    return MVListSelectionNeedsLightForeground(MVQColor(MVThemeManager::sharedManager().accentSelectionColor()));
}

} // namespace

double MVListRelativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) + 0.0722 * linearised(rgb.blueF());
}

// The bound is exclusive: 0.48 itself gives false. Pure red, at 0.2126, takes a light foreground;
// pure green, at 0.7152, does not.
bool MVListLuminanceNeedsLightForeground(double luminance)
{
    return luminance < 0.48;
}

bool MVListSelectionNeedsLightForeground(const QColor& color)
{
    return MVListLuminanceNeedsLightForeground(MVListRelativeLuminance(color));
}

QColor MVListLabelColor(bool dark)
{
    return MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark));
}

QColor MVListSecondaryLabelColor(bool dark)
{
    return MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark));
}

QColor MVListSelectedPrimaryTextColor(bool dark)
{
    return accentNeedsLightForeground() ? QColor(Qt::white) : MVListLabelColor(dark);
}

QColor MVListSelectedSecondaryTextColor(bool dark)
{
    return accentNeedsLightForeground() ? withAlpha(Qt::white, 0.72) : withAlpha(MVListSecondaryLabelColor(dark), 0.92);
}

double MVClampedUnitProgress(double progress)
{
    // Tested before the clamp because std::clamp passes NaN through. Positive infinity also
    // becomes 0, not 1.
    if (!std::isfinite(progress)) {
        return 0;
    }
    return std::clamp(progress, 0.0, 1.0);
}

QColor MVInterpolatedColor(const QColor& start, const QColor& end, double progress)
{
    const double p = MVClampedUnitProgress(progress);
    // The ends return the given colour untouched, so no conversion or rounding can make it differ
    // from its source.
    if (p <= 0) {
        return start;
    }
    if (p >= 1) {
        return end;
    }
    const QColor s = start.toRgb();
    const QColor e = end.toRgb();
    // Alpha is blended like the other channels: from 0.5 to 0.72 at progress 0.5 gives 0.61.
    auto mix = [p](double a, double b) { return float(a + (b - a) * p); };
    return QColor::fromRgbF(
        mix(s.redF(), e.redF()), mix(s.greenF(), e.greenF()), mix(s.blueF(), e.blueF()), mix(s.alphaF(), e.alphaF()));
}

QColor MVManagedPlaylistAccentBarBaseColor()
{
    return MVQColor(MVThemeManager::sharedManager().accentColor());
}

bool MVListAppearanceIsDark(const QWidget* widget)
{
    return MVMainWindowAppearanceIsDark(widget);
}

// Starts with the unselected colours of the light appearance, so the drawings have colours before
// a row's state is known.
MVListTableCellView::MVListTableCellView()
    : m_displayFont(MVListDefaultFont())
{
    m_trailingDrawingView.setAlignment(int(Qt::AlignRight));
    updateAppearance(nullptr, {}, false);
}

bool MVListTableCellView::configure(
    const QString& text, const QString& trailingText, const QFont& font, int alignment, const MVEdgeInsets& insets)
{
    m_displayText = text.isNull() ? QString("") : text;
    m_trailingText = trailingText.isNull() ? QString("") : trailingText;
    m_displayFont = font;
    m_displayAlignment = alignment;
    m_contentInsets = insets;

    MVEdgeInsets primary = insets;
    // Both lines are painted into the same bounds, so the primary one must reserve the trailing
    // width. With a right inset of 8 and a trailing text 31.2 wide, its inset becomes 8 + 10 + 32
    // = 50.
    if (!m_trailingText.isEmpty()) {
        // The primary text stops 10 pixels before the trailing text begins.
        primary.right = insets.right + 10 + std::ceil(QFontMetricsF(m_displayFont).horizontalAdvance(m_trailingText));
    }
    // The |= form runs every setter even after one has reported a change; a short-circuiting ||
    // would leave later values stale.
    bool changed = false;
    changed |= m_drawingView.setText(m_displayText);
    changed |= m_drawingView.setFont(m_displayFont);
    changed |= m_drawingView.setAlignment(m_displayAlignment);
    changed |= m_drawingView.setTextInsets(primary);
    changed |= m_drawingView.setLeadingSymbolText(m_leadingSymbolText);
    changed |= m_drawingView.setLeadingSymbolWidth(m_leadingSymbolWidth);
    changed |= m_drawingView.setLeadingSymbolHorizontalOffset(m_leadingSymbolOffset);
    changed |= m_drawingView.setLeadingAccentBarWidth(m_showsLeadingAccentBar ? 3 : 0);
    changed |= m_drawingView.setIndicatorColors(m_indicatorColors);

    changed |= m_trailingDrawingView.setText(m_trailingText);
    changed |= m_trailingDrawingView.setFont(m_displayFont);
    changed |= m_trailingDrawingView.setAlignment(int(Qt::AlignRight));
    changed |= m_trailingDrawingView.setTextInsets(insets);
    return changed;
}

// Gives a switch, not a fraction: coverage of 0.01 at the point already yields 1. The point must
// be in row coordinates, as the row's function expects.
double MVListTableCellView::selectionProgress(const MVListCellRowState* row, QPointF pointInRow)
{
    if (!row || !row->selected) {
        return 0;
    }
    if (!row->textProgressForPoint) {
        return 1;
    }
    return row->textProgressForPoint(pointInRow) > 0 ? 1 : 0;
}

// The result is a snapshot of the theme, so it must be built again after the accent or appearance
// changes.
MVListCellColors MVListCellColors::forAppearance(bool dark)
{
    MVListCellColors colors;
    colors.normalText = MVListLabelColor(dark);
    colors.normalSymbol = MVListSecondaryLabelColor(dark);
    colors.normalTrailingText = withAlpha(colors.normalText, 0.5);
    colors.selectedText = MVListSelectedPrimaryTextColor(dark);
    colors.selectedTrailingText = MVListSelectedSecondaryTextColor(dark);
    colors.accentBarBase = MVManagedPlaylistAccentBarBaseColor();
    return colors;
}

bool MVListTableCellView::updateAppearance(const MVListCellRowState* row, const QRectF& cellRectInRow, bool dark)
{
    return updateAppearance(row, cellRectInRow, MVListCellColors::forAppearance(dark));
}

bool MVListTableCellView::updateAppearance(
    const MVListCellRowState* row, const QRectF& cellRectInRow, const MVListCellColors& colors)
{
    // Stored even while the row is unselected; a change in these alone is not reported, since
    // nothing drawn differs.
    m_selectedTextColor = colors.selectedText;
    m_selectedSymbolColor = colors.selectedText;
    m_selectedTrailingTextColor = colors.selectedTrailingText;
    // The centre of the cell's rectangle is the one point tested, so all parts of the cell switch
    // together. A null row counts as unselected.
    const double progress = selectionProgress(row, cellRectInRow.center());

    bool changed = false;
    changed |= m_drawingView.setTextColor(MVInterpolatedColor(colors.normalText, m_selectedTextColor, progress));
    changed |= m_drawingView.setLeadingSymbolColor(
        MVInterpolatedColor(colors.normalSymbol, m_selectedSymbolColor, progress));
    if (m_showsLeadingAccentBar) {
        changed |= m_drawingView.setLeadingAccentBarColor(
            MVInterpolatedColor(colors.accentBarBase, m_selectedTextColor, progress));
        // Width is set here as well as in configure, so a bar switched on or off since then shows
        // correctly after an appearance update alone.
        changed |= m_drawingView.setLeadingAccentBarWidth(3);
    } else {
        changed |= m_drawingView.setLeadingAccentBarColor(std::nullopt);
        changed |= m_drawingView.setLeadingAccentBarWidth(0);
    }
    changed |= m_trailingDrawingView.setTextColor(
        MVInterpolatedColor(colors.normalTrailingText, m_selectedTrailingTextColor, progress));
    return changed;
}

void MVListTableCellView::paint(QPainter& painter, const QRectF& bounds) const
{
    m_drawingView.paint(painter, bounds);
    m_trailingDrawingView.paint(painter, bounds);
}
