/*
 * Draws the window's frame and turns presses on its top band into window moves and double clicks.
 * The hosting view paints the fill, and a masked overlay above its children paints the border,
 * reading the host's fields and borderGeometry() afresh at each paint. The setters normalise their
 * value, return early when nothing changed, and repaint the view or the overlay, whichever draws
 * that value. The mask is the one cached result, so it must be rebuilt when the size, stroke width
 * or corner radius changes. In the band, mv_press() sets the flags that the move and release
 * handlers then act on.
 */
#include "app/mainwindow/chrome/MVChromeViews.h"
#include "ui/controls/MVQColor.h"

#include <QApplication>
#include <QChildEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "foundation/MVWindowChromeCompatibility.h"
#include "services/MVThemeManager.h"

namespace {

double roundHalfAway(double value)
{
    return std::round(value);
}

} // namespace

// The border above every child of the hosting view; clicks pass through it.
class MVChromeBorderOverlay : public QWidget {
public:
    explicit MVChromeBorderOverlay(MVChromeHostingView* host)
        : QWidget(host)
        , m_host(host)
    {
        // The overlay lies above the other children, so without this attribute it would take the
        // clicks along the rim, the window buttons' band included.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // The overlay covers the whole window but draws only along its rim: masked to that ring, it
    // is left out when anything inside the window repaints.
    void refreshMask()
    {
        const QRect bounds = rect();
        if (bounds.isEmpty()) {
            // An empty widget has no rim to keep, so the mask is removed instead of being set to
            // an empty region.
            clearMask();
            return;
        }
        // One pixel more than the stroke leaves room for its antialiased edge: a width of 1 gives
        // a band of 2. The corner squares add the radius, 10 + 2 = 12, capped at half the shorter
        // side so that they stay inside a very small window.
        const int band = int(std::ceil(m_host->m_strokeWidth)) + 1;
        const int corner = std::min(int(std::ceil(m_host->m_cornerRadius)) + band, std::min(width(), height()) / 2);
        QRegion ring = QRegion(bounds).subtracted(QRegion(bounds.adjusted(band, band, -band, -band)));
        // A rounded corner curves inward past the straight band, so each corner gets a full
        // square; with the bare ring the mask would cut the arcs off.
        ring += QRect(bounds.topLeft(), QSize(corner, corner));
        // QRect::right() is the last pixel inside, hence the + 1: in a width of 100 with a corner
        // of 12 the square starts at 99 - 12 + 1 = 88 and covers 88 to 99.
        ring += QRect(QPoint(bounds.right() - corner + 1, bounds.top()), QSize(corner, corner));
        ring += QRect(QPoint(bounds.left(), bounds.bottom() - corner + 1), QSize(corner, corner));
        ring += QRect(QPoint(bounds.right() - corner + 1, bounds.bottom() - corner + 1), QSize(corner, corner));
        setMask(ring);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        refreshMask();
    }

    void paintEvent(QPaintEvent*) override
    {
        // Computed at each paint, so after a change of device scale a repaint is enough to snap
        // the border to the new pixel grid.
        const MVChromeBorderGeometry geometry = m_host->borderGeometry();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_host->isStrokeShown() && geometry.hasPath && m_host->m_strokeColor.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(geometry.strokeRect, geometry.pathCornerRadius, geometry.pathCornerRadius);
            painter.setPen(QPen(m_host->m_strokeColor, m_host->m_strokeWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
        if (m_host->isBottomStripShown() && !geometry.bottomStrip.isEmpty()) {
            // The strip is measured from the bottom edge while Qt counts from the top, so y is
            // turned round: a strip 0.5 high in a view 600 high is filled from 599.5.
            const QRectF strip = geometry.bottomStrip;
            painter.fillRect(
                QRectF(strip.x(), height() - strip.height(), strip.width(), strip.height()), m_host->m_strokeColor);
        }
    }

private:
    MVChromeHostingView* m_host;
};

QColor MVChromeMaterialFillColor(bool dark)
{
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    if (theme.hasStoredBackgroundSolidColor()) {
        return MVQColor(
            theme.storedBackgroundSolidColorForAppearance(dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light));
    }
    return dark ? QColor::fromRgbF(0.136f, 0.142f, 0.156f) : QColor::fromRgbF(0.921f, 0.924f, 0.930f);
}

QColor MVChromeMaterialStrokeColor(bool dark)
{
    return dark ? QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.07f) : QColor::fromRgbF(0.79f, 0.796f, 0.804f, 0.41f);
}

QColor MVTitlebarLabelColor()
{
    return QColor::fromRgbF(0.62f, 0.64f, 0.68f);
}

double MVResolvedMainWindowTopBorderHeight()
{
    return MVShouldUseImmersiveWindowTitlebar() ? MVMainWindowTopBandHeight : 0.0;
}

// Works in logical units and snaps to device pixels. For 100 x 50, a stroke of 1, a radius of 10
// and a scale of 2, half is 0.5, the stroke rectangle starts at (0.5, 0.5) and measures 99 x 49,
// the path radius is 9.5 and the strip is 100 x 0.5.
MVChromeBorderGeometry MVComputeChromeBorderGeometry(QSizeF size, double strokeWidth, double cornerRadius, double scale)
{
    MVChromeBorderGeometry geometry;
    if (size.isEmpty()) {
        // The default geometry has no path and an empty strip, so the overlay draws neither.
        return geometry;
    }
    // Written as a negation so that a NaN scale takes the default as well as zero and negative
    // ones.
    if (!(scale > 0)) {
        scale = 2;
    }
    const double pixel = 1.0 / scale;
    const auto snap = [scale](double value) { return roundHalfAway(value * scale) / scale; };
    const double half = strokeWidth * 0.5;
    geometry.hasPath = true;
    geometry.strokeRect = QRectF(snap(half), snap(half), snap(size.width() - 2 * half), snap(size.height() - 2 * half));
    // The path runs half a stroke inside the bounds, so its radius shrinks by the same amount to
    // keep the outer edge of the stroke on the requested corner.
    geometry.pathCornerRadius = std::max(cornerRadius - half, 0.0);
    geometry.bottomStrip = QRectF(0, 0, snap(size.width()), std::min(pixel, size.height()));
    return geometry;
}

MVChromeHostingView::MVChromeHostingView(QWidget* parent)
    : MVDropHostingView(parent)
{
    m_overlay = new MVChromeBorderOverlay(this);
    setFocusPolicy(Qt::StrongFocus);
    // The fill can be transparent or leave the corners bare, so Qt must not assume that
    // paintEvent() covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// An invalid colour counts as transparent. The mask depends on sizes and not on colour, so a
// repaint of the overlay is enough.
void MVChromeHostingView::setBorderStrokeColor(const QColor& color)
{
    const QColor normalized = color.isValid() ? color : QColor(Qt::transparent);
    if (normalized == m_strokeColor) {
        return;
    }
    m_strokeColor = normalized;
    m_overlay->update();
}

void MVChromeHostingView::setBorderStrokeWidth(double width)
{
    const double normalized = std::max(width, 0.0);
    // Differences below 0.0005 count as equal, so rounding noise in a caller's arithmetic causes
    // no repaint.
    if (std::fabs(normalized - m_strokeWidth) < 0.0005) {
        return;
    }
    m_strokeWidth = normalized;
    // The mask comes before the repaint: a wider stroke painted through the old ring would be cut
    // off.
    m_overlay->refreshMask();
    m_overlay->update();
}

void MVChromeHostingView::setBorderCornerRadius(double radius)
{
    const double normalized = std::max(radius, 0.0);
    if (std::fabs(normalized - m_cornerRadius) < 0.0005) {
        return;
    }
    m_cornerRadius = normalized;
    m_overlay->refreshMask();
    m_overlay->update();
}

void MVChromeHostingView::setBorderVisible(bool visible)
{
    if (visible == m_borderVisible) {
        return;
    }
    m_borderVisible = visible;
    // The ring is the same whether the border shows or not, so the mask stays as it is.
    m_overlay->update();
}

void MVChromeHostingView::setBackgroundFillColor(const QColor& color)
{
    const QColor normalized = color.isValid() ? color : QColor(Qt::transparent);
    if (normalized == m_fillColor) {
        return;
    }
    m_fillColor = normalized;
    update();
}

// Shapes the fill that paintEvent() draws; child widgets are not cut to the rounded shape by this
// flag.
void MVChromeHostingView::setClipsToRoundedBounds(bool clips)
{
    if (clips != m_clips) {
        m_clips = clips;
        update();
    }
}

// Separate from the border's radius. The chrome passes the same value to both, which keeps the
// fill's corners under the border's arc.
void MVChromeHostingView::setClipsCornerRadius(double radius)
{
    const double normalized = std::max(radius, 0.0);
    if (std::fabs(normalized - m_clipRadius) >= 0.0005) {
        m_clipRadius = normalized;
        update();
    }
}

// Asks the window first, then the window's screen, then falls back to 2, so the result is greater
// than zero and can be divided by.
double MVChromeHostingView::borderScale() const
{
    double scale = window() != nullptr ? window()->devicePixelRatioF() : 0;
    if (!(scale > 0) && window() != nullptr && window()->screen() != nullptr) {
        scale = window()->screen()->devicePixelRatio();
    }
    return scale > 0 ? scale : 2.0;
}

MVChromeBorderGeometry MVChromeHostingView::borderGeometry() const
{
    return MVComputeChromeBorderGeometry(QSizeF(size()), m_strokeWidth, m_cornerRadius, borderScale());
}

// A new size also runs the overlay's resizeEvent() and so rebuilds its mask. Call this after
// another child has been raised, or that child covers the border.
void MVChromeHostingView::raiseBorder()
{
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void MVChromeHostingView::paintEvent(QPaintEvent*)
{
    if (m_fillColor.alpha() == 0) {
        // With a transparent fill nothing is painted, and what lies behind the view stays visible.
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_clips) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_clipRadius, m_clipRadius);
        painter.fillPath(path, m_fillColor);
    } else {
        painter.fillRect(rect(), m_fillColor);
    }
}

void MVChromeHostingView::resizeEvent(QResizeEvent* event)
{
    MVDropHostingView::resizeEvent(event);
    raiseBorder();
}

void MVChromeHostingView::changeEvent(QEvent* event)
{
    MVDropHostingView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_overlay->update();
        emit appearanceDidChange();
    }
}

// The overlay's own arrival is reported while its constructor still runs and m_overlay is null,
// which is why the pointer is tested before use.
void MVChromeHostingView::childEvent(QChildEvent* event)
{
    MVDropHostingView::childEvent(event);
    // A child added later must not cover the border.
    if (event->added() && m_overlay != nullptr && event->child() != m_overlay) {
        m_overlay->raise();
    }
}

namespace {

class InvisibleSplitterHandle : public QSplitterHandle {
public:
    InvisibleSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
        : QSplitterHandle(orientation, parent)
    {
        setCursor(orientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    }

protected:
    // Empty on purpose: the style would otherwise draw a grip, while here the background between
    // the panels shows through.
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

MVPanelSplitView::MVPanelSplitView(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    // The same 13 as the vertical gap the chrome leaves above the control panel, so the panels
    // stand equally far apart in both directions.
    setHandleWidth(13);
    // Keeps a drag from collapsing a panel to nothing; it stops at the panel's minimum size.
    setChildrenCollapsible(false);
}

// QSplitter calls this for the widgets added to it, and the handle belongs to the splitter through
// its parent.
QSplitterHandle* MVPanelSplitView::createHandle()
{
    return new InvisibleSplitterHandle(orientation(), this);
}

MVWindowTopBorderView::MVWindowTopBorderView(QWidget* parent)
    : QWidget(parent)
{
}

void MVWindowTopBorderView::setFillColor(const QColor& color)
{
    const QColor normalized = color.isValid() ? color : QColor(Qt::transparent);
    if (normalized != m_fillColor) {
        m_fillColor = normalized;
        update();
    }
}

void MVWindowTopBorderView::paintEvent(QPaintEvent* event)
{
    if (m_fillColor.alpha() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect().intersected(rect()), m_fillColor);
}

// Handles the plain press and the toolkit's double-click press alike, since Qt sends the second
// press of a pair as a double-click event and the third as a plain press again. Three quick
// presses in one place thus count 1, 2, 3. Buttons other than the left one leave the count and the
// flags untouched.
void MVWindowTopBorderView::mv_press(QMouseEvent* event, bool toolkitDoubleClick)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The toolkit reports no click count beyond two: count presses close in time and place.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QPointF position = event->position();
    // A time of -1 means that no press has come yet, so the first one cannot continue anything.
    const bool continues = m_lastPressTime >= 0 && now - m_lastPressTime <= QApplication::doubleClickInterval()
        && (position - m_lastPressPosition).manhattanLength() <= QApplication::startDragDistance();
    // When the toolkit reports a double click the count is at least 2, even if the band's own
    // measure of time or distance had started again at 1.
    m_clickCount = toolkitDoubleClick ? std::max(m_clickCount + 1, 2) : (continues ? m_clickCount + 1 : 1);
    m_lastPressTime = now;
    m_lastPressPosition = position;
    // The two flags exclude each other: a first press may turn into a drag, a later one may end in
    // doubleClicked().
    m_pendingDoubleClickAction = m_clickCount >= 2;
    m_dragCandidate = !m_pendingDoubleClickAction;
    m_pressPosition = position;
}

void MVWindowTopBorderView::mousePressEvent(QMouseEvent* event)
{
    mv_press(event, false);
    event->accept();
}

void MVWindowTopBorderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mv_press(event, true);
    event->accept();
}

void MVWindowTopBorderView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragCandidate && (event->buttons() & Qt::LeftButton)
        && (event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the move starts, so one press asks for one move. The window manager takes
        // the pointer over from here, and the release may not reach this widget.
        m_dragCandidate = false;
        if (QWindow* handle = window()->windowHandle()) {
            handle->startSystemMove();
        }
    }
    event->accept();
}

void MVWindowTopBorderView::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragCandidate = false;
    // Reported at the release and not at the press, so the button is up when the window changes
    // its size. A triple click reports twice, at its second and third release.
    if (event->button() == Qt::LeftButton && m_pendingDoubleClickAction) {
        m_pendingDoubleClickAction = false;
        emit doubleClicked();
    }
    event->accept();
}

MVTitlebarInfoLabel::MVTitlebarInfoLabel(QWidget* parent)
    : QLabel(parent)
{
    // The label lies on the top band, so presses on its text must fall through for dragging and
    // double clicks to work there too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
}
