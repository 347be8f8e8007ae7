/*
 * Replaces a widget's content under a cross-fade. performWithBlock grabs the old look into the
 * overlay, makes the list transparent through an opacity effect, runs the block, starts the
 * overlay's fade and schedules two later steps, the incoming fade and the cleanup. Both steps
 * compare m_generation with the value they captured. The overlay is a sibling of the scroll area,
 * so an event filter keeps the two geometries equal. Until attachScrollArea has been called, the
 * block runs without a fade.
 */
#include "ui/tracktable/MVTrackListTransition.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <algorithm>

namespace {

// Control points (0.28, 0.72) and (0.2, 1.0) give a starting slope of 0.72 / 0.28, about 2.6, so
// the old picture fades quickly at first.
QEasingCurve snapshotFadeCurve()
{
    return MVInterfaceAnimation::cubicBezier(0.28, 0.72, 0.2, 1.0);
}

// The starting slope is 0 / 0.18 = 0, so the new list comes in slowly while the old picture is
// still fading out.
QEasingCurve incomingFadeCurve()
{
    return MVInterfaceAnimation::cubicBezier(0.18, 0.0, 0.18, 1.0);
}

} // namespace

MVTrackListTransitionOverlayView::MVTrackListTransitionOverlayView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void MVTrackListTransitionOverlayView::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void MVTrackListTransitionOverlayView::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha != m_alpha) {
        m_alpha = alpha;
        update();
    }
}

void MVTrackListTransitionOverlayView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull() || m_alpha <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(m_alpha);
    // The picture can hold more pixels than the bounds: at a device pixel ratio of 2, a 300 x 200
    // list is grabbed as 600 x 400 and scaled back here.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the bounds on both axes.
    painter.drawImage(rect(), m_image);
}

MVTrackListTransition::MVTrackListTransition(std::shared_ptr<MVInterfaceClock> clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : MVMakeSystemInterfaceClock())
    , m_overlayFade(std::make_unique<MVInterfaceAnimation>(m_clock))
    , m_listFade(std::make_unique<MVInterfaceAnimation>(m_clock))
{
}

MVTrackListTransition::~MVTrackListTransition()
{
    m_timers.clear();
    m_overlayFade->cancel();
    m_listFade->cancel();
}

void MVTrackListTransition::attachScrollArea(QWidget* scrollArea)
{
    if (m_scrollArea) {
        m_scrollArea->removeEventFilter(this);
    }
    m_scrollArea = scrollArea;
    if (!scrollArea || !scrollArea->parentWidget()) {
        return;
    }
    if (!m_overlay) {
        m_overlay = new MVTrackListTransitionOverlayView(scrollArea->parentWidget());
        m_overlay->setObjectName("trackListTransitionOverlay");
    } else if (m_overlay->parentWidget() != scrollArea->parentWidget()) {
        // setParent hides the widget and moves it to (0, 0). The sync below restores the geometry,
        // and the next animated switch makes it visible again.
        m_overlay->setParent(scrollArea->parentWidget());
    }
    scrollArea->installEventFilter(this);
    mv_syncOverlayGeometry();
}

bool MVTrackListTransition::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        mv_syncOverlayGeometry();
    }
    return QObject::eventFilter(watched, event);
}

void MVTrackListTransition::mv_syncOverlayGeometry()
{
    if (m_overlay && m_scrollArea) {
        m_overlay->setGeometry(m_scrollArea->geometry());
        m_overlay->raise();
    }
}

QImage MVTrackListTransition::snapshotImage() const
{
    if (!m_scrollArea || !m_scrollArea->window() || m_scrollArea->rect().isEmpty()) {
        return {};
    }
    // What is on screen where the list is: the panel behind its transparent rows included, and
    // the picture of a transition still under way.
    QWidget* window = m_scrollArea->window();
    const QRect area(m_scrollArea->mapTo(window, QPoint(0, 0)), m_scrollArea->size());
    return window->grab(area).toImage();
}

QGraphicsOpacityEffect* MVTrackListTransition::mv_listEffect(bool create)
{
    if (!m_scrollArea) {
        return nullptr;
    }
    // An effect that other code has put on the list is not taken for this object's own: without
    // `create` it is left alone, with it setGraphicsEffect deletes it and installs a new one.
    if (!m_effect || m_scrollArea->graphicsEffect() != m_effect) {
        if (!create) {
            return nullptr;
        }
        // Present only during a transition: a list at rest paints without an off-screen pass.
        m_effect = new QGraphicsOpacityEffect(m_scrollArea);
        m_scrollArea->setGraphicsEffect(m_effect);
    }
    return m_effect;
}

double MVTrackListTransition::listAlphaValue() const
{
    if (!m_scrollArea) {
        return 1;
    }
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(m_scrollArea->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

bool MVTrackListTransition::listHasOpacityEffect() const
{
    return m_scrollArea && m_scrollArea->graphicsEffect() != nullptr;
}

void MVTrackListTransition::mv_schedule(double delay, std::function<void()> step)
{
    // Handles stay in m_timers until a later call finds them spent, so the vector does not grow
    // with each switch.
    std::erase_if(m_timers, [](const auto& timer) { return !timer || !timer->isValid(); });
    m_timers.push_back(m_clock->scheduleTimer(delay, false, std::move(step)));
}

void MVTrackListTransition::performWithBlock(const std::function<void()>& block, bool animate)
{
    if (!block) {
        return;
    }
    QWidget* list = m_scrollArea;
    const bool canAnimate = animate && list && list->parentWidget() && list->window() && list->window()->isVisible()
        && !list->rect().isEmpty();
    if (!canAnimate) {
        block();
        return;
    }
    // Taken before the fades are cancelled and the overlay is changed, so a switch during a
    // running transition starts from the mixed picture on screen.
    const QImage snapshot = snapshotImage();
    const bool overlayTakesPart = !snapshot.isNull() && m_overlay;
    const uint64_t generation = ++m_generation;
    // A transition still running is cut short.
    m_overlayFade->cancel();
    m_listFade->cancel();

    if (m_overlay) {
        mv_syncOverlayGeometry();
        m_overlay->setImage(overlayTakesPart ? snapshot : QImage());
        m_overlay->setAlphaValue(1);
        m_overlay->setVisible(overlayTakesPart);
    }
    if (QGraphicsOpacityEffect* effect = mv_listEffect(true)) {
        effect->setOpacity(0);
    }

    block();
    // The block may have upset the layout. Activating it now settles the list's geometry before
    // the fades start, and the event filter passes a change on to the overlay.
    if (QLayout* layout = list->parentWidget()->layout()) {
        layout->activate();
    }

    const QPointer<MVTrackListTransition> self(this);
    if (overlayTakesPart) {
        m_overlayFade->start(
            1, 0, MVTrackListPlaylistTransitionOverlayFadeDuration, snapshotFadeCurve(), [self](double alpha) {
                if (self && self->m_overlay) {
                    self->m_overlay->setAlphaValue(alpha);
                }
            });
    }
    // If a switch at generation 1 is followed by another 0.03 s later, the counter is 2 when the
    // first one's step fires at 0.05 s, and it returns without touching the newer fade.
    mv_schedule(MVTrackListPlaylistTransitionIncomingFadeDelay, [self, generation] {
        if (!self || self->m_generation != generation) {
            return;
        }
        QGraphicsOpacityEffect* effect = self->mv_listEffect(false);
        const double from = effect ? effect->opacity() : 1;
        self->m_listFade->start(
            from, 1, MVTrackListPlaylistTransitionIncomingFadeDuration, incomingFadeCurve(), [self](double alpha) {
                if (self) {
                    if (QGraphicsOpacityEffect* current = self->mv_listEffect(false)) {
                        current->setOpacity(alpha);
                    }
                }
            });
    });
    // Falls due as the incoming fade ends (0.05 + 0.29 = 0.34 s). Cancelling that fade and
    // removing the effect leaves the list opaque even if the last value drawn was below 1.
    mv_schedule(MVTrackListPlaylistTransitionCleanupDelay, [self, generation] {
        if (!self || self->m_generation != generation) {
            return;
        }
        if (self->m_overlay) {
            self->m_overlay->hide();
            self->m_overlay->setImage(QImage());
            self->m_overlay->setAlphaValue(1);
        }
        self->m_listFade->cancel();
        if (self->m_scrollArea && self->mv_listEffect(false)) {
            self->m_scrollArea->setGraphicsEffect(nullptr);
        }
    });
}
