// The window's side of the working set: its host (MVMainWindowWorkingSetHost) answers the
// shown playlist from the selection and what plays from the playback session; the wiring here
// follows every change of the playlists, whoever made it: the search index may find other tracks, the playlist file is
// saved after the debounce, and the window refreshes its selections, sidebar and panels. The table models follow the
// changes themselves (MVTrackTableModel, MVPlaylistSidebarModel). The window's refresh is coalesced: once when a batch
// ends (the caller's work is whole and may be read on the same turn), else once per turn of the main queue, so that a
// stream of single changes (an intake of many files) costs one refresh per turn, not one per item. The subscription
// ends when the termination work begins (MVMainWindowControllerTermination.cpp), so none of this runs from then on.

#include <QPointer>

#include <utility>

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackTableModel.h"

struct MVMainWindowController::Parts::WorkingSetWiring final : Wiring {
    explicit WorkingSetWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    void workingSetDidDeliverChanges(bool batchEnded);

    void subscribe();
    void playlistsDidChange(const MVPlaylistChange& change);
    // The refresh the changes told so far call for, once for all of them.
    void refreshAfterChanges();
    // The window refreshed in full: a change that asked only for that is shown. The selections
    // were refreshed (as a playlist presented refreshes them): the lists show the changes.
    void interfaceDidRefresh();

    MVMainWindowController& m_controller;
    MVPlaylistChangeSubscription m_subscription;
    // What the window must refresh for the changes told since its last refresh after changes.
    struct PendingRefresh {
        // The shown rows or the playlists changed: the selections are put right first.
        bool selections = false;
        // Anything else the panels show (a name, a mode, a replaced item); a full refresh of the
        // window made meanwhile has shown it.
        bool interface = false;
        bool any() const { return selections || interface; }
    };
    PendingRefresh m_pending;
    bool m_refreshScheduled = false;
};

void MVMainWindowController::mv_installWorkingSetHost()
{
    Parts::WorkingSetWiring& wiring = m_parts->addWiring(std::make_unique<Parts::WorkingSetWiring>(*this));
    m_parts->workingSetWiring = &wiring;
    m_parts->workingSetHost = std::make_unique<MVMainWindowWorkingSetHost>(m_playbackSession);
    connect(m_parts->workingSetHost.get(), &MVMainWindowWorkingSetHost::changesDelivered, this,
        [&wiring](bool batchEnded) { wiring.workingSetDidDeliverChanges(batchEnded); });
    m_workingSet.installHost(*m_parts->workingSetHost);
}

void MVMainWindowController::mv_uninstallWorkingSetHost()
{
    m_workingSet.uninstallHost(*m_parts->workingSetHost);
}

void MVMainWindowController::mv_subscribeToPlaylistChanges()
{
    m_parts->workingSetWiring->subscribe();
}

void MVMainWindowController::mv_unsubscribeFromPlaylistChanges()
{
    m_parts->workingSetWiring->m_subscription.reset();
    m_parts->workingSetWiring->m_pending = {};
}

void MVMainWindowController::mv_interfaceDidRefresh()
{
    m_parts->workingSetWiring->interfaceDidRefresh();
}

void MVMainWindowController::mv_selectionsDidRefresh()
{
    m_parts->workingSetWiring->m_pending.selections = false;
}

void MVMainWindowController::mv_requestInterfaceRefreshAfterChanges()
{
    m_parts->workingSetWiring->m_pending.interface = true;
}

void MVMainWindowController::refreshForPlaylistChangesNow()
{
    m_parts->workingSetWiring->refreshAfterChanges();
}

void MVMainWindowController::Parts::WorkingSetWiring::subscribe()
{
    // The subscription goes with the wiring, so the wiring outlives every call.
    m_subscription
        = m_controller.m_workingSet.subscribe([this](const MVPlaylistChange& change) { playlistsDidChange(change); });
}

void MVMainWindowController::Parts::WorkingSetWiring::playlistsDidChange(const MVPlaylistChange& change)
{
    if (m_controller.m_parts->trackSearch) {
        m_controller.invalidateTrackSearchIndex();
    }
    if (const MVPlaylistPersistencePtr& persistence = m_controller.m_core->playlistPersistence();
        change.needsSave() && persistence && !m_controller.m_playlistSavesHeld) {
        persistence->requestPersistPlaylistsSave();
    }
    if (change.kind == MVPlaylistChangeKind::ItemsMerged || change.kind == MVPlaylistChangeKind::PlaylistsLoaded) {
        // The metadata resolver keeps the shown rows in step and refreshes the panels itself; a
        // load's completion presents the lists in an order of its own.
        return;
    }
    MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
    const MVPlaylistPtr selected = workingSet.playlistAtIndex(m_controller.m_parts->selection->selectedPlaylistIndex());
    m_pending.interface = true;
    if (change.changesPlaylistList()) {
        m_pending.selections = true;
    } else if (change.changesItems() && change.kind != MVPlaylistChangeKind::ItemsReplaced && selected
        && selected->playlistID() == change.playlistID) {
        m_pending.selections = true;
    }
    // Items replaced where they stand keep the rows (the table model redraws them); another
    // playlist's items, a name, a mode or a managed folder: the sidebar's model follows them.
}

void MVMainWindowController::Parts::WorkingSetWiring::interfaceDidRefresh()
{
    if (!m_pending.selections) {
        m_pending.interface = false;
    }
}

void MVMainWindowController::Parts::WorkingSetWiring::workingSetDidDeliverChanges(bool batchEnded)
{
    if (!m_pending.any()) {
        return;
    }
    if (batchEnded) {
        refreshAfterChanges();
        return;
    }
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    // The wiring goes with the controller, so the controller's pointer guards it too.
    QPointer<MVMainWindowController> weak(&m_controller);
    MVDispatchQueue::main()->async([weak, this] {
        if (weak) {
            m_refreshScheduled = false;
            refreshAfterChanges();
        }
    });
}

void MVMainWindowController::Parts::WorkingSetWiring::refreshAfterChanges()
{
    const PendingRefresh pending = std::exchange(m_pending, {});
    if (!pending.any() || !m_controller.m_parts->listCoordinator) {
        return;
    }
    if (pending.selections) {
        // Rebuilds the shown rows, puts the selections right and mirrors them into both lists.
        m_controller.m_parts->selection->refreshSelections();
    }
    m_controller.refreshInterface();
}
