#pragma once

// The window's side of every change of the playlists, whoever made it: an open track search is
// asked again (its index may find other tracks), the playlist file is saved after the
// persistence's debounce (unless saves are held, for a change that is never stored), and the
// refresh coalescer learns what the window must show anew. The table models follow the changes
// themselves (MVTrackTableModel, MVPlaylistSidebarModel), so a change of the items of a
// playlist not shown, or items replaced where they stand, refreshes only the panels; the
// playlists' list changed, or the shown playlist's rows, the selections too. A metadata merge
// and a load's completion refresh the window in orders of their own and ask for nothing here.
// GUI thread only; the working set, the coalescer and the held flag outlive the wiring.

#include <QPointer>

#include <memory>

#include "tracklist/MVPlaylistChangeSubscription.h"

class MVInterfaceRefreshCoalescer;
class MVMainWindowTrackSearchController;
class MVPlaylistPersistence;
class MVPlaylistWorkingSet;
struct MVPlaylistChange;

class MVMainWindowPlaylistChangeWiring {
public:
    // While `savesHeld` is true, changes ask for no save.
    MVMainWindowPlaylistChangeWiring(
        MVPlaylistWorkingSet& workingSet, MVInterfaceRefreshCoalescer& refresh, const bool& savesHeld);

    // The search whose index the changes make stale; none: nothing to invalidate.
    void setTrackSearch(MVMainWindowTrackSearchController* search) { m_search = search; }
    // Until it is set (or once it is gone), changes ask for no save.
    void setPersistence(std::weak_ptr<MVPlaylistPersistence> persistence) { m_persistence = std::move(persistence); }

    // Follows the working set's changes until `unsubscribe`.
    void subscribe();
    void unsubscribe() { m_subscription.reset(); }

    void playlistsDidChange(const MVPlaylistChange& change);

private:
    MVPlaylistWorkingSet& m_workingSet;
    MVInterfaceRefreshCoalescer& m_refresh;
    const bool& m_savesHeld;
    QPointer<MVMainWindowTrackSearchController> m_search;
    std::weak_ptr<MVPlaylistPersistence> m_persistence;
    MVPlaylistChangeSubscription m_subscription;
};
