/*
 * Answers which playlist is selected and what is playing by forwarding each call to the selection
 * presenter or the playback session, so no index is cached here.
 */
#include "app/mainwindow/tracklist/MVMainWindowWorkingSetHost.h"

#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "tracklist/MVPlaybackSession.h"

MVMainWindowWorkingSetHost::MVMainWindowWorkingSetHost(const MVPlaybackSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

int64_t MVMainWindowWorkingSetHost::workingSetSelectedPlaylistIndex() const
{
    // The constructor takes no presenter, so without one the answer is MVNotFound, which callers
    // must handle before using it as an index.
    return m_selection ? m_selection->selectedPlaylistIndex() : MVNotFound;
}

int64_t MVMainWindowWorkingSetHost::workingSetCurrentPlaybackPlaylistIndex() const
{
    // Comes from the session, not the selection, so it can differ from the selected playlist.
    return m_session.playingPlaylistIndex();
}

int64_t MVMainWindowWorkingSetHost::workingSetCurrentPlaybackTrackIndex() const
{
    return m_session.playingTrackIndex();
}

MVPlaylistItemPtr MVMainWindowWorkingSetHost::workingSetCurrentPlaybackDetachedItem() const
{
    return m_session.detachedItem();
}
