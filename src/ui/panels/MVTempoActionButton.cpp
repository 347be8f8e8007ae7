/*
 * Paints a button whose title can fade from an old text to a new one over an outline drawn by a
 * chrome object. The base class's text() is the title last set, m_displayedTitleText the one being
 * painted, and m_outgoingTitleText the previous one while it fades; setTitle moves a text through
 * these and the animation drives the two opacities. Colours are pushed to the chrome by
 * applyThemeColors, while title colours are resolved at each draw. Chrome geometry is laid out
 * lazily, tracked by a flag and the last laid-out size, and paintEvent settles any pending layout
 * before drawing.
 */
#include "ui/panels/MVTempoActionButton.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>

#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

constexpr double kCornerRadius = 6;
constexpr double kLightStrokeAlpha = 0.58;

} // namespace

MVTempoActionButton::MVTempoActionButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_chrome(kCornerRadius, [this] { update(); })
    , m_titleFade(std::make_unique<MVInterfaceAnimation>(nullptr))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Tab reaches it (a click leaves the keyboard where it was); Space presses it.
    setFocusPolicy(Qt::TabFocus);
    // Setting the font can send a FontChange that reaches changeEvent while the constructor is
    // still running. That handler uses m_titleFade and m_chrome, so both have to be created in the
    // initialiser list.
    setFont(MVTempoChromeButtonFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyThemeColors();
    // A new accent of the theme is taken at once, whatever accent was set before.
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { setAccentColor(std::nullopt); });
}

MVTempoActionButton::~MVTempoActionButton() = default;

void MVTempoActionButton::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    // Ends a running fade before its animation object is replaced. Otherwise the title could stay
    // at a partial opacity, with no animation left to finish it.
    clearOutgoingTitleLayer();
    m_clock = clock;
    m_titleFade = std::make_unique<MVInterfaceAnimation>(clock);
    m_chrome.setClock(std::move(clock));
}

void MVTempoActionButton::setTitle(const QString& title)
{
    // Read before setText overwrites text(), which stands in when nothing has been displayed yet.
    // Going from "BPM" to "128" on a visible, enabled button fades; setting "128" again takes the
    // immediate path, which also ends a fade in progress.
    const QString previous = m_displayedTitleText.isEmpty() ? text() : m_displayedTitleText;
    setText(title);
    updateGeometry();
    const bool animated = isEnabled() && isVisible() && !previous.isEmpty() && previous != title;
    refreshRenderedTitleAnimated(animated);
    applyThemeColors();
}

void MVTempoActionButton::setAccentColor(const std::optional<MVThemeColor>& color)
{
    // None is resolved to a concrete colour here, so after the first call m_accentColor holds a
    // value and no longer follows the theme by itself. The constructor's connection is what brings
    // in later accents.
    const MVThemeColor resolved = color.value_or(MVThemeManager::sharedManager().accentColor());
    if (m_accentColor && *m_accentColor == resolved) {
        return;
    }
    m_accentColor = resolved;
    applyThemeColors();
}

void MVTempoActionButton::setAnalysisProgress(double progress)
{
    if (m_chrome.setAnalysisProgress(progress)) {
        mv_setNeedsLayout();
    }
}

// The chrome keeps the colours it is given, so this must run again whenever the accent, the
// appearance or the enabled state changes. The closing update() also redraws the title, whose
// colours are worked out while drawing.
void MVTempoActionButton::applyThemeColors()
{
    const MVThemeColor accent = m_accentColor.value_or(MVThemeManager::sharedManager().accentColor());
    m_chrome.setColors(MVAccentChromeColorsFor(accent, MVInterfacePanelsAppearanceIsDark(this), kLightStrokeAlpha));
    update();
}

MVThemeColor MVTempoActionButton::resolvedTitleColor() const
{
    if (isEnabled()) {
        return m_accentColor.value_or(MVThemeManager::sharedManager().accentColor());
    }
    return *MVInterfacePanelsResolvedColorForAppearance(
        MVSystemDynamicColor(MVSystemColor::TertiaryLabel), MVWidgetEffectiveAppearance(this));
}

bool MVTempoActionButton::shouldUseResolvedKeyResultStylingForTitle(const QString& title) const
{
    return MVTempoTitleUsesKeyResultStyling(title, isEnabled());
}

bool MVTempoActionButton::shouldUseResolvedLoudnessResultStylingForTitle(const QString& title) const
{
    return MVTempoTitleUsesLoudnessResultStyling(title, isEnabled());
}

MVTempoDisplayTitle MVTempoActionButton::attributedDisplayTitleForString(
    const std::optional<QString>& text, const std::optional<MVThemeColor>& color) const
{
    const bool dark = MVInterfacePanelsAppearanceIsDark(this);
    const MVThemeColor base = color.value_or(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark));
    const MVThemeColor secondary = MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark);
    const MVThemeColor accent = m_accentColor.value_or(MVThemeManager::sharedManager().accentColor());
    return MVTempoDisplayTitleFor(text.value_or(QString()), isEnabled(), base, secondary, accent);
}

QRectF MVTempoActionButton::titleFrameForBounds(const QRectF& bounds) const
{
    const QFontMetricsF metrics(mv_font());
    return MVTempoActionTitleFrame(bounds.size(), metrics.height());
}

void MVTempoActionButton::refreshRenderedTitleAnimated(bool animated)
{
    const QString next = text();
    if (!animated) {
        clearOutgoingTitleLayer();
        m_displayedTitleText = next;
        m_titleOpacity = 1;
        update();
        return;
    }
    // A cross-fade still running is cut off: its outgoing title goes at once.
    clearOutgoingTitleLayer();
    // The shown text has to move to the outgoing slot before it is overwritten. Both opacities are
    // set to their starting values by hand, so a paint before the first animation step shows the
    // old title alone. At an animation value of 0.25 the new title is drawn at 0.25 and the old
    // one at 0.75.
    m_outgoingTitleText = m_displayedTitleText;
    m_outgoingOpacity = 1;
    m_displayedTitleText = next;
    m_titleOpacity = 0;
    m_titleFade->start(
        0, 1, MVTempoChromeTextFadeDuration, MVTempoChromeTextFadeTimingFunction(),
        [this](double value) {
            m_titleOpacity = value;
            m_outgoingOpacity = 1 - value;
            update();
        },
        [this] { clearOutgoingTitleLayer(); });
    update();
}

void MVTempoActionButton::clearOutgoingTitleLayer()
{
    // A cancelled fade leaves the title at whatever opacity it had reached, say 0.3, so it is set
    // to full here. Without a running fade m_titleOpacity is left as it is.
    if (m_titleFade->isRunning()) {
        m_titleFade->cancel();
        m_titleOpacity = 1;
    }
    m_outgoingTitleText.reset();
    m_outgoingOpacity = 0;
    update();
}

void MVTempoActionButton::layoutIfNeeded()
{
    if (needsLayout()) {
        mv_layout();
    }
}

void MVTempoActionButton::mv_setNeedsLayout()
{
    // The flag merges requests: several progress changes before the event loop runs post a single
    // LayoutRequest. It starts out true, so a new button posts none and is laid out by its first
    // resize or paint.
    if (!m_needsLayout) {
        m_needsLayout = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
}

void MVTempoActionButton::mv_layout()
{
    m_needsLayout = false;
    m_laidOutSize = size();
    m_chrome.layout(QRectF(QPointF(0, 0), QSizeF(size())), isVisible());
    update();
}

QFont MVTempoActionButton::mv_font() const
{
    return font();
}

QSize MVTempoActionButton::sizeHint() const
{
    // Measures text(), so during a fade the size already fits the new title. Fractions are rounded
    // up to keep the text from being clipped: 41.2 × 17.5 becomes 42 × 18.
    const QFontMetricsF metrics(mv_font());
    const QSizeF size = MVTempoActionButtonIntrinsicSize(metrics.horizontalAdvance(text()), metrics.height());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void MVTempoActionButton::mv_drawTitle(QPainter& painter, const QString& shownText, double opacity) const
{
    if (shownText.isEmpty() || opacity <= 0) {
        return;
    }
    const MVTempoDisplayTitle title = attributedDisplayTitleForString(shownText, resolvedTitleColor());
    const QRectF frame = titleLayerFrame();
    const QFont font = mv_font();
    const QFontMetricsF metrics(font);
    QString text = metrics.elidedText(title.text, Qt::ElideRight, frame.width());
    const bool elided = text != title.text;
    // The accent ranges refer to the full title, so they are cut where the elided text ends, with
    // the ellipsis counted as one character. If 8 characters remain, 7 are kept: a range starting
    // at 5 with length 4 shrinks to length 2, and one starting at 7 is skipped. The ellipsis thus
    // keeps the base colour.
    const int kept = elided ? int(text.size()) - 1 : int(text.size());

    QList<QTextLayout::FormatRange> formats;
    QTextLayout::FormatRange whole;
    whole.start = 0;
    // The base colour covers the whole string and comes first in the list; the accent ranges are
    // appended after it and overlay it.
    whole.length = int(text.size());
    whole.format.setForeground(MVQColor(title.baseColor));
    formats.append(whole);
    for (const auto& [start, length] : title.accentRanges) {
        const int end = std::min(start + length, kept);
        if (start >= end) {
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setForeground(MVQColor(title.accentColor));
        formats.append(range);
    }
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width far beyond any title keeps the text on one line, so naturalTextWidth gives its real
    // width for centring. In a frame 80 wide a text of 50 starts 15 in; a text wider than the
    // frame starts at the left edge.
    line.setLineWidth(1e6);
    layout.endLayout();
    const double x = frame.left() + std::max(0.0, (frame.width() - line.naturalTextWidth()) * 0.5);
    painter.save();
    painter.setOpacity(opacity);
    layout.draw(&painter, QPointF(x, frame.top()));
    painter.restore();
}

void MVTempoActionButton::paintEvent(QPaintEvent*)
{
    // A paint can arrive before the posted LayoutRequest, so the pending layout is run here first.
    // The request then finds nothing left to do.
    layoutIfNeeded();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_chrome.paint(painter);
    mv_drawTitle(painter, m_displayedTitleText, m_titleOpacity);
    if (m_outgoingTitleText) {
        mv_drawTitle(painter, *m_outgoingTitleText, m_outgoingOpacity);
    }
}

void MVTempoActionButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    mv_layout();
}

void MVTempoActionButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes the measured size and the title frame, so the size hint is announced
        // again and a running fade is ended rather than continued in the new font.
        updateGeometry();
        refreshRenderedTitleAnimated(false);
        applyThemeColors();
    } else if (event->type() == QEvent::EnabledChange || MVIsEffectiveAppearanceChangeEvent(event)) {
        applyThemeColors();
    }
}

bool MVTempoActionButton::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        applyThemeColors();
    } else if (event->type() == QEvent::LayoutRequest) {
        layoutIfNeeded();
    }
    return handled;
}

void MVTempoActionButton::contextMenuEvent(QContextMenuEvent* event)
{
    // The guarded pointer turns null when the menu is deleted elsewhere. The base handler then
    // runs, which ignores the event so that a parent widget can take it.
    if (m_menu) {
        m_menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QAbstractButton::contextMenuEvent(event);
}
