/*
 * Gathers refresh requests into two pending flags and turns them into signals, at once when a
 * batch ends, otherwise in one block queued on the main queue. Listeners report back what they
 * refreshed, which clears the matching flag and may leave a queued block with nothing to do.
 */
#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"

#include <QPointer>

#include <utility>

#include "platform/MVDispatch.h"
#include "tracklist/MVPlaylistWorkingSet.h"

MVInterfaceRefreshCoalescer::MVInterfaceRefreshCoalescer(QObject* parent)
    : QObject(parent)
{
}

void MVInterfaceRefreshCoalescer::requestRefresh(bool selections)
{
    m_pending.interface = true;
    m_pending.selections = m_pending.selections || selections;
}

void MVInterfaceRefreshCoalescer::requestInterfaceRefresh()
{
    if (m_workingSet != nullptr && m_workingSet->isTellingOrHoldingChanges()) {
        requestRefresh(false);
        return;
    }
    emit interfaceRefreshNeeded();
}

void MVInterfaceRefreshCoalescer::changesDelivered(bool batchEnded)
{
    if (!m_pending.any()) {
        return;
    }
    if (batchEnded) {
        refreshNow();
        return;
    }
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    MVDispatchQueue::main()->async([weak = QPointer<MVInterfaceRefreshCoalescer>(this)] {
        if (weak) {
            weak->m_refreshScheduled = false;
            // The scheduled flag is already cleared here, so a change told by a listener during
            // this refresh can queue the next one.
            weak->refreshNow();
        }
    });
}

void MVInterfaceRefreshCoalescer::refreshNow()
{
    // Emptied before the signals go out: a request made by a listener is kept for later instead of
    // being wiped.
    const Pending pending = std::exchange(m_pending, {});
    if (!pending.any()) {
        return;
    }
    if (pending.selections) {
        emit selectionsRefreshNeeded();
    }
    emit interfaceRefreshNeeded();
}

void MVInterfaceRefreshCoalescer::interfaceDidRefresh()
{
    // While the selections are still due, the panels stay due too, since they must be drawn again
    // after the selections are put right.
    if (!m_pending.selections) {
        m_pending.interface = false;
    }
}

void MVInterfaceRefreshCoalescer::selectionsDidRefresh()
{
    m_pending.selections = false;
}

void MVInterfaceRefreshCoalescer::discardPending()
{
    m_pending = {};
}
