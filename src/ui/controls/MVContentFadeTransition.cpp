/*
 * Grabs the widget's old look into a sibling label, then drives two opposite opacities from one
 * animation fraction. Each transition is a direct child of its widget with the key as object name,
 * so the child list is the only registry that running and remove search. The picture is taken
 * inside begin, so the widget must still look old at that call. The animation's end and remove
 * both go through mv_finish.
 */
#include "ui/controls/MVContentFadeTransition.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QWidget>

#include "ui/controls/MVInterfaceAnimation.h"

MVContentFadeTransition* MVContentFadeTransition::begin(
    QWidget* target, const QString& key, double duration, QEasingCurve curve, std::shared_ptr<MVInterfaceClock> clock)
{
    if (target == nullptr) {
        return nullptr;
    }
    remove(target, key);
    // An earlier fade under the key has ended by now, even when no new one starts. The negated
    // test also turns away a NaN duration.
    if (!target->isVisible() || target->parentWidget() == nullptr || !(duration > 0)) {
        return nullptr;
    }
    return new MVContentFadeTransition(target, key, duration, std::move(curve), std::move(clock));
}

MVContentFadeTransition* MVContentFadeTransition::running(const QWidget* target, const QString& key)
{
    if (target == nullptr) {
        return nullptr;
    }
    // An ended transition stays a child until its deleteLater is handled, so finding the name is
    // not enough.
    for (auto* transition : target->findChildren<MVContentFadeTransition*>(key, Qt::FindDirectChildrenOnly)) {
        if (transition->m_animation && transition->m_animation->isRunning()) {
            return transition;
        }
    }
    return nullptr;
}

void MVContentFadeTransition::remove(QWidget* target, const QString& key)
{
    if (target == nullptr) {
        return;
    }
    for (auto* transition : target->findChildren<MVContentFadeTransition*>(key, Qt::FindDirectChildrenOnly)) {
        // The destructor leaves the widget's effect alone, so without this call the widget would
        // stay partly transparent.
        transition->mv_finish();
        delete transition;
    }
}

MVContentFadeTransition::MVContentFadeTransition(
    QWidget* target, const QString& key, double duration, QEasingCurve curve, std::shared_ptr<MVInterfaceClock> clock)
    : QObject(target)
    , m_target(target)
    , m_duration(duration)
    , m_curve(std::move(curve))
    , m_animation(std::make_unique<MVInterfaceAnimation>(std::move(clock)))
{
    setObjectName(key);
    m_overlay = new QLabel(target->parentWidget());
    m_overlay->setObjectName(key + QStringLiteral(".outgoing"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Grabbed before the new effect goes on at opacity 0, which would make the picture blank.
    m_overlay->setPixmap(target->grab());
    m_overlay->setGeometry(target->geometry());
    m_overlayEffect = new QGraphicsOpacityEffect(m_overlay);
    m_overlay->setGraphicsEffect(m_overlayEffect);
    m_overlay->show();
    m_overlay->raise();
    // A widget that already carries an effect of its own keeps it; only the old look fades.
    if (target->graphicsEffect() == nullptr) {
        m_targetEffect = new QGraphicsOpacityEffect(target);
        target->setGraphicsEffect(m_targetEffect);
    }
    mv_apply(0);
    m_animation->start(
        0, 1, duration, m_curve, [this](double fraction) { mv_apply(fraction); },
        [this] {
            mv_finish();
            // Deferred because this runs inside a callback of the animation that the object owns.
            deleteLater();
        });
}

MVContentFadeTransition::~MVContentFadeTransition()
{
    // The widget may be going away with its children: only the sibling picture is ours to free.
    m_animation.reset();
    delete m_overlay.data();
}

// At fraction 0.25 the picture stands at 0.75 and the widget at 0.25.
void MVContentFadeTransition::mv_apply(double fraction)
{
    if (m_overlayEffect) {
        m_overlayEffect->setOpacity(1.0 - fraction);
    }
    if (m_targetEffect) {
        m_targetEffect->setOpacity(fraction);
    }
}

void MVContentFadeTransition::mv_finish()
{
    if (m_animation) {
        m_animation->cancel();
    }
    // Setting null deletes the effect and clears the QPointer, so a second call skips this.
    if (m_target && m_targetEffect && m_target->graphicsEffect() == m_targetEffect) {
        m_target->setGraphicsEffect(nullptr);
    }
    delete m_overlay.data();
}
