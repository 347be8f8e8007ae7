/*
 * Feeds one chrome object from widget events: new colours go in and repaint at once, while a
 * progress change just marks the geometry stale and posts a layout request. That request, a resize
 * or the next paint then runs the layout, which hands the chrome the current size and visibility
 * and schedules a repaint. Painting settles stale geometry first, so the chrome draws for the size
 * the widget has.
 */
#include "ui/panels/MVAccentOutlineCapsuleView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "ui/controls/MVNotificationSignal.h"
#include "ui/panels/MVChromeHelpers.h"

MVAccentOutlineCapsuleView::MVAccentOutlineCapsuleView(double cornerRadius, QMargins contentInsets, QWidget* parent)
    : QWidget(parent)
    , m_contentView(new QWidget(this))
    , m_chrome(std::max(cornerRadius, 0.0), [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(contentInsets);
    layout->setSpacing(0);
    layout->addWidget(m_contentView);
    applyThemeColors();
    // A new accent of the theme is taken at once, whatever accent was set before.
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { setAccentColor(std::nullopt); });
}

MVAccentOutlineCapsuleView::~MVAccentOutlineCapsuleView() = default;

void MVAccentOutlineCapsuleView::setAccentColor(const std::optional<MVThemeColor>& color)
{
    const MVThemeColor resolved = color.value_or(MVThemeManager::sharedManager().accentColor());
    if (m_accentColor && *m_accentColor == resolved) {
        return;
    }
    // The resolved colour is stored even for an empty argument, so accentColor() holds a value
    // from here on.
    m_accentColor = resolved;
    applyThemeColors();
}

void MVAccentOutlineCapsuleView::applyThemeColors()
{
    const MVThemeColor accent = m_accentColor.value_or(MVThemeManager::sharedManager().accentColor());
    m_chrome.setColors(MVAccentChromeColorsFor(accent, MVInterfacePanelsAppearanceIsDark(this), 0.56));
    update();
}

void MVAccentOutlineCapsuleView::setAnalysisProgress(double progress)
{
    if (m_chrome.setAnalysisProgress(progress)) {
        mv_setNeedsLayout();
    }
}

void MVAccentOutlineCapsuleView::layoutIfNeeded()
{
    if (needsLayout()) {
        mv_layout();
    }
}

void MVAccentOutlineCapsuleView::mv_setNeedsLayout()
{
    // The flag merges requests: several progress changes before the event loop runs post one
    // event. It starts true, so a change before the first layout posts nothing and is picked up by
    // that layout.
    if (!m_needsLayout) {
        m_needsLayout = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
}

void MVAccentOutlineCapsuleView::mv_layout()
{
    m_needsLayout = false;
    m_laidOutSize = size();
    m_chrome.layout(QRectF(QPointF(0, 0), QSizeF(size())), isVisible());
    update();
}

void MVAccentOutlineCapsuleView::paintEvent(QPaintEvent*)
{
    // The layout calls update() again, but the extra paint finds the flag clear and the size
    // equal, so it ends there.
    layoutIfNeeded();
    QPainter painter(this);
    m_chrome.paint(painter);
}

void MVAccentOutlineCapsuleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mv_layout();
}

void MVAccentOutlineCapsuleView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (MVIsEffectiveAppearanceChangeEvent(event)) {
        applyThemeColors();
    }
}

bool MVAccentOutlineCapsuleView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // QWidget::event passes palette changes on to changeEvent but not this registered type, so it
    // is caught here.
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        applyThemeColors();
    } else if (event->type() == QEvent::LayoutRequest) {
        layoutIfNeeded();
    }
    return handled;
}

void MVAccentOutlineCapsuleView::contextMenuEvent(QContextMenuEvent* event)
{
    // The QPointer turns null when the menu is deleted, and the base handler then takes over.
    if (m_menu) {
        m_menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}
