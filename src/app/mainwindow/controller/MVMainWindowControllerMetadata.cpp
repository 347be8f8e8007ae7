// Metadata resolution for the window's playlists (MVStoredMetadataRefresh makes the resolver
// and refreshes stored metadata): the resolver probes on the metadata queue and merges into the
// working set; merged tracks take their rows in the track table model in place (never a reload
// of the whole table, so the selection and the scroll position stay), a sorted table is
// re-sorted at most every 250 ms as a layout change (a large one on a background queue) that the
// selections follow, and each merge pass asks for one save.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

void MVMainWindowController::mv_configureMetadataResolution()
{
    // No termination question: the termination clean-up (and the core's stop) shuts the resolver
    // down, and a resolver shut down merges nothing more.
    m_parts->storedMetadata = std::make_unique<MVStoredMetadataRefresh>(
        *m_core, m_parts->trackList->trackTableModel(), MVWorkingSetMetadataResolverHooks{});
    connect(&m_parts->storedMetadata->metadataResolverHost(), &MVWorkingSetMetadataResolverHost::shownRowsReplaced,
        this, &MVMainWindowController::refreshInterface);
    // Files found elsewhere after a mount change are looked up again.
    connect(m_parts->storedMetadata.get(), &MVStoredMetadataRefresh::fileLocationsMayHaveChanged, this,
        [this] { m_parts->trackList->trackFiles().removeAll(); });
    m_parts->storedMetadata->startWatching();
}
