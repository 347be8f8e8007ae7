#pragma once

// The routing matrix view's model rules and geometry as pure functions: role-key and meter-level
// normalisation, the fixed grid (21-point cells, a row label band, a row number column, a column
// number row under a band of slanted column labels), the slanted labels' bounds and the header
// height they need, the visible row and column ranges of a redraw area, the intrinsic size, the
// cell animation easing, and the colour arithmetic of the drawing (sRGB, not premultiplied).
// Points are device-independent pixels; y grows downward. No widget needed: any thread.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVValue.h"
#include "services/MVThemeManager.h"

inline constexpr double kMVOutputMatrixCellSize = 21.0;
inline constexpr double kMVOutputMatrixRowLabelX = 12.0;
inline constexpr double kMVOutputMatrixRowLabelWidth = 46.0;
inline constexpr double kMVOutputMatrixBodyX = 79.0;
inline constexpr double kMVOutputMatrixColumnLabelAngle = -57.0; // degrees
inline constexpr double kMVOutputMatrixSelectionAnimationDuration = 0.32; // seconds
inline constexpr double kMVOutputMatrixGridLineWidth = 1.0;

using MVOutputMatrixMeterLevels = std::map<std::string, double>;

// Trimmed of white space and line ends, upper case; "" for a blank key.
std::string MVOutputMatrixNormalizedRoleKey(std::string_view roleKey);
// 0 for anything but a non-boolean number, and for NaN and infinities; else clamped to 0..1.
double MVOutputMatrixSanitizedLinearMeterLevel(const MVValue& value);
// Sanitised levels under normalised keys; blank keys dropped.
MVOutputMatrixMeterLevels MVOutputMatrixNormalizedMeterLevelsDictionary(const MVValue::Dictionary& levels);
// The same for the levels the player reports per source role.
MVOutputMatrixMeterLevels MVOutputMatrixNormalizedMeterLevelsDictionary(const std::map<std::string, float>& levels);

double MVOutputMatrixDegreesToRadians(double degrees);
// The bounding box of `rect` turned by `degrees` about the origin (positive turns x toward y).
QRectF MVOutputMatrixBoundsForRotatedRect(const QRectF& rect, double degrees);
// A column label's slanted bounds for its measured size: zero for a label that measures nothing,
// else the rectangle (−4, −4, ⌈width⌉, ⌈height⌉) turned by −57°.
QRectF MVOutputMatrixRotatedColumnLabelBounds(const QSizeF& measuredSize);
// The height of the slanted label band: ⌈6 + tallest + 8⌉, 0 when no label takes height.
double MVOutputMatrixHeaderHeightForLabelBounds(const std::vector<QRectF>& labelBounds);

// A run of rows or columns; location MVNotFound (length 0) when nothing is visible.
struct MVOutputMatrixRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const MVOutputMatrixRange&) const = default;
};

// The grid for a number of rows, columns and a header height. Every rectangle is the zero
// rectangle when there are no rows or no columns, or the index is outside the grid.
struct MVOutputMatrixLayout {
    size_t rowCount = 0;
    size_t columnCount = 0;
    double headerHeight = 0;

    QRectF bodyGridRect() const;
    QRectF rowLabelGridRect() const;
    QRectF rowIndexGridRect() const;
    QRectF columnIndexGridRect() const;
    // 1-based row and column: body cells; column 0 the row number cells; row 0 the column
    // number cells.
    QRectF visualCellRect(size_t row, size_t column) const;
    // 0-based body cell.
    QRectF cellRect(size_t row, size_t column) const;
    QRectF rowLabelRect(size_t row) const;
    QRectF columnHeaderHighlightRect(size_t column) const;
    // Where a column's slanted label is drawn from: its lowest point 8 points above the column
    // number row, centred on the column.
    QPointF columnLabelAnchor(size_t column, const QRectF& labelBounds) const;
    // The column number cell, its highlight and its slanted label, grown by 3.
    QRectF columnHeaderDirtyRect(size_t column, const QRectF& labelBounds) const;
    QSizeF intrinsicContentSize() const;
    MVOutputMatrixRange visibleRowRange(const QRectF& rect, const QRectF& grid) const;
    MVOutputMatrixRange visibleColumnRange(const QRectF& rect, const QRectF& grid) const;
    // The 0-based body cell under a point (minimum edges inside, maximum edges outside).
    bool resolveCellAtPoint(const QPointF& point, size_t* row, size_t* column) const;
};

// 4x³ below one half, else 1 − (2 − 2x)³ / 2; x clamped to 0..1.
double MVOutputMatrixEaseInOutCubic(double x);

// Source-over of two straight-alpha colours; clear when the result has no alpha.
MVThemeColor MVOutputMatrixCompositeColorOverColor(const MVThemeColor& top, const MVThemeColor& bottom);
// Component-wise, the fraction clamped to 0..1.
MVThemeColor MVOutputMatrixInterpolatedColor(const MVThemeColor& from, const MVThemeColor& to, double fraction);
// −60 dB and below show nothing, 0 dB fills the meter.
double MVOutputMatrixMeterFillFractionForLinearLevel(double level);
// The meter bar's width for a meter rectangle width: ⌊width × fraction⌋ but at least 1, 0 when
// the level shows nothing.
double MVOutputMatrixMeterBarWidth(double meterWidth, double level);
// Horizontal lines every 21 points from the grid's top, then vertical lines every 21 points.
void MVOutputMatrixAppendGridLines(QPainterPath* path, size_t rowCount, size_t columnCount, const QRectF& grid);
