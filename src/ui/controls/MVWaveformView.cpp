/*
 * Draws the waveform from two images, one filled in the played colour and one in the unplayed, and
 * copies a slice of each per paint, split at the played width. Setters compare first, then drop
 * the cached path or ask for a repaint; the path is built lazily by the next paint or when a
 * resize burst ends. Left-button mouse events go to the interaction object, which calls back
 * through the private host interface to set progress, animate a seek or send the signal. Two
 * animations on one clock drive the displayed played width and the marker opacity, so a running
 * seek shows its own width instead of the one that follows from m_progress.
 */
#include "ui/controls/MVWaveformView.h"
#include "ui/controls/MVQColor.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/MVThemeManager.h"
#include "ui/controls/MVCachedBackdrop.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

// The desktop's secondary and tertiary label colours: the text colour at reduced alpha.
constexpr double kSecondaryLabelAlpha = 0.5;
constexpr double kTertiaryLabelAlpha = 0.26;

// Both factors multiply the palette's own alpha: with opaque text, 0.26 and 0.22 give about 0.057.
// The Active group is read whatever the widget's state, so a disabled look comes only from the
// alphas the caller passes.
QColor labelColor(const QWidget& widget, double labelAlpha, double alpha)
{
    QColor color = widget.palette().color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(static_cast<float>(color.alphaF() * labelAlpha * alpha));
    return color;
}

// Shared by the marker layout and the painting: the label sizes measured in
// rebuildKeyMarkerOverlay fit only while paintEvent draws with this same font.
QFont keyLabelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    font.setWeight(QFont::Medium);
    return font;
}

// Null and empty samples count as equal. The comparison is by bytes, so 0.0 and -0.0 differ, while
// a NaN equals an identical NaN.
bool sameSamples(const MVWaveformSamples& a, const MVWaveformSamples& b)
{
    if (a == b) {
        return true;
    }
    size_t aCount = a ? a->size() : 0;
    size_t bCount = b ? b->size() : 0;
    if (aCount != bCount) {
        return false;
    }
    // The zero test comes first because with equal counts of 0 either pointer may be null and must
    // not be dereferenced.
    return aCount == 0 || std::memcmp(a->data(), b->data(), aCount * sizeof(float)) == 0;
}

// One cubic segment from (0, 0) to (1, 1); an easing spline has to end at (1, 1) to be valid.
QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

MVWaveformView::MVWaveformView(QWidget* parent)
    : QWidget(parent)
{
    // The played part moves on every interface tick: painted opaque over a cached backdrop,
    // it repaints nothing beneath it.
    m_backdrop = new MVCachedBackdrop(this);
    // Every resize step restarts this timer, so it fires only once the size has been left alone
    // for the whole interval.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(kMVWaveformResizeSettleMilliseconds);
    connect(m_resizeTimer, &QTimer::timeout, this, &MVWaveformView::finishResizeBurst);
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(static_cast<int>(kMVWaveformHoldInterval * 1000));
    connect(m_holdTimer, &QTimer::timeout, this, &MVWaveformView::handleHoldTimeout);

    // Both animations must exist before setEnabled below: disabling can send EnabledChange at
    // once, and changeEvent then reaches updateOverlayOpacity, which uses m_fadeAnimation.
    m_seekAnimation = std::make_unique<MVInterfaceAnimation>(m_clock);
    m_fadeAnimation = std::make_unique<MVInterfaceAnimation>(m_clock);

    // The accent colours are read anew in each paint, so a repaint is enough; filledWaveform
    // notices the changed colour and refills its images.
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { update(); });
    setEnabled(false);
    // Disabling may have started a fade down from 1.0. A new view should show its disabled opacity
    // straight away, so the fade is dropped and all three values are set to its end.
    m_fadeAnimation->cancel();
    m_overlayOpacity = m_overlayStart = m_overlayTarget = kMVWaveformKeyOverlayDisabledOpacity;
}

MVWaveformView::~MVWaveformView() = default;

void MVWaveformView::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    m_clock = clock ? std::move(clock) : MVMakeSystemInterfaceClock();
    // What ran on the old clock ends where it was going.
    if (m_seekAnimation->isRunning()) {
        // Nothing needs storing here: m_progress has held the seek's target since it started, and
        // the fresh animation below is not running, so displayedPlayedWidth falls back to it.
        update(waveformContentRect().toAlignedRect());
    }
    if (m_fadeAnimation->isRunning()) {
        // Unlike the seek width, the opacity has no value to fall back on, so it must be moved to
        // its target by hand.
        m_overlayOpacity = m_overlayTarget;
        update();
    }
    m_seekAnimation = std::make_unique<MVInterfaceAnimation>(m_clock);
    m_fadeAnimation = std::make_unique<MVInterfaceAnimation>(m_clock);
}

bool MVWaveformView::isKeyOverlayFading() const
{
    return m_fadeAnimation->isRunning();
}

void MVWaveformView::setWaveformSamples(MVWaveformSamples samples)
{
    if (sameSamples(samples, m_samples)) {
        return;
    }
    m_samples = std::move(samples);
    // Without samples only the loading bar is drawn, which has no played part to animate.
    if (!m_samples || m_samples->empty()) {
        removeSeekTransitionAnimations();
    }
    invalidateWaveformGeometryCache();
}

void MVWaveformView::setWaveformChannelLayout(int64_t layout)
{
    // Normalised before the comparison, so a value that maps to the current layout does not throw
    // the path away.
    int64_t normalized = MVWaveformNormalizedChannelLayout(layout);
    if (normalized == m_channelLayout) {
        return;
    }
    m_channelLayout = normalized;
    invalidateWaveformGeometryCache();
}

// A step below the epsilon is dropped without being stored. The comparison is with the last stored
// value, so many tiny steps still add up and get through.
void MVWaveformView::setProgress(double progress)
{
    double clamped = MVWaveformClampedProgress(progress);
    if (std::abs(clamped - m_progress) < kMVWaveformProgressEpsilon) {
        return;
    }
    // Must be read before m_progress changes, because outside a transition this width is computed
    // from it.
    double oldWidth = displayedPlayedWidth();
    m_progress = clamped;
    // During a seek transition the drawn width is the animated one, so the new value is only
    // stored and no strip is repainted for it.
    if (!m_seekAnimation->isRunning()) {
        repaintPlayedStrip(oldWidth, playedWidth());
    }
}

void MVWaveformView::setLoadingProgress(double progress)
{
    double clamped = MVWaveformClampedProgress(progress);
    if (std::abs(clamped - m_loadingProgress) < kMVWaveformProgressEpsilon) {
        return;
    }
    m_loadingProgress = clamped;
    // Loading moves the right edge of the revealed waveform, the loading bar and possibly the
    // played width, so the whole view is repainted.
    update();
}

void MVWaveformView::setMediaDuration(double seconds)
{
    // Handed over on every interface tick: only a change re-places the markers and repaints.
    const double duration = MVWaveformSanitizedDuration(seconds);
    // An exact comparison is enough because the sanitised value is finite; a raw NaN would differ
    // from itself and lay the markers out again on each call.
    if (duration == m_mediaDuration) {
        return;
    }
    m_mediaDuration = duration;
    rebuildKeyMarkerOverlay();
}

void MVWaveformView::setKeyModulationMarkers(MVWaveformKeyModulationMarkers markers)
{
    if (markers == m_markers) {
        return;
    }
    m_markers = std::move(markers);
    rebuildKeyMarkerOverlay();
}

void MVWaveformView::cancelInteraction()
{
    // Stopped first, so that no pending hold timeout reaches the gesture after it has been
    // cancelled.
    m_holdTimer->stop();
    m_interaction.cancel();
}

double MVWaveformView::playedWidth() const
{
    return MVWaveformPlayedWidth(waveformContentRect().width(), m_progress, m_loadingProgress);
}

double MVWaveformView::displayedPlayedWidth() const
{
    if (m_seekAnimation->isRunning()) {
        return m_seekDisplayedWidth;
    }
    return playedWidth();
}

// Also needs a built path: new samples do not count as present until a rebuild has succeeded, and
// until then paintEvent draws the bar.
bool MVWaveformView::isWaveformPresent() const
{
    return m_samples && !m_samples->empty() && m_cachedPath.has_value();
}

// Sets m_progress to the target at once and lets only the drawn width lag behind. Progress read
// during the transition is therefore already the final one.
void MVWaveformView::animateSeekTransition(double fromProgress, double toProgress)
{
    double from = MVWaveformClampedProgress(fromProgress);
    double to = MVWaveformClampedProgress(toProgress);
    double contentWidth = waveformContentRect().width();
    double fromWidth = MVWaveformPlayedWidth(contentWidth, from, m_loadingProgress);
    double toWidth = MVWaveformPlayedWidth(contentWidth, to, m_loadingProgress);
    if (std::abs(toWidth - fromWidth) < 0.5) {
        // The cancel has to precede setProgress, which repaints nothing while a transition is
        // running.
        removeSeekTransitionAnimations();
        setProgress(to);
        return;
    }
    // A transition in flight continues from where it is seen.
    double onScreen = displayedPlayedWidth();
    // The width on screen is read before the cancel below, after which it would jump to the old
    // target. Example: a seek from 100 to 300 is seen at 180 when a new one asks to start at 300;
    // it starts at 180.
    if (m_seekAnimation->isRunning() && std::abs(onScreen - fromWidth) > 0.5) {
        fromWidth = onScreen;
    }
    removeSeekTransitionAnimations();
    m_progress = to;
    m_seekStartWidth = fromWidth;
    m_seekEndWidth = toWidth;
    // Set before the start, so a paint that comes ahead of the first animation step shows the
    // starting width.
    m_seekDisplayedWidth = fromWidth;
    // Whole milliseconds, as the transition has always been timed.
    m_seekDuration = std::lround(MVWaveformSeekTransitionDuration(from, to) * 1000) / 1000.0;
    m_seekAnimation->start(fromWidth, toWidth, m_seekDuration, MVWaveformSeekTransitionEasing(), [this](double width) {
        m_seekDisplayedWidth = width;
        update(waveformContentRect().toAlignedRect());
    });
    update(waveformContentRect().toAlignedRect());
}

// Leaves m_progress alone, so after a cancel the view shows the width that follows from it.
void MVWaveformView::removeSeekTransitionAnimations()
{
    if (m_seekAnimation->isRunning()) {
        m_seekAnimation->cancel();
        update(waveformContentRect().toAlignedRect());
    }
}

bool MVWaveformView::isSeekTransitionRunning() const
{
    return m_seekAnimation->isRunning();
}

double MVWaveformView::seekTransitionDuration() const
{
    return m_seekDuration;
}

// Takes the widths in either order, for playing on or jumping back. As played widths are whole
// points, a tick often changes nothing: at 400 points, fully loaded, 0.500 and 0.501 both give 200
// and no repaint follows.
void MVWaveformView::repaintPlayedStrip(double oldWidth, double newWidth)
{
    QRectF content = waveformContentRect();
    double left = std::min(oldWidth, newWidth);
    double right = std::max(oldWidth, newWidth);
    if (right - left <= 0) {
        return;
    }
    QRectF strip(content.x() + left, content.y(), right - left, content.height());
    // Rounded outwards to whole units, so fractional edges of the strip are covered too.
    update(strip.toAlignedRect());
}

double MVWaveformView::resolvedContentsScale() const
{
    double scale = devicePixelRatioF();
    return scale > 0 ? scale : 2.0;
}

// Only forgets the path; the rebuild waits for the next call that needs it, so several setters in
// a row cost one build.
void MVWaveformView::invalidateWaveformGeometryCache()
{
    m_cachedPath.reset();
    m_cachedSize = QSizeF();
    m_cachedColumnCount = 0;
    update();
}

// Checks in order: nothing to draw drops the path, a changed pixel ratio drops it as well, and a
// path that still fits is kept. During a resize burst any existing path counts as fitting.
void MVWaveformView::rebuildWaveformPathIfNeeded()
{
    QRectF content = waveformContentRect();
    if (!m_samples || m_samples->empty() || !(content.width() > 0) || !(content.height() > 0)) {
        m_cachedPath.reset();
        m_cachedSize = QSizeF();
        return;
    }
    double scale = resolvedContentsScale();
    // The path's columns depend on the pixel ratio, so a path made for another ratio is useless
    // even at the same size.
    if (std::abs(scale - m_cachedScale) >= kMVWaveformProgressEpsilon) {
        m_cachedScale = scale;
        m_cachedPath.reset();
        m_cachedSize = QSizeF();
    }
    if (m_cachedPath && (m_resizeBurst || m_cachedSize == content.size())) {
        return;
    }
    // Built from the origin and not from the content's corner; paintEvent adds the corner when it
    // copies the images.
    QRectF local(QPointF(0, 0), content.size());
    std::optional<QPainterPath> path
        = MVWaveformCreatePath(m_samples->data(), m_samples->size(), m_channelLayout, local, scale);
    // On failure m_cachedSize is left untouched as well, so a size that did not match still does
    // not, and the next call tries again.
    if (!path) {
        return; // the previous path stays
    }
    m_cachedPath = std::move(path);
    m_cachedSize = content.size();
    m_cachedColumnCount
        = MVWaveformColumnCount(MVWaveformFrameCount(m_samples->size(), m_channelLayout), content.width(), scale);
    // Also serves as the path's generation number, by which filledWaveform tells that its images
    // are out of date.
    ++m_pathBuildCount;
}

void MVWaveformView::finishResizeBurst()
{
    m_resizeTimer->stop();
    if (!m_resizeBurst) {
        return;
    }
    // Cleared before the rebuild, which would otherwise accept the old path as fitting.
    m_resizeBurst = false;
    rebuildWaveformPathIfNeeded();
    update();
}

void MVWaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a cached path there is nothing to stretch, so no burst begins and the next paint
    // builds at the new size.
    if (m_cachedPath && waveformContentRect().size() != m_cachedSize) {
        // Rebuilding per step of a drag-resize is wasted work: scale the cached path meanwhile.
        m_resizeBurst = true;
        m_resizeTimer->start();
    }
    // Marker rectangles are laid out for one content size, so they are redone at each step, burst
    // or not.
    rebuildKeyMarkerOverlay();
    update();
}

void MVWaveformView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateOverlayOpacity();
        update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        update();
    }
}

void MVWaveformView::rebuildKeyMarkerOverlay()
{
    QFontMetricsF metrics(keyLabelFont());
    m_placedMarkers = MVWaveformLayoutKeyMarkers(
        m_markers, waveformContentRect().size(), m_mediaDuration, [&metrics](const std::string& label) {
            // The width is the text's advance, and the height is at least the font's line height,
            // so low labels get as much room as tall ones.
            QRectF bounds = metrics.boundingRect(QString::fromStdString(label));
            return QSizeF(
                metrics.horizontalAdvance(QString::fromStdString(label)), std::max(bounds.height(), metrics.height()));
        });
    update();
}

// Starts from the opacity seen now, so a toggle in mid-fade turns round where it is: disabling at
// 0.8 fades from 0.8 to 0.55, without a jump to 1.
void MVWaveformView::updateOverlayOpacity()
{
    double target = isEnabled() ? 1.0 : kMVWaveformKeyOverlayDisabledOpacity;
    double current = m_overlayOpacity;
    m_fadeAnimation->cancel();
    m_overlayStart = current;
    m_overlayTarget = target;
    if (std::abs(current - target) > 0.01) {
        m_fadeAnimation->start(
            current, target, kMVWaveformKeyOverlayFadeDuration, easeInEaseOut(), [this](double opacity) {
                m_overlayOpacity = opacity;
                update();
            });
    } else {
        m_overlayOpacity = target;
    }
}

void MVWaveformView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Painted first because the label colours drawn over it are translucent. If it returns false,
    // nothing else is drawn in this paint.
    if (!m_backdrop->paint(painter, event->region())) {
        return;
    }
    if (!m_resizeBurst) {
        rebuildWaveformPathIfNeeded();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF content = waveformContentRect();
    MVThemeManager& theme = MVThemeManager::sharedManager();
    bool enabled = isEnabled();
    bool present = isWaveformPresent();

    if (!present) {
        QRectF bar = MVWaveformBarRect(content);
        painter.setPen(Qt::NoPen);
        painter.setBrush(labelColor(*this, kTertiaryLabelAlpha, 0.22));
        painter.drawRoundedRect(bar, 2, 2);
        double loadingWidth = MVWaveformLoadingWidth(m_loadingProgress, content.width());
        if (m_loadingProgress > 0 && loadingWidth > 0) {
            painter.setBrush(MVQColor(theme.accentMutedColor()));
            painter.drawRoundedRect(QRectF(bar.x(), bar.y(), loadingWidth, bar.height()), 2, 2);
        }
        return;
    }

    // A copy, since the stretching below must leave the cached path at the size it was built for.
    QPainterPath path = *m_cachedPath;
    if (m_resizeBurst && m_cachedSize != content.size()) {
        // A path built 400 wide in content now 500 wide is stretched by 1.25. The lower bound of 1
        // keeps the divisor from being zero.
        double sx = content.width() / std::max(m_cachedSize.width(), 1.0);
        double sy = content.height() / std::max(m_cachedSize.height(), 1.0);
        path = QTransform::fromScale(sx, sy).map(path);
    }
    // With opaque text the unplayed part has alpha 0.5 × 0.32 = 0.16 when enabled and 0.26 × 0.18,
    // about 0.047, when disabled. Disabled, the played part gives up the accent for a stronger
    // grey of about 0.117.
    QColor unplayed
        = enabled ? labelColor(*this, kSecondaryLabelAlpha, 0.32) : labelColor(*this, kTertiaryLabelAlpha, 0.18);
    QColor played = enabled ? MVQColor(theme.accentWaveformColor()) : labelColor(*this, kTertiaryLabelAlpha, 0.45);
    const FilledWaveform& filled = filledWaveform(path, content.size(), unplayed, played);
    double scale = filled.scale;
    double loadingWidth = MVWaveformLoadingWidth(m_loadingProgress, content.width());
    // The played part never reaches past what is revealed, even when an animated width was worked
    // out for a different loading progress.
    double playedWidthNow = std::clamp(displayedPlayedWidth(), 0.0, loadingWidth);
    // Copies the same horizontal slice from image to widget, the source in pixels and the target
    // in points. At scale 2, points 100 to 150 come from pixels 200 to 300. Both images share one
    // origin, so the shape runs on unbroken across the split.
    auto copy = [&](const QImage& image, double from, double to) {
        if (!(to > from)) {
            return;
        }
        QRectF target(content.x() + from, content.y(), to - from, content.height());
        QRectF source(from * scale, 0, (to - from) * scale, content.height() * scale);
        painter.drawImage(target, image, source);
    };
    painter.save();
    copy(filled.played, 0, playedWidthNow);
    copy(filled.unplayed, playedWidthNow, loadingWidth);
    painter.restore();

    if (m_placedMarkers.empty() || !(m_mediaDuration > 0)) {
        return;
    }
    painter.save();
    // The placed rectangles are relative to the content's corner.
    painter.translate(content.topLeft());
    // Set only now, so the fade touches the markers and leaves the waveform alone.
    painter.setOpacity(m_overlayOpacity);
    QColor markerColor = labelColor(*this, kSecondaryLabelAlpha, kMVWaveformKeyMarkerAlpha);
    painter.setFont(keyLabelFont());
    for (const MVWaveformPlacedKeyMarker& marker : m_placedMarkers) {
        if (marker.hasLine) {
            painter.fillRect(marker.lineRect, markerColor);
        }
        painter.setPen(markerColor);
        // The time axis reads left to right in every language, its key names too.
        painter.drawText(marker.labelRect,
            Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight,
            QString::fromStdString(marker.label));
    }
    painter.restore();
}

// Returns a reference to the one cached pair, which the next call may overwrite.
const MVWaveformView::FilledWaveform& MVWaveformView::filledWaveform(
    const QPainterPath& path, const QSizeF& size, const QColor& unplayed, const QColor& played)
{
    double scale = std::max(resolvedContentsScale(), 1.0);
    // In a burst the images are refilled each time: the path passed in is stretched anew while the
    // build count stays the same, so the count could not reveal the change.
    if (m_filled.pathGeneration == m_pathBuildCount && m_filled.size == size && m_filled.scale == scale
        && m_filled.unplayedColor == unplayed && m_filled.playedColor == played && !m_resizeBurst) {
        return m_filled;
    }
    // Rounded up so that a partly covered last pixel is kept: 300.5 points at scale 1.5 are 450.75
    // pixels, stored as 451.
    QSize pixels(static_cast<int>(std::ceil(size.width() * scale)), static_cast<int>(std::ceil(size.height() * scale)));
    auto fill = [&](const QColor& colour) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The path is in points and the image in pixels. The image itself carries no ratio, which
        // is why the copy in paintEvent scales its source rectangle.
        painter.scale(scale, scale);
        painter.fillPath(path, colour);
        return image;
    };
    m_filled.unplayed = fill(unplayed);
    m_filled.played = fill(played);
    // No build count equals -1, so images of a stretched path are not taken for the real one once
    // the burst is over.
    m_filled.pathGeneration = m_resizeBurst ? -1 : m_pathBuildCount;
    m_filled.size = size;
    m_filled.scale = scale;
    m_filled.unplayedColor = unplayed;
    m_filled.playedColor = played;
    return m_filled;
}

void MVWaveformView::handleHoldTimeout()
{
    // The timeout may also be called directly while the timer is pending; stopping it prevents a
    // second one.
    m_holdTimer->stop();
    m_interaction.holdTimeout();
}

void MVWaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The event's milliseconds become seconds here, as in the move and release handlers. The hold
    // timer runs only if press() returns true.
    if (m_interaction.press(event->position(), static_cast<double>(event->timestamp()) / 1000.0)) {
        m_holdTimer->start();
    }
    event->accept();
}

void MVWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no button of its own, so the held ones are tested through buttons().
    if (!m_interaction.isTracking() || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_interaction.handleEvent(
        MVWaveformInteraction::EventType::Dragged, event->position(), static_cast<double>(event->timestamp()) / 1000.0);
    // Once a drag has settled the gesture, a late hold timeout must not interfere.
    if (!m_interaction.isWaitingForHold()) {
        m_holdTimer->stop();
    }
    event->accept();
}

void MVWaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_interaction.isTracking()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Stopped before the release is handled, so a hold cannot fire after the gesture has ended.
    m_holdTimer->stop();
    m_interaction.handleEvent(
        MVWaveformInteraction::EventType::Up, event->position(), static_cast<double>(event->timestamp()) / 1000.0);
    event->accept();
}
