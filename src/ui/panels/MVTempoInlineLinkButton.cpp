/*
 * Paints a button as a single line of coloured text without any frame. The title colour is worked
 * out once in applyThemeColors and kept in m_titleColor, and paintEvent merely reads it. Anything
 * that affects the colour, such as the accent, the enabled state or the appearance, therefore has
 * to go through applyThemeColors, not just update().
 */
#include "ui/panels/MVTempoInlineLinkButton.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "ui/controls/MVNotificationSignal.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVTempoTitleStyling.h"

MVTempoInlineLinkButton::MVTempoInlineLinkButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Tab reaches it (a click leaves the keyboard where it was); Space presses it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(MVTempoChromeButtonFont());
    applyThemeColors();
    // A new accent of the theme is taken at once, whatever accent was set before.
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { setAccentColor(std::nullopt); });
}

MVTempoInlineLinkButton::~MVTempoInlineLinkButton() = default;

void MVTempoInlineLinkButton::setTitle(const QString& title)
{
    setText(title);
    // The size hint is measured from the text, so the surrounding layout has to be told that it
    // changed.
    updateGeometry();
    applyThemeColors();
}

void MVTempoInlineLinkButton::setAccentColor(const std::optional<MVThemeColor>& color)
{
    const MVThemeColor resolved = color.value_or(MVThemeManager::sharedManager().accentColor());
    // The first call gets past this test even with the theme's own accent, because nothing is
    // stored yet; after that an equal colour costs no repaint.
    if (m_accentColor && *m_accentColor == resolved) {
        return;
    }
    m_accentColor = resolved;
    applyThemeColors();
}

void MVTempoInlineLinkButton::applyThemeColors()
{
    // Counts each pass, including the one made by the constructor.
    ++m_applications;
    if (isEnabled()) {
        m_titleColor = m_accentColor.value_or(MVThemeManager::sharedManager().accentColor());
    } else {
        m_titleColor = MVInterfacePanelsResolvedColorForAppearance(
            MVSystemDynamicColor(MVSystemColor::SecondaryLabel), MVWidgetEffectiveAppearance(this))
                           ->withAlpha(0.72);
    }
    update();
}

QSize MVTempoInlineLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QSizeF size = MVTempoInlineLinkButtonIntrinsicSize(metrics.horizontalAdvance(text()), metrics.height());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void MVTempoInlineLinkButton::paintEvent(QPaintEvent*)
{
    if (text().isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(MVQColor(m_titleColor));
    const QFontMetricsF metrics(font());
    // The layout may give less width than sizeHint asks for; the text is then shortened at the
    // right instead of being cut on both sides by the centring.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, width());
    painter.drawText(QRectF(rect()), int(Qt::AlignCenter) | Qt::TextSingleLine, shown);
}

void MVTempoInlineLinkButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || MVIsEffectiveAppearanceChangeEvent(event)) {
        applyThemeColors();
    } else if (event->type() == QEvent::FontChange) {
        // The colour does not depend on the font, so a new size hint and a repaint are enough
        // here.
        updateGeometry();
        update();
    }
}

bool MVTempoInlineLinkButton::event(QEvent* event)
{
    // The base class handles the event first, and its answer is returned unchanged, so recolouring
    // does not alter how the event is delivered.
    const bool handled = QAbstractButton::event(event);
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        applyThemeColors();
    }
    return handled;
}

void MVTempoInlineLinkButton::contextMenuEvent(QContextMenuEvent* event)
{
    // With no menu set, or after it was deleted, the base handler ignores the event and a parent
    // widget can show its own menu.
    if (m_menu) {
        m_menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QAbstractButton::contextMenuEvent(event);
}
