/*
 * Bounds a cue's text, wraps it into centred lines and paints them on a rounded plate.
 * setCaptionText only stores the text; the owner then calls layOut, which rebuilds the lines and
 * answers the plate's size. The view does not resize itself: it must be given that size, because
 * the line origins are reckoned from it while the plate is painted over the whole widget.
 */
#include "ui/video/MVVideoCaptionView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPlateRadius = 12;

} // namespace

QString MVVideoCaptionBoundedText(const std::string& text)
{
    // A runaway cue (a whole file on one line) is never converted whole.
    constexpr size_t kLongestRead = 4 * MVVideoCaptionMaximumLength;
    // 1600 bytes are enough: valid UTF-8 takes at most three bytes per UTF-16 unit, so they give
    // over 500 units before trimming.
    size_t read = std::min(text.size(), kLongestRead);
    // text[read] is the first byte left out. With a three-byte character at bytes 1599 to 1601,
    // byte 1600 is a continuation byte, so the cut moves back to 1599 and drops the character
    // whole.
    while (read < text.size() && read > 0 && (static_cast<unsigned char>(text[read]) & 0xC0) == 0x80) {
        --read; // never half a UTF-8 sequence
    }
    QString caption = QString::fromUtf8(text.data(), qsizetype(read)).trimmed();
    if (caption.size() <= MVVideoCaptionMaximumLength) {
        return caption;
    }
    qsizetype end = MVVideoCaptionMaximumLength;
    // One unit more than is kept, because the end of the finder's text always counts as a
    // boundary. A surrogate pair at units 399 and 400 is thus noticed and the cut falls at 399.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, caption.constData(), end + 1);
    finder.setPosition(end);
    if (!finder.isAtBoundary()) {
        end = std::max<qsizetype>(0, finder.toPreviousBoundary());
    }
    return caption.left(end) + QChar(0x2026);
}

MVVideoCaptionView::MVVideoCaptionView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool MVVideoCaptionView::setCaptionText(const std::string& text)
{
    QString caption = MVVideoCaptionBoundedText(text);
    // Bounded texts are compared, so two long cues that differ only beyond the cut count as equal.
    if (caption == m_text) {
        return false;
    }
    m_text = std::move(caption);
    update();
    return true;
}

QStringList MVVideoCaptionView::laidOutLines() const
{
    QStringList lines;
    for (const Line& line : m_lines) {
        lines.push_back(line.text);
    }
    return lines;
}

QSize MVVideoCaptionView::layOut(const QFont& font, QSize maximumSize)
{
    // m_laidOut is needed because the stored text, font and room start at default values that a
    // first call could match.
    if (m_laidOut && m_layoutText == m_text && m_layoutFont == font && m_layoutRoom == maximumSize) {
        return m_plateSize;
    }
    ++m_layoutCount;
    m_laidOut = true;
    m_layoutText = m_text;
    m_layoutFont = font;
    m_layoutRoom = maximumSize;
    m_lines.clear();
    m_plateSize = QSize();
    setFont(font);
    const double room = maximumSize.width() - 2 * MVVideoCaptionPaddingX - 2;
    const double roomHeight = maximumSize.height() - 2 * MVVideoCaptionPaddingY;
    if (m_text.isEmpty() || room < 1 || roomHeight < 1) {
        update();
        return m_plateSize;
    }
    // On as few lines as the width allows, paragraph by paragraph; as many as the height holds.
    const QFontMetricsF metrics(font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    double widest = 0;
    bool full = false;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype paragraph = 0; paragraph < paragraphs.size() && !full; ++paragraph) {
        const QString& body = paragraphs[paragraph];
        QTextLayout layout(body, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            const double height = std::max(line.height(), metrics.height());
            if (!m_lines.empty() && y + height > roomHeight + 0.5) {
                Line& last = m_lines.back();
                last.text = metrics.elidedText(last.text + QChar(0x2026), Qt::ElideRight, room);
                full = true;
                break;
            }
            QString part = body.mid(line.textStart(), line.textLength());
            // The space at a wrap would count in the width and push the line off centre.
            while (!part.isEmpty() && part.back().isSpace()) {
                part.chop(1);
            }
            m_lines.push_back(Line{QPointF(0, y + line.ascent()), part});
            y += height;
        }
        layout.endLayout();
    }
    for (const Line& line : m_lines) {
        widest = std::max(widest, std::min(metrics.horizontalAdvance(line.text), room));
    }
    const int textWidth = int(std::ceil(widest));
    const int textHeight = int(std::ceil(std::min(y, roomHeight)));
    m_plateSize = QSize(textWidth + 2 * MVVideoCaptionPaddingX + 2, textHeight + 2 * MVVideoCaptionPaddingY)
                      .boundedTo(maximumSize);
    for (Line& line : m_lines) {
        const double width = std::min(metrics.horizontalAdvance(line.text), room);
        line.origin += QPointF(std::floor((m_plateSize.width() - width) * 0.5), MVVideoCaptionPaddingY);
    }
    update();
    return m_plateSize;
}

void MVVideoCaptionView::paintEvent(QPaintEvent*)
{
    if (m_lines.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kPlateRadius, kPlateRadius);
    painter.fillPath(plate, QColor(13, 15, 20, 190));
    // Only the lines laid out when the cue or the room last changed.
    painter.setFont(m_layoutFont);
    painter.setPen(QColor(255, 255, 255, 250));
    // Text too tall for the plate is cut off 3 pixels above its lower edge.
    painter.setClipRect(rect().adjusted(0, 0, 0, -MVVideoCaptionPaddingY / 2));
    for (const Line& line : m_lines) {
        painter.drawText(line.origin, line.text);
    }
}
