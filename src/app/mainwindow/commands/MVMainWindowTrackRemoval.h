#pragma once

// The work of the confirmed removal of tracks from the selected playlist (the command presenter
// confirms and checks the preconditions first): the core's playlist commands remove them in one
// batch, a removed track that plays stops, and the track table's focus and selection go to the
// track now standing where the anchor stood (or stay on a focused track that remains). Nothing
// happens when the list changed while the sheet was up. GUI thread only; what it is given
// outlives it.

#include <QObject>
#include <cstdint>
#include <vector>

#include "library/MVPlaylist.h"

class MVMainWindowListCoordinator;
class MVPlaylistCommands;
class MVPlaylistWorkingSet;
class MVTrackListSelection;

class MVMainWindowTrackRemoval final : public QObject {
    Q_OBJECT

public:
    MVMainWindowTrackRemoval(MVPlaylistCommands& commands, MVPlaylistWorkingSet& workingSet,
        MVTrackListSelection& selection, MVMainWindowListCoordinator& lists, QObject* parent = nullptr);

    // The tracks at `itemIndexes` (the playlist's own order, ascending) of the selected playlist,
    // unless `anchorItem` no longer stands at `anchorIndex`.
    void removeTrackItems(
        const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes);

private:
    MVPlaylistCommands& m_commands;
    MVPlaylistWorkingSet& m_workingSet;
    MVTrackListSelection& m_selection;
    MVMainWindowListCoordinator& m_lists;
};
