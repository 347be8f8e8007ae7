/*
 * Shows subtitle text centred on a translucent rounded panel, at the largest size its sizing rule
 * allows. Text set on the view is first cut to a bounded length, then given a font size, wrapped
 * and stored as positioned lines; painting only draws those stored lines. The layout therefore has
 * to be redone whenever the text or the widget size changes, while a new placeholder needs just a
 * repaint. Layout and painting take the text area from the same function, because the stored
 * positions are relative to its top left corner.
 */
#include "ui/video/MVSubtitleDisplayView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

namespace {

constexpr int kPlaceholderFontSize = 15;

// The size is cut to whole pixels and held at 1 or more, since Qt accepts no pixel size of zero or
// below.
QFont semiboldFontOfSize(double size)
{
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(size)));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Empty lines are dropped and so don't count in the sizing; a line holding only spaces stays.
QStringList keptLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.isEmpty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A line's length in the width rule's units: one per UTF-16 unit, but 1.09 for a character
// East Asian typography sets a full em wide.
double lineUnits(const QString& line)
{
    // Two wide ideographs give 2.18 and "ab" gives 2. A surrogate pair counts once as 1.09 when
    // wide, otherwise as 2.
    double units = 0;
    for (qsizetype index = 0; index < line.size(); ++index) {
        const char32_t code = line.at(index).isHighSurrogate() && index + 1 < line.size()
            ? QChar::surrogateToUcs4(line.at(index), line.at(index + 1))
            : line.at(index).unicode();
        const int width = u_getIntPropertyValue(static_cast<UChar32>(code), UCHAR_EAST_ASIAN_WIDTH);
        const bool wide = width == U_EA_WIDE || width == U_EA_FULLWIDTH;
        const int codeUnits = code > 0xFFFF ? 2 : 1;
        units += wide ? 1.09 : codeUnits;
        // Steps over the low surrogate of a pair; the loop's own increment does the rest.
        index += codeUnits - 1;
    }
    return units;
}

} // namespace

// Cuts at the length limit or at the newline that ends the last permitted line, whichever comes
// first. With a limit of 3 lines, "a\nb\nc\nd" becomes "a\nb\nc" plus an ellipsis.
QString MVSubtitleBoundedText(const QString& text)
{
    qsizetype end = std::min(text.size(), MVSubtitleMaximumShownLength);
    qsizetype lines = 0;
    for (qsizetype index = 0; index < end; ++index) {
        if (text.at(index) == QLatin1Char('\n') && ++lines >= MVSubtitleMaximumShownLines) {
            end = index;
            break;
        }
    }
    if (end >= text.size()) {
        return text;
    }
    // Never half a character: back to the grapheme boundary at or before the cut.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), end + 1);
    // The finder was given one unit past the cut, because the end of its text would itself count
    // as a boundary. That unit exists, as end is below the text's size here.
    finder.setPosition(end);
    if (!finder.isAtBoundary()) {
        end = std::max<qsizetype>(0, finder.toPreviousBoundary());
    }
    return text.left(end) + QChar(0x2026);
}

// Bounds of 510 by 110 give margins of 20 and 8, leaving 470 by 94. Very small bounds can leave a
// negative size, so callers check before using it.
QRectF MVSubtitleTextContentRect(const QRectF& bounds)
{
    const double dx = std::clamp(std::floor(0.04 * bounds.width()), 4.0, 24.0);
    const double dy = std::clamp(std::floor(0.08 * bounds.height()), 3.0, 18.0);
    return bounds.adjusted(dx, dy, -dx, -dy);
}

// Takes the smaller of a height and a width estimate, within the size limits. For two lines, the
// longest of 20 units, in 470 by 94: 94 / 2 / 1.45 gives 32 and 470 / 18.4 gives 25, so 25 is the
// starting size. Without a font the estimate is the result.
double MVSubtitleFontSizeForText(const QString& text, QSizeF area, const QFont* font)
{
    const QStringList lines = keptLines(text);
    const double n = std::max<double>(lines.size(), 1);
    double longest = 0;
    for (const QString& line : lines) {
        longest = std::max(longest, lineUnits(line));
    }
    if (lines.isEmpty()) {
        longest = 8;
    }
    const double width = std::max(area.width(), 1.0);
    const double height = std::max(area.height(), 1.0);
    const double byHeight = std::floor(height / n / 1.45);
    const double byWidth = std::floor(width / (longest * 0.92));
    double size = std::clamp(std::min(byHeight, byWidth), MVSubtitleMinimumFontSize, MVSubtitleMaximumFontSize);
    if (font == nullptr || lines.isEmpty()) {
        return size;
    }
    // The rule above is an estimate; a line that still overflows in the real font would wrap
    // into a second line the height has no room for.
    for (; size > MVSubtitleMinimumFontSize; size -= 1) {
        // Shrinks one pixel at a time until the widest line fits. The minimum size is returned
        // unmeasured, so a long line may still wrap there.
        QFont sized = *font;
        sized.setPixelSize(static_cast<int>(size));
        const QFontMetricsF metrics(sized);
        double widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        if (widest <= width) {
            break;
        }
    }
    return size;
}

MVSubtitleDisplayView::MVSubtitleDisplayView(QWidget* parent)
    : MVDropHostingView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    mv_layOutText();
    refreshPresentation();
}

void MVSubtitleDisplayView::setSubtitleText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    mv_layOutText();
    refreshPresentation();
}

void MVSubtitleDisplayView::setPlaceholderText(const QString& text)
{
    if (text == m_placeholder) {
        return;
    }
    m_placeholder = text;
    refreshPresentation();
}

void MVSubtitleDisplayView::refreshPresentation()
{
    ++m_refreshCount;
    update();
}

QRectF MVSubtitleDisplayView::resolvedTextContentRect() const
{
    return MVSubtitleTextContentRect(QRectF(rect()));
}

QStringList MVSubtitleDisplayView::laidOutLines() const
{
    QStringList lines;
    for (const Line& line : m_layout.lines) {
        lines.push_back(line.text);
    }
    return lines;
}

void MVSubtitleDisplayView::mv_layOutText()
{
    ++m_layoutCount;
    // Noted before the early return below, so that resizeEvent compares against the size last
    // handled even when nothing was laid out.
    m_layoutSize = size();
    const QRectF area = resolvedTextContentRect();
    const QString text = MVSubtitleBoundedText(m_text);
    const QFont base = semiboldFontOfSize(MVSubtitleMaximumFontSize);
    // Cleared first, so empty text or a tiny area leaves no old lines to paint.
    m_layout = Layout{};
    m_layout.font = semiboldFontOfSize(MVSubtitleFontSizeForText(text, area.size(), &base));
    if (text.isEmpty() || area.width() <= 1 || area.height() <= 1) {
        return;
    }
    // Wrapped as the panel always wrapped it (at words, centred), paragraph by paragraph.
    const QFontMetricsF metrics(m_layout.font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    double y = 0;
    bool full = false;
    for (qsizetype paragraph = 0; paragraph < paragraphs.size() && !full; ++paragraph) {
        const QString& body = paragraphs[paragraph];
        QTextLayout layout(body, m_layout.font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(area.width());
            const double height = std::max(line.height(), metrics.height());
            if (!m_layout.lines.empty() && y + height > area.height() + 0.5) {
                // No room for this line: the last one kept says that text is left over.
                Line& last = m_layout.lines.back();
                last.text = metrics.elidedText(last.text + QChar(0x2026), Qt::ElideRight, area.width());
                full = true;
                break;
            }
            QString part = body.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace()) {
                part.chop(1);
            }
            // The y value is the baseline, which is what drawing text at a point expects; x is
            // filled in once all lines are known. Trailing spaces were removed above so they don't
            // shift the centring.
            m_layout.lines.push_back(Line{QPointF(0, y + line.ascent()), part});
            y += height;
        }
        layout.endLayout();
    }
    // The first line is kept even when it is taller than the area, so the sum can exceed it.
    m_layout.height = std::min(y, area.height());
    for (Line& line : m_layout.lines) {
        const double width = std::min(metrics.horizontalAdvance(line.text), area.width());
        // Whole-pixel start; the width is capped above, so x can't go negative.
        line.origin.setX(std::floor((area.width() - width) * 0.5));
    }
}

void MVSubtitleDisplayView::resizeEvent(QResizeEvent* event)
{
    MVDropHostingView::resizeEvent(event);
    // A resize notice of the same size (a hidden panel gets one per grab) keeps the layout.
    if (size() != m_layoutSize) {
        mv_layOutText();
    }
    refreshPresentation();
}

void MVSubtitleDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel: near-black at 0.82, a hairline of white at 0.1, corners of 16.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, 16, 16);
    painter.fillPath(path, QColor::fromRgbF(0.05f, 0.06f, 0.08f, 0.82f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 1));
    painter.drawPath(path);

    const QRectF area = resolvedTextContentRect();
    if (area.width() <= 1 || area.height() <= 1) {
        return;
    }
    // The placeholder isn't part of the stored layout: it is elided to one line on each paint, in
    // the widget's own font.
    if (m_text.isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            QFont quiet = font();
            quiet.setPixelSize(kPlaceholderFontSize);
            painter.setFont(quiet);
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
            const QString line = QFontMetricsF(quiet).elidedText(m_placeholder, Qt::ElideRight, area.width());
            painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, line);
        }
        return;
    }
    // Only the lines laid out when the text or the size last changed.
    painter.setFont(m_layout.font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.98f));
    const double textHeight = std::ceil(m_layout.height);
    // Centres the block vertically: 60 high in an area of 94 starts 17 down.
    const double offset = std::floor((area.height() - textHeight) * 0.5);
    painter.setClipRect(area);
    for (const Line& line : m_layout.lines) {
        painter.drawText(area.topLeft() + QPointF(0, offset) + line.origin, line.text);
    }
}

// A left press hands the window move to the platform. If there is no native window yet, or the
// platform declines, the base class gets the press.
void MVSubtitleDisplayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window() != nullptr && window()->windowHandle() != nullptr
        && window()->windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    MVDropHostingView::mousePressEvent(event);
}
