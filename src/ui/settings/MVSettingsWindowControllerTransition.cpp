// Putting a page in the content scroll view (sized to the viewport, never shorter than it,
// scrolled to the top or kept where it was) and the cross transition between pages: the
// outgoing page's picture fades out over 0.16 s while the new page fades in from 0.05 s over
// 0.29 s; at 0.34 s everything rests. A newer transition makes an older one's steps do nothing.

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVFocusedWheelGuard.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/settings/MVSettingsPageController.h"
#include "ui/settings/MVSettingsWindowController.h"

QPoint MVSettingsWindowController::mv_scrollOffset() const
{
    return {m_contentScrollArea->horizontalScrollBar()->value(), m_contentScrollArea->verticalScrollBar()->value()};
}

void MVSettingsWindowController::mv_setScrollOffset(QPoint offset)
{
    m_contentScrollArea->horizontalScrollBar()->setValue(offset.x());
    m_contentScrollArea->verticalScrollBar()->setValue(offset.y());
}

// The page is sized to the target width before it is measured, since a layout with wrapping text
// needs a different height for each width. The result never falls below minimumHeight: in a
// viewport 400 high, a page that wants 250 gets 400 and one that wants 720 gets 720. The page is
// left resized to that result.
int MVSettingsWindowController::mv_preparedHeightForPageView(QWidget* page, int targetWidth, int minimumHeight) const
{
    page->resize(targetWidth, minimumHeight);
    int fitting = minimumHeight;
    if (QLayout* layout = page->layout()) {
        layout->activate();
        fitting = layout->hasHeightForWidth() ? layout->totalHeightForWidth(targetWidth) : layout->sizeHint().height();
    } else {
        fitting = page->sizeHint().height();
    }
    const int height = std::max(fitting, minimumHeight);
    page->resize(targetWidth, height);
    return height;
}

// The order is fixed: settle the sizes, tell the page controllers, measure the page, swap it in,
// then scroll. A page that is already installed is only measured and scrolled again, so the call
// also works as a relayout.
void MVSettingsWindowController::installPageViewInScrollViewport(QWidget* page, bool resetScrollPosition)
{
    if (page == nullptr || m_contentScrollArea == nullptr) {
        return;
    }
    // Pending layout changes of the window are applied first, or the viewport size read next could
    // be out of date.
    if (QLayout* layout = m_window->layout()) {
        layout->activate();
    }
    const QSize viewport = m_contentScrollArea->viewport()->size();
    const int width = std::max(1, viewport.width());
    const int height = std::max(1, viewport.height());
    for (MVSettingsPageController* controller : mv_pages()) {
        controller->viewportWillLayOutPage(QSizeF(width, height));
    }
    // A page may have made controls since it was built (a device's routing rows).
    m_wheelGuard->guardControlsIn(page);
    // Read before the swap, because another page changes the scroll bars' ranges and with them
    // their values.
    const QPoint before = mv_scrollOffset();
    const int pageHeight = mv_preparedHeightForPageView(page, width, height);
    // A kept position is held within the page: with a page 900 high, a viewport of 400 and an old
    // offset of 700, the result is min(500, 700) = 500. A page no taller than the viewport gives
    // 0.
    const QPoint origin = resetScrollPosition
        ? QPoint(0, 0)
        : QPoint(before.x(), std::min(std::max(pageHeight - height, 0), std::max(before.y(), 0)));
    if (m_contentScrollArea->widget() != page) {
        // setWidget deletes the widget the area still holds, so the previous page has to be taken
        // out first.
        if (QWidget* previous = m_contentScrollArea->takeWidget()) {
            previous->setParent(m_pageShelf);
        }
        m_contentScrollArea->setWidget(page);
        // The scroll area makes its page fill itself; while the page fades in (see the viewport's
        // note where it is built) it must not claim to paint opaquely.
        page->setAutoFillBackground(false);
        page->show();
    }
    // Comes last, because a scroll bar clamps a value to its current range, which follows the
    // installed page.
    mv_setScrollOffset(origin);
}

std::optional<QPixmap> MVSettingsWindowController::mv_contentTransitionSnapshotImage() const
{
    if (m_contentScrollView == nullptr || m_contentScrollView->window() != m_window
        || m_contentScrollView->rect().isEmpty()) {
        return std::nullopt;
    }
    QPixmap picture = m_contentScrollView->grab();
    if (picture.isNull()) {
        return std::nullopt;
    }
    return picture;
}

// At full opacity the effect is removed, which also deletes it, so a resting page paints directly
// and not through an offscreen picture. The next fade makes a new effect.
void MVSettingsWindowController::mv_applyContentAlpha(double alpha)
{
    m_contentAlpha = alpha;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_contentScrollView->graphicsEffect());
    if (alpha >= 1) {
        if (effect != nullptr) {
            m_contentScrollView->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(m_contentScrollView);
        m_contentScrollView->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void MVSettingsWindowController::mv_applyOverlayAlpha(double alpha)
{
    m_overlayAlpha = alpha;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_overlay->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(m_overlay);
        m_overlay->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void MVSettingsWindowController::performContentTransitionToPageView(QWidget* page, bool resetScrollPosition)
{
    if (page == nullptr) {
        return;
    }
    const bool animate = m_window->isVisible() && m_contentScrollView != nullptr && displayedPage() != nullptr
        && m_overlay != nullptr && !m_contentScrollView->rect().isEmpty();
    // This path leaves the generation alone, so the steps of a transition already under way still
    // bring the alphas to rest.
    if (!animate) {
        installPageViewInScrollViewport(page, resetScrollPosition);
        return;
    }
    // Taken while the old page is still in the view, before the content goes to alpha 0 and the
    // page is swapped.
    const std::optional<QPixmap> snapshot = mv_contentTransitionSnapshotImage();
    // The delayed steps carry the number made here: once a transition 6 has begun, the steps that
    // hold 5 return at their first check.
    const uint64_t generation = ++m_transitionGeneration;
    std::erase_if(m_delayedSteps, [](const auto& step) { return !step->isValid(); });
    // The old fades stop before the alphas are set below, or one of their ticks could write over
    // the new values.
    m_overlayFade->cancel();
    m_incomingFade->cancel();
    if (snapshot) {
        m_overlay->setPixmap(*snapshot);
        m_overlay->show();
        m_overlay->raise();
    } else {
        m_overlay->hide();
    }
    mv_applyOverlayAlpha(1);
    mv_applyContentAlpha(0);
    installPageViewInScrollViewport(page, resetScrollPosition);
    if (snapshot) {
        m_overlayFade->start(1, 0, MVSettingsContentTransitionOverlayFadeDuration,
            MVInterfaceAnimation::cubicBezier(0.28, 0.72, 0.2, 1.0),
            [this](double alpha) { mv_applyOverlayAlpha(alpha); });
    }
    QPointer<MVSettingsWindowController> self = this;
    m_delayedSteps.push_back(
        m_clock->scheduleTimer(MVSettingsContentTransitionIncomingDelay, false, [self, generation] {
            if (!self || generation != self->m_transitionGeneration) {
                return;
            }
            self->m_incomingFade->start(0, 1, MVSettingsContentTransitionIncomingFadeDuration,
                MVInterfaceAnimation::cubicBezier(0.18, 0.0, 0.18, 1.0), [self](double alpha) {
                    if (self) {
                        self->mv_applyContentAlpha(alpha);
                    }
                });
        }));
    const double rest = std::max(MVSettingsContentTransitionOverlayFadeDuration,
        MVSettingsContentTransitionIncomingDelay + MVSettingsContentTransitionIncomingFadeDuration);
    m_delayedSteps.push_back(m_clock->scheduleTimer(rest, false, [self, generation] {
        if (!self || generation != self->m_transitionGeneration) {
            return;
        }
        // Both fades end before the final alphas are written, so neither can change them
        // afterwards. Clearing the label lets go of the old page's picture, and the hidden overlay
        // goes back to alpha 1.
        self->m_overlay->hide();
        self->m_overlay->clear();
        self->m_incomingFade->cancel();
        self->m_overlayFade->cancel();
        self->mv_applyOverlayAlpha(1);
        self->mv_applyContentAlpha(1);
    }));
}
