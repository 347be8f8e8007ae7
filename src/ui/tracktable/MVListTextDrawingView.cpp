/*
 * Lays out and paints one cell of list text with its bar, symbol and tag dots. The setters only
 * store values and report changes; geometry is derived from the bounds at each call, and paint
 * asks the same rectangle methods that callers can query. Those methods place parts from the left,
 * and paint alone mirrors them for a right-to-left painter. Measuring and eliding go through
 * mv_layout, whose one-entry cache is shared by textRect and displayedText, so a paint measures
 * its text at most once.
 */
#include "ui/tracktable/MVListTextDrawingView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/panels/MVChromeHelpers.h"

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The tolerance is absolute and tiny, about 2.2e-16, so from 1 upwards only identical values count
// as equal; it absorbs rounding noise only near zero.
bool storeDouble(double& stored, double value)
{
    if (std::fabs(stored - value) < kEpsilon) {
        return false;
    }
    stored = value;
    return true;
}

template <typename T> bool storeValue(T& stored, const T& value)
{
    if (stored == value) {
        return false;
    }
    stored = value;
    return true;
}

QFont symbolFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    return font;
}

// Vertical bits are dropped because paint places the line itself and adds AlignTop; an alignment
// of 0 means left.
Qt::Alignment horizontalAlignment(int alignment)
{
    const Qt::Alignment horizontal = Qt::Alignment(alignment) & Qt::AlignHorizontal_Mask;
    return horizontal ? horizontal : Qt::AlignLeft;
}

} // namespace

QFont MVListDefaultFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

// Both colours start from the `light` member of the system colours and change only through their
// setters, so a caller with another appearance has to set them.
MVListTextDrawingView::MVListTextDrawingView()
    : m_font(MVListDefaultFont())
    , m_textColor(MVQColor(MVSystemDynamicColor(MVSystemColor::Label).light))
    , m_leadingSymbolColor(MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).light))
{
}

bool MVListTextDrawingView::setText(const QString& text)
{
    return storeValue(m_text, text.isNull() ? QString("") : text);
}

bool MVListTextDrawingView::setFont(const QFont& font)
{
    return storeValue(m_font, font);
}

// An invalid colour fails the first test, so nothing is stored and the answer is false.
bool MVListTextDrawingView::setTextColor(const QColor& color)
{
    return color.isValid() && storeValue(m_textColor, color);
}

bool MVListTextDrawingView::setLeadingSymbolText(const QString& text)
{
    return storeValue(m_leadingSymbolText, text.isNull() ? QString("") : text);
}

bool MVListTextDrawingView::setLeadingSymbolColor(const QColor& color)
{
    return color.isValid() && storeValue(m_leadingSymbolColor, color);
}

bool MVListTextDrawingView::setLeadingSymbolWidth(double width)
{
    return storeDouble(m_leadingSymbolWidth, width);
}

bool MVListTextDrawingView::setLeadingSymbolHorizontalOffset(double offset)
{
    return storeDouble(m_leadingSymbolHorizontalOffset, offset);
}

// Unlike the text and symbol colours, an invalid colour here isn't ignored: it becomes none and
// removes the bar.
bool MVListTextDrawingView::setLeadingAccentBarColor(const std::optional<QColor>& color)
{
    std::optional<QColor> value = color && color->isValid() ? color : std::nullopt;
    return storeValue(m_leadingAccentBarColor, value);
}

bool MVListTextDrawingView::setLeadingAccentBarWidth(double width)
{
    return storeDouble(m_leadingAccentBarWidth, width);
}

bool MVListTextDrawingView::setAlignment(int alignment)
{
    return storeValue(m_alignment, alignment);
}

bool MVListTextDrawingView::setIndicatorColors(const std::vector<QColor>& colors)
{
    return storeValue(m_indicatorColors, colors);
}

// Stored as given; the minimum size and the spacing limits are applied only when the dots are
// placed.
bool MVListTextDrawingView::setIndicatorDiameter(double diameter)
{
    return storeDouble(m_indicatorDiameter, diameter);
}

bool MVListTextDrawingView::setIndicatorSpacing(double spacing)
{
    return storeDouble(m_indicatorSpacing, spacing);
}

bool MVListTextDrawingView::setTextInsets(const MVEdgeInsets& insets)
{
    return storeValue(m_textInsets, insets);
}

// Insets larger than the bounds give a negative width or height, which is why the users of this
// rectangle test for it before drawing.
QRectF MVListTextDrawingView::contentRect(const QRectF& bounds) const
{
    return QRectF(bounds.x() + m_textInsets.left, bounds.y() + m_textInsets.top,
        bounds.width() - m_textInsets.left - m_textInsets.right,
        bounds.height() - m_textInsets.top - m_textInsets.bottom);
}

// Placed from the full bounds, not the content rectangle, so the text clears the bar only if the
// left inset leaves room for it.
std::optional<QRectF> MVListTextDrawingView::accentBarRect(const QRectF& bounds) const
{
    if (!m_leadingAccentBarColor || !(m_leadingAccentBarWidth > 0)) {
        return std::nullopt;
    }
    const double width = m_leadingAccentBarWidth;
    // Leaves 7 pixels above and below, but is never shorter than the bar is wide. A bar 3 wide in
    // a cell 24 high is 10 high and starts at y 7; in a cell 16 high, 2 would remain, so it
    // becomes 3.
    const double height = std::max(width, bounds.height() - 14);
    // x 3 from the cell's own origin, whatever the bounds.
    return QRectF(bounds.x() + 3, std::floor(bounds.y() + bounds.height() / 2 - height / 2), width, height);
}

// Like the bar, independent of the insets. The height is capped by the cell while the width is
// kept: width 16 gives a 16 by 16 box at y 4 in a cell 24 high, but 16 by 10 in one 10 high.
std::optional<QRectF> MVListTextDrawingView::leadingSymbolBox(const QRectF& bounds) const
{
    if (m_leadingSymbolText.isEmpty() || !(m_leadingSymbolWidth > 0)) {
        return std::nullopt;
    }
    const double side = std::min(m_leadingSymbolWidth, bounds.height());
    return QRectF(bounds.x() + m_leadingSymbolHorizontalOffset, std::floor(bounds.y() + bounds.height() / 2 - side / 2),
        m_leadingSymbolWidth, side);
}

// Rebuilds the single cached layout when the width, text or font differs. Colours and alignment
// aren't compared because they don't affect the measuring; a new property that does must be added
// to the test. The returned reference points at the cache, so a later call with another key
// changes what it shows.
const MVListTextDrawingView::Layout& MVListTextDrawingView::mv_layout(double width) const
{
    if (m_layout.width == width && m_layout.text == m_text && m_layout.font == m_font) {
        return m_layout;
    }
    const QFontMetricsF metrics(m_font);
    m_layout.text = m_text;
    m_layout.font = m_font;
    m_layout.width = width;
    m_layout.ascent = metrics.ascent();
    // The leading can be negative in some fonts; it is then left out so that the line isn't made
    // shorter than its ascent and descent.
    m_layout.lineHeight = metrics.height() + std::max(0.0, metrics.leading());
    // One line: line breaks would otherwise start a second one.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_layout.elided = width > 0 ? metrics.elidedText(line, Qt::ElideRight, width) : QString();
    m_layout.advance = metrics.horizontalAdvance(m_layout.elided);
    m_layout.shaped = QStaticText(m_layout.elided);
    m_layout.shaped.setTextFormat(Qt::PlainText);
    m_layout.shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    m_layout.shaped.prepare(QTransform(), m_font);
    return m_layout;
}

std::optional<QRectF> MVListTextDrawingView::textRect(const QRectF& bounds) const
{
    const QRectF content = contentRect(bounds);
    if (m_text.isEmpty() || content.width() <= 0 || content.height() <= 0) {
        return std::nullopt;
    }
    const double height = mv_layout(content.width()).lineHeight;
    return QRectF(
        content.x(), std::floor(content.y() + content.height() / 2 - height / 2), content.width(), std::ceil(height));
}

// Passes on the width textRect has just used, so the layout comes from the cache.
QString MVListTextDrawingView::displayedText(const QRectF& bounds) const
{
    const std::optional<QRectF> rect = textRect(bounds);
    return rect ? mv_layout(rect->width()).elided : QString();
}

void MVListTextDrawingView::paint(QPainter& painter, const QRectF& bounds) const
{
    // The parts are placed from the cell's leading edge: a right-to-left painter mirrors them
    // across the cell.
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    // Reflects a rectangle across the centre of the bounds. With bounds at x 100 and 200 wide, a
    // bar at x 103 and 3 wide moves to 200 + 200 - 103 - 3 = 294, so its right edge is again 3
    // from the cell's edge.
    const auto visual = [&](const QRectF& rect) {
        return rightToLeft
            ? QRectF(2 * bounds.x() + bounds.width() - rect.x() - rect.width(), rect.y(), rect.width(), rect.height())
            : rect;
    };
    if (const std::optional<QRectF> bar = accentBarRect(bounds)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_leadingAccentBarColor);
        const double radius = m_leadingAccentBarWidth / 2;
        painter.drawRoundedRect(visual(*bar), radius, radius);
        painter.restore();
    }
    if (std::optional<QRectF> box = leadingSymbolBox(bounds)) {
        // The box is mirrored first and the symbol centred in it afterwards, so the glyphs
        // themselves are never reversed.
        box = visual(*box);
        const QFont font = symbolFont();
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(m_leadingSymbolText);
        const double height = metrics.height();
        // Sized to the text rather than to the box, so a symbol wider than its box spills over
        // evenly on both sides instead of being cut.
        const QRectF target(std::floor(box->x() + box->width() / 2 - width / 2),
            std::floor(box->y() + box->height() / 2 - height / 2), std::ceil(width), std::ceil(height));
        painter.save();
        painter.setFont(font);
        painter.setPen(m_leadingSymbolColor);
        // AlignAbsolute stops a right-to-left painter from turning left into right, which the
        // position computed above doesn't allow for.
        painter.drawText(
            target, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_leadingSymbolText);
        painter.restore();
    }
    // Mirroring swaps the effect of the left and right insets. Only the rectangle is mirrored:
    // within it the dots keep their colour order from left to right.
    const QRectF content = visual(contentRect(bounds));
    if (!m_indicatorColors.empty() && content.width() > 0 && content.height() > 0) {
        MVDrawStackedFinderTagIndicators(painter, m_indicatorColors, m_indicatorDiameter, m_indicatorSpacing, content);
    }
    if (const std::optional<QRectF> rect = textRect(bounds)) {
        painter.save();
        painter.setFont(m_font);
        painter.setPen(m_textColor);
        const QString text = displayedText(bounds);
        int flags = int(horizontalAlignment(m_alignment) | Qt::AlignTop | Qt::TextSingleLine);
        if (rightToLeft) {
            // The leading side is the right one; a text that starts left to right ("44.1 kHz",
            // "16-bit", a Latin title) keeps its own order, as a paragraph's first strong
            // character decides.
            flags = int(QStyle::visualAlignment(Qt::RightToLeft, Qt::Alignment(flags)));
            flags |= text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        }
        painter.drawText(visual(*rect), flags, text);
        painter.restore();
    }
}

// For 3 dots, diameter 8 and spacing 4 in a rectangle 40 by 20 at the origin, the row is 8 + 2 * 4
// = 16 wide, so the dots start at x 12, 16 and 20, all at y 6.
std::vector<QRectF> MVStackedFinderTagIndicatorRects(size_t count, double diameter, double spacing, const QRectF& rect)
{
    std::vector<QRectF> rects;
    // Also keeps `count - 1` below from wrapping around, as the count is unsigned.
    if (count == 0 || rect.width() <= 0 || rect.height() <= 0) {
        return rects;
    }
    const double side = std::max(diameter, 4.0);
    // Capping at one less than the diameter makes neighbours overlap by at least a pixel, so
    // spacing 20 with diameter 8 gives 7; the lower limit of 2 keeps a strip of each dot visible.
    const double step = std::max(2.0, std::min(spacing, side - 1));
    const double total = side + step * double(count - 1);
    const double x = std::floor(rect.x() + rect.width() / 2 - total / 2);
    const double y = std::floor(rect.y() + rect.height() / 2 - side / 2);
    rects.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        rects.emplace_back(x + step * double(i), y, side, side);
    }
    return rects;
}

void MVDrawStackedFinderTagIndicators(
    QPainter& painter, const std::vector<QColor>& colors, double diameter, double spacing, const QRectF& rect)
{
    const std::vector<QRectF> rects = MVStackedFinderTagIndicatorRects(colors.size(), diameter, spacing, rect);
    if (rects.empty()) {
        return;
    }
    // Taken from the placed dots, so the outline follows the size after the minimum of 4, not the
    // requested diameter.
    const double side = rects.front().width();
    QColor outline = Qt::white;
    outline.setAlphaF(0.98f);
    // A dot of 8 gets an outline of 1.28, while one of 6 would get 0.96 and is raised to 1.
    QPen pen(outline, std::max(0.16 * side, 1.0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Going backwards leaves the first colour on top. Fill and outline are drawn dot by dot, so
    // each outline also separates its dot from the one beneath; two separate passes would let the
    // outlines of lower dots show through. The decrement in the test lets the unsigned index reach
    // 0 and stop.
    for (size_t i = rects.size(); i-- > 0;) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors[i]);
        painter.drawEllipse(rects[i]);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rects[i]);
    }
    painter.restore();
}
