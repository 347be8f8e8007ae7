// Shared parts of the control panel's blocks: the panel's labels and fonts, and the inline
// value cell.

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <cmath>

#include "ui/controls/MVCachedBackdrop.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVInlineEditableTextField.h"
#include "ui/panels/MVControlPanelBlocks.h"

namespace {

constexpr double kLineHeightEm = 1.2;

} // namespace

MVTailTruncatingLabel::MVTailTruncatingLabel(const QString& text, MVSystemColor color, QWidget* parent)
    : QLabel(text, parent)
    , m_color(color)
{
    setWordWrap(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    mv_applyColor();
}

QSize MVTailTruncatingLabel::minimumSizeHint() const
{
    // Any width: the text is cut rather than the label pushing its neighbours.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void MVTailTruncatingLabel::setPaintsOverCachedBackdrop(bool cached)
{
    if (cached == (m_backdrop != nullptr)) {
        return;
    }
    if (cached) {
        m_backdrop = new MVCachedBackdrop(this);
    } else {
        delete m_backdrop;
        m_backdrop = nullptr;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    update();
}

void MVTailTruncatingLabel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_backdrop != nullptr && !m_backdrop->paint(painter, event->region())) {
        return;
    }
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // As a QLabel: the text's first strong character decides its direction and which side
    // "leading" is ("+0.0" and "100%" read left to right in a right-to-left window too).
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    painter.setLayoutDirection(direction);
    if (metrics.height() <= area.height()) {
        painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
        return;
    }
    // A line box tighter than the font's own: the baseline sits so that the descent just fits;
    // the font's ascent keeps spare room above capitals and ideographs.
    const double width = metrics.horizontalAdvance(shown);
    const Qt::Alignment visual = QStyle::visualAlignment(direction, alignment());
    double x = area.left();
    if (visual & Qt::AlignRight) {
        x = area.right() + 1 - width;
    } else if (visual & Qt::AlignHCenter) {
        x = area.left() + (area.width() - width) / 2;
    }
    painter.drawText(QPointF(x, area.bottom() + 1 - metrics.descent()), shown);
}

void MVTailTruncatingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (!m_applyingColor && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
        mv_applyColor();
    }
}

bool MVTailTruncatingLabel::event(QEvent* event)
{
    if (MVIsEffectiveAppearanceChangeEvent(event)) {
        mv_applyColor();
    }
    return QLabel::event(event);
}

void MVTailTruncatingLabel::mv_applyColor()
{
    m_applyingColor = true;
    QPalette palette = this->palette();
    const QColor color = MVQColor(MVSystemDynamicColor(m_color).forDark(MVControlPanelAppearanceIsDark(this)));
    if (palette.color(QPalette::WindowText) != color) {
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
    }
    m_applyingColor = false;
}

QFont MVControlPanelSystemFont(double size, QFont::Weight weight)
{
    // Sizes are device-independent pixels, as the rest of the chrome measures them.
    QFont font = QApplication::font();
    font.setWeight(weight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
    return font;
}

int MVControlPanelLineHeight(const QFont& font)
{
    // The panel's three lines are laid out for a line of 1.2 em; fonts here
    // (Noto) ask for up to 1.36 em, which would push the three lines into the transport block.
    const double em = font.pixelSize() > 0 ? double(font.pixelSize()) : QFontInfo(font).pixelSize();
    const double line = QFontMetricsF(font).lineSpacing();
    return int(std::ceil(std::min(line, kLineHeightEm * em) - 1e-9));
}

MVControlPanelInlineValueCell MVMakeControlPanelInlineValueCell(
    QWidget* parent, QWidget* display, MVInlineEditableTextField* editor, QWidget* editorHost)
{
    MVControlPanelInlineValueCell cell;
    cell.container = new QWidget(parent);
    cell.editor = editor;
    QWidget* editorView = editorHost != nullptr ? editorHost : editor;
    editor->hide();
    if (editorHost != nullptr) {
        editorHost->hide();
    }
    cell.activation = new MVInlineActivationView(cell.container);
    // All three fill the cell; the activation view lies on top.
    auto* layout = new QGridLayout(cell.container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(display, 0, 0);
    layout->addWidget(editorView, 0, 0);
    layout->addWidget(cell.activation, 0, 0);
    cell.activation->raise();
    return cell;
}
