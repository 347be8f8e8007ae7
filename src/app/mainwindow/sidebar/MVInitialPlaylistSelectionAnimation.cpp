/*
 * Runs the start-up selection fade as a small state machine: pending until the fade starts or is
 * dropped, with at most one attempt queued at a time. prepareIfNeeded puts the row in its prepared
 * look, scheduleRetry queues an attempt, and that attempt lays out the content and calls
 * startIfNeeded, which fades, drops or queues again.
 */
#include "app/mainwindow/sidebar/MVInitialPlaylistSelectionAnimation.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

#include "platform/MVNotFound.h"

MVInitialPlaylistSelectionAnimation::MVInitialPlaylistSelectionAnimation(
    std::weak_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks, Scheduler scheduler)
    : m_hooks(std::move(hooks))
    , m_scheduler(std::move(scheduler))
{
    if (!m_scheduler) {
        m_scheduler = [](double seconds, std::function<void()> block) {
            // 0.08 s becomes 80 ms. With the application object as context, the block runs on its
            // thread and is discarded if that object goes first.
            QTimer::singleShot(int(std::lround(seconds * 1000)), QCoreApplication::instance(), std::move(block));
        };
    }
}

MVInitialPlaylistSelectionAnimation::~MVInitialPlaylistSelectionAnimation() = default;

// The working set's selected index and the coordinator's selection must both point at the
// Temporary playlist; either one alone is not enough.
bool MVInitialPlaylistSelectionAnimation::mv_firstSelectionIsValid() const
{
    const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = m_hooks.lock();
    if (!hooks) {
        return false;
    }
    const int64_t temporary = hooks->temporaryPlaylistIndex();
    return temporary != MVNotFound && hooks->selectedPlaylistIndex() == temporary
        && hooks->playlistCoordinatorSelection().count(temporary) != 0;
}

// Ends the animation without a fade. `pending` is cleared before the refresh, so a row redrawn by
// it is no longer held in the prepared state.
void MVInitialPlaylistSelectionAnimation::mv_drop()
{
    const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = m_hooks.lock();
    m_state->pending = false;
    if (hooks) {
        hooks->setSidebarPendingSelectionAnimationStyle(0);
        hooks->refreshVisibleSelectionAppearance();
    }
}

void MVInitialPlaylistSelectionAnimation::prepareIfNeeded()
{
    const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = m_hooks.lock();
    if (!m_state->pending || !hooks) {
        return;
    }
    hooks->setSidebarPendingSelectionAnimationStyle(2);
    if (mv_firstSelectionIsValid()) {
        hooks->prepareSelectionFade(hooks->temporaryPlaylistIndex());
    } else {
        mv_drop();
    }
}

void MVInitialPlaylistSelectionAnimation::startIfNeeded()
{
    const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = m_hooks.lock();
    if (!m_state->pending || !hooks) {
        return;
    }
    if (!mv_firstSelectionIsValid()) {
        mv_drop();
        return;
    }
    const int64_t row = hooks->temporaryPlaylistIndex();
    // Both are needed: the table must have taken the selection over, and the row must be in view,
    // or the fade would run unseen.
    if (hooks->sidebarSelectedRows().count(row) != 0 && hooks->sidebarRowIsOnScreen(row)) {
        m_state->pending = false;
        hooks->setSidebarPendingSelectionAnimationStyle(0);
        hooks->animateSelectionFade(row);
        return;
    }
    if (m_state->attempts >= MVInitialTemporaryPlaylistSelectionAnimationMaximumAttempts) {
        // The row never showed: draw the selection as it is rather than retrying for ever.
        mv_drop();
        return;
    }
    scheduleRetry();
}

void MVInitialPlaylistSelectionAnimation::scheduleRetry()
{
    const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = m_hooks.lock();
    // `scheduled` keeps a second call from queueing a parallel attempt, which would also use up
    // the attempt count faster.
    if (!hooks || m_state->scheduled || hooks->preparingForTermination()) {
        return;
    }
    m_state->scheduled = true;
    ++m_state->attempts;
    std::weak_ptr<State> weakState = m_state;
    std::weak_ptr<MVInitialPlaylistSelectionAnimationHooks> weakHooks = m_hooks;
    // Only this object owns the state, so a failed lock means `this` is gone; the check has to
    // come before startIfNeeded is called.
    m_scheduler(MVInitialTemporaryPlaylistSelectionAnimationStartDelay, [this, weakState, weakHooks] {
        const std::shared_ptr<State> state = weakState.lock();
        const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = weakHooks.lock();
        if (!state || !hooks) {
            return;
        }
        // Cleared before startIfNeeded, which could not queue the next attempt otherwise.
        state->scheduled = false;
        if (hooks->preparingForTermination() || !hooks->hasContentView()) {
            return;
        }
        // Layout comes first because the on-screen test in startIfNeeded depends on where the row
        // now lies.
        hooks->layoutContentForSelectionAnimation();
        startIfNeeded();
    });
}

bool MVInitialPlaylistSelectionAnimation::shouldHoldInPreparedStateForRow(int64_t row) const
{
    const std::shared_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks = m_hooks.lock();
    return m_state->pending && hooks && mv_firstSelectionIsValid() && row == hooks->temporaryPlaylistIndex();
}

double MVInitialPlaylistSelectionAnimation::programmaticTrackSelectionLeadInDelay() const
{
    return m_state->pending || m_state->scheduled ? MVInitialTemporaryPlaylistSelectionAnimationStartDelay : 0.0;
}
