#include "ui/video/MVSubtitleDisplayView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

namespace {

constexpr int kPlaceholderFontSize = 15;

QFont semiboldFontOfSize(double size)
{
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(size)));
    font.setWeight(QFont::DemiBold);
    return font;
}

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
    double units = 0;
    for (qsizetype index = 0; index < line.size(); ++index) {
        const char32_t code = line.at(index).isHighSurrogate() && index + 1 < line.size()
            ? QChar::surrogateToUcs4(line.at(index), line.at(index + 1))
            : line.at(index).unicode();
        const int width = u_getIntPropertyValue(static_cast<UChar32>(code), UCHAR_EAST_ASIAN_WIDTH);
        const bool wide = width == U_EA_WIDE || width == U_EA_FULLWIDTH;
        const int codeUnits = code > 0xFFFF ? 2 : 1;
        units += wide ? 1.09 : codeUnits;
        index += codeUnits - 1;
    }
    return units;
}

} // namespace

QRectF MVSubtitleTextContentRect(const QRectF& bounds)
{
    const double dx = std::clamp(std::floor(0.04 * bounds.width()), 4.0, 24.0);
    const double dy = std::clamp(std::floor(0.08 * bounds.height()), 3.0, 18.0);
    return bounds.adjusted(dx, dy, -dx, -dy);
}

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
    refreshPresentation();
}

void MVSubtitleDisplayView::setSubtitleText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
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

QFont MVSubtitleDisplayView::resolvedFont() const
{
    const QFont base = semiboldFontOfSize(MVSubtitleMaximumFontSize);
    return semiboldFontOfSize(MVSubtitleFontSizeForText(m_text, resolvedTextContentRect().size(), &base));
}

void MVSubtitleDisplayView::resizeEvent(QResizeEvent* event)
{
    MVDropHostingView::resizeEvent(event);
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
    const QFont font = resolvedFont();
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.98f));
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRectF measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, area.width(), 1e6), flags, m_text);
    const double textHeight = std::ceil(std::min(area.height(), measured.height()));
    const double offset = std::floor((area.height() - textHeight) * 0.5);
    const QRectF target(area.x(), area.y() + offset, area.width(), textHeight);
    painter.setClipRect(target);
    painter.drawText(target, flags, m_text);
}

void MVSubtitleDisplayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window() != nullptr && window()->windowHandle() != nullptr
        && window()->windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    MVDropHostingView::mousePressEvent(event);
}
