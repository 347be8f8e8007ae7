/*
 * Draws one line of text centred by its measured height and crossfades from the old text to a new
 * one. setStringValue stores the outgoing text, the start time and a repeating timer; each tick
 * repaints, and paintEvent works out both opacities from the clock, so a late or missed tick does
 * not slow the fade. A start time of -1 means that no fade has begun. Start time and timer must
 * belong to the same clock, which is why setClock discards both.
 */
#include "ui/panels/MVVerticallyCenteredLabel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "ui/panels/MVChromeHelpers.h"

namespace {

constexpr double kFadeFrameInterval = 1.0 / 60;

} // namespace

QRectF MVVerticallyCenteredLabelTextRect(QSizeF bounds, double leadingInset, double textHeight)
{
    // Bounds of 100 × 20 with inset 4 and text height 15 give (4, 2, 96, 15). Text taller than the
    // bounds gets a negative y and so overflows at both top and bottom.
    return {leadingInset, std::floor((bounds.height() - textHeight) * 0.5),
        std::max(bounds.width() - leadingInset, 1.0), std::max(textHeight, 1.0)};
}

QFont MVVerticallyCenteredLabelDefaultFont()
{
    // Sizes are device-independent pixels: an 11.2-point font is 11.2 pixels high.
    QFont font = QApplication::font();
    font.setWeight(QFont::Normal);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi this sets 8.4 points, which is 11.2 pixels. Without a usable screen 96 is assumed.
    font.setPointSizeF(11.2 * 72.0 / dpi);
    return font;
}

MVVerticallyCenteredLabel::MVVerticallyCenteredLabel(QWidget* parent)
    : QWidget(parent)
    , m_clock(MVMakeSystemInterfaceClock())
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

MVVerticallyCenteredLabel::~MVVerticallyCenteredLabel() = default;

void MVVerticallyCenteredLabel::setClock(std::shared_ptr<MVInterfaceClock> clock)
{
    // The timer goes before the clock that made it may be released.
    m_frameTimer.reset();
    m_clock = clock ? std::move(clock) : MVMakeSystemInterfaceClock();
    if (m_fadeStart >= 0) {
        m_fadeStart = -1;
        m_previousText.clear();
        update();
    }
}

void MVVerticallyCenteredLabel::mv_fadeFrame()
{
    // On the tick after the fade ends, the update below paints the new text alone at full opacity.
    // The start time stays set, which does no harm because fadeProgress stops at 1.
    if (!isFading()) {
        // Spent, not freed: this runs inside the timer's own handler.
        m_frameTimer->invalidate();
        m_previousText.clear();
    }
    update();
}

void MVVerticallyCenteredLabel::setStringValue(const QString& text)
{
    const bool fades = isVisible() && !m_text.isEmpty() && m_text != text;
    if (fades) {
        // Must be saved before m_text is overwritten. A change during a fade starts over from the
        // text that was fading in, shown at full opacity, and the older one is dropped.
        m_previousText = m_text;
        m_fadeStart = m_clock->now();
        m_frameTimer = m_clock->scheduleTimer(kFadeFrameInterval, true, [this] { mv_fadeFrame(); });
    }
    m_text = text;
    updateGeometry();
    mv_redisplay();
}

bool MVVerticallyCenteredLabel::isFading() const
{
    return m_fadeStart >= 0 && m_clock->now() - m_fadeStart < MVTempoChromeTextFadeDuration;
}

double MVVerticallyCenteredLabel::fadeProgress() const
{
    if (m_fadeStart < 0) {
        return 1;
    }
    // This is linear time before easing: 0.09 s into a 0.18 s fade gives 0.5.
    const double t = std::clamp((m_clock->now() - m_fadeStart) / MVTempoChromeTextFadeDuration, 0.0, 1.0);
    return MVTempoChromeTextFadeTimingFunction().valueForProgress(t);
}

void MVVerticallyCenteredLabel::setLabelFont(const std::optional<QFont>& font)
{
    m_font = font;
    updateGeometry();
    mv_redisplay();
}

void MVVerticallyCenteredLabel::setTextColor(const std::optional<QColor>& color)
{
    m_color = color;
    mv_redisplay();
}

void MVVerticallyCenteredLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    mv_redisplay();
}

void MVVerticallyCenteredLabel::setLeadingTextInset(double inset)
{
    const double clamped = std::isnan(inset) ? 0.0 : std::max(inset, 0.0);
    // Tolerates a difference of one double epsilon, so setting the same inset again causes neither
    // a relayout nor a redisplay.
    if (std::abs(clamped - m_inset) <= 2.220446049250313e-16) {
        return;
    }
    m_inset = clamped;
    updateGeometry();
    mv_redisplay();
}

void MVVerticallyCenteredLabel::mv_redisplay()
{
    // Counts redisplays asked for by the setters. Fade ticks and appearance changes call update
    // directly and are not counted.
    ++m_redisplays;
    update();
}

QFont MVVerticallyCenteredLabel::mv_font() const
{
    return m_font.value_or(MVVerticallyCenteredLabelDefaultFont());
}

QColor MVVerticallyCenteredLabel::mv_color() const
{
    // An invalid colour is treated like none. The fallback is resolved at each paint, so an
    // appearance change needs only a repaint.
    if (m_color && m_color->isValid()) {
        return *m_color;
    }
    return MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(MVInterfacePanelsAppearanceIsDark(this)));
}

QSize MVVerticallyCenteredLabel::sizeHint() const
{
    const QFontMetricsF metrics(mv_font());
    // Text width is rounded up before the inset is added, then the sum again: 30.3 with inset 4.5
    // gives 31 + 4.5, so 36. Rounding down could make the text elide at its own size hint.
    return {int(std::ceil(std::ceil(metrics.horizontalAdvance(m_text)) + m_inset)), int(std::ceil(metrics.height()))};
}

void MVVerticallyCenteredLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = mv_font();
    painter.setFont(font);
    painter.setPen(mv_color());
    const QFontMetricsF metrics(font);
    const double textHeight = std::ceil(metrics.height());
    const QRectF area = MVVerticallyCenteredLabelTextRect(QSizeF(size()), m_inset, textHeight);
    // Any vertical part of the alignment is ignored: the text rectangle already centres the line,
    // so drawing uses AlignTop inside it.
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    const auto draw = [&](const QString& text, double opacity) {
        if (text.isEmpty() || opacity <= 0) {
            return;
        }
        painter.setOpacity(opacity);
        // Each text is elided on its own, so during a fade the old and the new one may be cut at
        // different places.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, area.width());
        // As a QLabel: the text's first strong character decides its direction and its leading side.
        painter.setLayoutDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        // A fallback font (CJK beside Latin) can make the line taller than the primary font says:
        // the widget clips, the text rectangle must not.
        painter.drawText(area, int(horizontal | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip, shown);
    };
    if (isFading()) {
        const double progress = fadeProgress();
        // The two opacities add up to 1, and the new text is drawn over the old.
        draw(m_previousText, 1 - progress);
        draw(m_text, progress);
    } else {
        draw(m_text, 1);
    }
}

void MVVerticallyCenteredLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || MVIsEffectiveAppearanceChangeEvent(event)) {
        update();
    }
}

bool MVVerticallyCenteredLabel::event(QEvent* event)
{
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        update();
    }
    return QWidget::event(event);
}

MVPassthroughImageView::MVPassthroughImageView(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Mouse transparency does not govern keyboard focus, so the focus policy is set separately.
    setFocusPolicy(Qt::NoFocus);
}
