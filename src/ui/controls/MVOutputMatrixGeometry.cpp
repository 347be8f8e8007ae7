/*
 * Computes the matrix's rectangles, ranges, meter values and colours from plain arguments, keeping
 * no state. Column label sizes become slanted bounds, the tallest of these gives the header
 * height, and the layout derives its rectangles from that height and the row and column counts.
 * bodyGridRect is the base: the label and number strips are placed against it and turn empty with
 * it. Hit testing and the visible ranges run the other way, from points and areas back to indexes.
 */
#include "ui/controls/MVOutputMatrixGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/MVChannelRoleKeys.h"
#include "platform/MVNotFound.h"

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kCell = kMVOutputMatrixCellSize;

// Union that ignores empty rectangles, as the grown redraw areas want.
QRectF unionIgnoringEmpty(const QRectF& a, const QRectF& b)
{
    if (a.isEmpty()) {
        return b;
    }
    if (b.isEmpty()) {
        return a;
    }
    return a.united(b);
}

// Floors the start and ceils the end so that partly covered cells count. With the grid at 79 and
// an area from 100 to 130, 21 / 21 gives first 1 and 51 / 21 gives end 3: two cells from index 1.
// An area past the grid yields location `count` with length 0, not MVNotFound.
MVOutputMatrixRange visibleRange(double rectMin, double rectMax, double gridMin, size_t count)
{
    const double first = std::floor(std::max(0.0, rectMin - gridMin) / kCell);
    const double end = std::ceil(std::max(0.0, rectMax - gridMin) / kCell);
    // Limited to the count while still a double, so a huge coordinate cannot overflow the integer
    // cast.
    const int64_t clampedFirst = static_cast<int64_t>(std::min(first, static_cast<double>(count)));
    const int64_t clampedEnd = std::max(static_cast<int64_t>(std::min(end, static_cast<double>(count))), clampedFirst);
    return {clampedFirst, clampedEnd - clampedFirst};
}

} // namespace

std::string MVOutputMatrixNormalizedRoleKey(std::string_view roleKey)
{
    return MVNormalizedRoleKey(roleKey);
}

double MVOutputMatrixSanitizedLinearMeterLevel(const MVValue& value)
{
    double level = 0;
    if (const int64_t* integer = value.integerIf()) {
        level = static_cast<double>(*integer);
    } else if (const double* real = value.realIf()) {
        level = *real;
    } else {
        return 0; // booleans, texts and everything else
    }
    // Comes before the clamp, which would let NaN through and turn positive infinity into a full
    // level.
    if (!std::isfinite(level)) {
        return 0;
    }
    return std::clamp(level, 0.0, 1.0);
}

MVOutputMatrixMeterLevels MVOutputMatrixNormalizedMeterLevelsDictionary(const MVValue::Dictionary& levels)
{
    MVOutputMatrixMeterLevels result;
    for (const auto& [key, value] : levels) {
        std::string normalized = MVOutputMatrixNormalizedRoleKey(key);
        // When two keys normalise to the same text, the one visited later overwrites the other.
        if (!normalized.empty()) {
            result[std::move(normalized)] = MVOutputMatrixSanitizedLinearMeterLevel(value);
        }
    }
    return result;
}

MVOutputMatrixMeterLevels MVOutputMatrixNormalizedMeterLevelsDictionary(const std::map<std::string, float>& levels)
{
    MVValue::Dictionary values;
    for (const auto& [key, level] : levels) {
        // Wrapped as a real value so that both overloads share one set of rules for keys and
        // levels.
        values[key] = MVValue(static_cast<double>(level));
    }
    return MVOutputMatrixNormalizedMeterLevelsDictionary(values);
}

double MVOutputMatrixDegreesToRadians(double degrees)
{
    return degrees * 0.017453292519943295;
}

QRectF MVOutputMatrixBoundsForRotatedRect(const QRectF& rect, double degrees)
{
    const double theta = MVOutputMatrixDegreesToRadians(degrees);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    // The corners are turned one by one and their extremes taken: at 90 degrees the rectangle (0,
    // 0, 2, 1) becomes (-1, 0, 1, 2).
    for (const QPointF& p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const double x = p.x() * c - p.y() * s;
        const double y = p.x() * s + p.y() * c;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

QRectF MVOutputMatrixRotatedColumnLabelBounds(const QSizeF& measuredSize)
{
    // Both sides must be nothing; a label with height but no width still gets bounds.
    if (measuredSize.width() <= kEpsilon && measuredSize.height() <= kEpsilon) {
        return {};
    }
    const QRectF rect(-4, -4, std::ceil(measuredSize.width()), std::ceil(measuredSize.height()));
    return MVOutputMatrixBoundsForRotatedRect(rect, kMVOutputMatrixColumnLabelAngle);
}

double MVOutputMatrixHeaderHeightForLabelBounds(const std::vector<QRectF>& labelBounds)
{
    double tallest = 0;
    for (const QRectF& bounds : labelBounds) {
        tallest = std::max(tallest, bounds.height());
    }
    // A label measuring 40 by 14 stands about 41.17 high when slanted, so the band is ⌈55.17⌉ =
    // 56.
    return tallest > kEpsilon ? std::ceil(6 + tallest + 8) : 0;
}

QRectF MVOutputMatrixLayout::bodyGridRect() const
{
    if (rowCount == 0 || columnCount == 0) {
        return {};
    }
    // The extra cell above the body holds the column numbers. Across, the strips touch exactly:
    // labels from 12 to 58, row numbers from 58 to 79, then the body, so the three constants must
    // change together.
    return {kMVOutputMatrixBodyX, headerHeight + kCell, kCell * static_cast<double>(columnCount),
        kCell * static_cast<double>(rowCount)};
}

QRectF MVOutputMatrixLayout::rowLabelGridRect() const
{
    const QRectF body = bodyGridRect();
    if (body.isEmpty()) {
        return {};
    }
    return {kMVOutputMatrixRowLabelX, body.y(), kMVOutputMatrixRowLabelWidth, body.height()};
}

QRectF MVOutputMatrixLayout::rowIndexGridRect() const
{
    const QRectF body = bodyGridRect();
    if (body.isEmpty()) {
        return {};
    }
    return {body.x() - kCell, body.y(), kCell, body.height()};
}

QRectF MVOutputMatrixLayout::columnIndexGridRect() const
{
    const QRectF body = bodyGridRect();
    if (body.isEmpty()) {
        return {};
    }
    return {body.x(), body.y() - kCell, body.width(), kCell};
}

QRectF MVOutputMatrixLayout::visualCellRect(size_t row, size_t column) const
{
    // Indexes are 1-based here, so row == rowCount is still valid; the corner at (0, 0) belongs to
    // no strip and has no cell.
    if (rowCount == 0 || columnCount == 0 || row > rowCount || column > columnCount || (row == 0 && column == 0)) {
        return {};
    }
    if (row >= 1 && column >= 1) {
        const QRectF body = bodyGridRect();
        return {body.x() + kCell * static_cast<double>(column - 1), body.y() + kCell * static_cast<double>(row - 1),
            kCell, kCell};
    }
    if (column == 0) {
        const QRectF numbers = rowIndexGridRect();
        return {numbers.x(), numbers.y() + kCell * static_cast<double>(row - 1), kCell, kCell};
    }
    const QRectF numbers = columnIndexGridRect();
    return {numbers.x() + kCell * static_cast<double>(column - 1), numbers.y(), kCell, kCell};
}

QRectF MVOutputMatrixLayout::cellRect(size_t row, size_t column) const
{
    // Range checks are left to visualCellRect: row == rowCount becomes rowCount + 1 there and
    // gives the zero rectangle.
    return visualCellRect(row + 1, column + 1);
}

QRectF MVOutputMatrixLayout::rowLabelRect(size_t row) const
{
    const QRectF grid = rowLabelGridRect();
    if (grid.isEmpty() || row >= rowCount) {
        return {};
    }
    return {grid.x(), grid.y() + kCell * static_cast<double>(row), grid.width(), kCell};
}

QRectF MVOutputMatrixLayout::columnHeaderHighlightRect(size_t column) const
{
    if (column >= columnCount) {
        return {};
    }
    return visualCellRect(0, column + 1);
}

QPointF MVOutputMatrixLayout::columnLabelAnchor(size_t column, const QRectF& labelBounds) const
{
    const QRectF cell = visualCellRect(0, column + 1);
    // Subtracting the bounds' bottom puts the lowest point in place: with the number cell at y 56
    // and a bottom of 5, the anchor is at 43 and the label ends at 48.
    return {cell.x() + 0.5 * cell.width(), cell.y() - 8 - (labelBounds.y() + labelBounds.height())};
}

QRectF MVOutputMatrixLayout::columnHeaderDirtyRect(size_t column, const QRectF& labelBounds) const
{
    const QRectF highlight = columnHeaderHighlightRect(column);
    if (highlight.isEmpty()) {
        return {};
    }
    const QRectF labelArea = labelBounds.translated(columnLabelAnchor(column, labelBounds));
    // The column number cell is the highlight rectangle itself.
    return unionIgnoringEmpty(highlight, labelArea).adjusted(-3, -3, 3, 3);
}

QSizeF MVOutputMatrixLayout::intrinsicContentSize() const
{
    if (rowCount == 0 || columnCount == 0) {
        return {86, 28};
    }
    // Leaves 28 points free to the right of the body and below it: two columns end at 79 + 42 =
    // 121, and the width is 86 + 63 = 149.
    return {86 + kCell * static_cast<double>(columnCount + 1),
        28 + headerHeight + kCell * static_cast<double>(rowCount + 1)};
}

MVOutputMatrixRange MVOutputMatrixLayout::visibleRowRange(const QRectF& rect, const QRectF& grid) const
{
    // An empty area is told apart by MVNotFound, so callers test the location before they loop.
    if (rect.isEmpty() || grid.isEmpty()) {
        return {MVNotFound, 0};
    }
    return visibleRange(rect.top(), rect.bottom(), grid.top(), rowCount);
}

MVOutputMatrixRange MVOutputMatrixLayout::visibleColumnRange(const QRectF& rect, const QRectF& grid) const
{
    if (rect.isEmpty() || grid.isEmpty()) {
        return {MVNotFound, 0};
    }
    return visibleRange(rect.left(), rect.right(), grid.left(), columnCount);
}

bool MVOutputMatrixLayout::resolveCellAtPoint(const QPointF& point, size_t* row, size_t* column) const
{
    const QRectF grid = bodyGridRect();
    if (grid.isEmpty() || point.x() < grid.left() || point.x() >= grid.right() || point.y() < grid.top()
        || point.y() >= grid.bottom()) {
        return false;
    }
    const double c = std::floor((point.x() - grid.x()) / kCell);
    const double r = std::floor((point.y() - grid.y()) / kCell);
    // Checked again after the division, whose rounding could reach the count for a point just
    // inside the far edge.
    if (r < 0 || c < 0 || r >= static_cast<double>(rowCount) || c >= static_cast<double>(columnCount)) {
        return false;
    }
    // The outputs are written only on a hit, and either may be null.
    if (row != nullptr) {
        *row = static_cast<size_t>(r);
    }
    if (column != nullptr) {
        *column = static_cast<size_t>(c);
    }
    return true;
}

double MVOutputMatrixEaseInOutCubic(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    // The halves meet at 0.5, where both formulas give 0.5, so the motion has no jump.
    if (x < 0.5) {
        return 4 * x * x * x;
    }
    const double f = 2 - 2 * x;
    return 1 - f * f * f / 2;
}

MVThemeColor MVOutputMatrixCompositeColorOverColor(const MVThemeColor& top, const MVThemeColor& bottom)
{
    const double alpha = top.alpha + bottom.alpha * (1 - top.alpha);
    // Guards the division by alpha in mix. White at alpha 0.5 over opaque black gives alpha 1 and
    // components of 0.5.
    if (alpha <= kEpsilon) {
        return {0, 0, 0, 0};
    }
    const auto mix = [&](double t, double b) { return (t * top.alpha + b * bottom.alpha * (1 - top.alpha)) / alpha; };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), alpha};
}

MVThemeColor MVOutputMatrixInterpolatedColor(const MVThemeColor& from, const MVThemeColor& to, double fraction)
{
    // NaN is caught first because std::clamp would return it unchanged and spoil each component.
    const double t = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (t <= kEpsilon) {
        return from;
    }
    // The end colour is returned as it is, free of the rounding in a + (b - a) * t.
    if (t == 1) {
        return to;
    }
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return {lerp(from.red, to.red), lerp(from.green, to.green), lerp(from.blue, to.blue), lerp(from.alpha, to.alpha)};
}

double MVOutputMatrixMeterFillFractionForLinearLevel(double level)
{
    if (std::isnan(level)) {
        return 0;
    }
    level = std::clamp(level, 0.0, 1.0);
    // Keeps zero away from the logarithm, which would be minus infinity.
    if (level <= kEpsilon) {
        return 0;
    }
    const double decibels = 20 * std::log10(level);
    if (!std::isfinite(decibels)) {
        return 0;
    }
    // Maps -60..0 dB onto 0..1: a level of 0.1 is -20 dB and fills 40 / 60, about 0.67, of the
    // meter.
    return std::clamp((decibels + 60) / 60, 0.0, 1.0);
}

double MVOutputMatrixMeterBarWidth(double meterWidth, double level)
{
    const double fraction = MVOutputMatrixMeterFillFractionForLinearLevel(level);
    if (fraction <= kEpsilon || meterWidth <= kEpsilon) {
        return 0;
    }
    // For a width of 44 and a level of 0.1 this is ⌊29.33⌋ = 29; the floor of 1 keeps a faint
    // level visible.
    return std::max(std::floor(meterWidth * fraction), 1.0);
}

void MVOutputMatrixAppendGridLines(QPainterPath* path, size_t rowCount, size_t columnCount, const QRectF& grid)
{
    if (path == nullptr || grid.isEmpty() || rowCount == 0 || columnCount == 0) {
        return;
    }
    // The bound is inclusive: n rows need n + 1 lines to close the grid.
    for (size_t i = 0; i <= rowCount; ++i) {
        const double y = grid.top() + kCell * static_cast<double>(i);
        path->moveTo(grid.left(), y);
        path->lineTo(grid.right(), y);
    }
    for (size_t j = 0; j <= columnCount; ++j) {
        const double x = grid.left() + kCell * static_cast<double>(j);
        path->moveTo(x, grid.top());
        path->lineTo(x, grid.bottom());
    }
}
