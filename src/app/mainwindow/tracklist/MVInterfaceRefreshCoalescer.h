#pragma once

// The window's refresh after changes of the playlists, coalesced. Each change says what it calls
// for (the selections put right first, or only the panels); the refresh follows once when a
// batch of changes ends (the caller's work is whole and may be read on the same turn), else once
// per turn of the main queue, so that a stream of single changes (an intake of many files) costs
// one refresh per turn, not one per item. A full refresh of the window made meanwhile has shown
// what asked only for the panels, and a refresh of the selections what asked for them.
// The refresh itself is the listeners': `selectionsRefreshNeeded` first when the selections are
// due, then `interfaceRefreshNeeded`. GUI thread only.

#include <QObject>

class MVPlaylistWorkingSet;

class MVInterfaceRefreshCoalescer : public QObject {
    Q_OBJECT

public:
    explicit MVInterfaceRefreshCoalescer(QObject* parent = nullptr);

    // The working set whose changes a refresh asked for meanwhile waits for (it outlives this).
    void followWorkingSet(const MVPlaylistWorkingSet& workingSet) { m_workingSet = &workingSet; }

    // A change (or a refresh asked for while changes are being told) calls for the panels'
    // refresh, and with `selections` for the selections' first.
    void requestRefresh(bool selections);
    // A refresh of the whole window asked for by something other than a change (a player's
    // report): now, unless the working set is telling or holding changes, whose one refresh
    // after them shows it (the player's reports of an unload inside a delete).
    void requestInterfaceRefresh();
    // The working set has told its changes; `batchEnded` when a batch of them ended.
    void changesDelivered(bool batchEnded);
    // What the changes told so far call for, now rather than on the next turn.
    void refreshNow();
    // The window refreshed in full: a change that asked only for that is shown.
    void interfaceDidRefresh();
    // The selections were refreshed (as a playlist presented refreshes them).
    void selectionsDidRefresh();
    // Forgets what is pending (the window no longer follows the changes).
    void discardPending();
    bool isRefreshPending() const { return m_pending.any(); }

signals:
    void selectionsRefreshNeeded();
    void interfaceRefreshNeeded();

private:
    struct Pending {
        bool selections = false;
        bool interface = false;
        bool any() const { return selections || interface; }
    };
    Pending m_pending;
    bool m_refreshScheduled = false;
    const MVPlaylistWorkingSet* m_workingSet = nullptr;
};
