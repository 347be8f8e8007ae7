/*
 * Answers three questions about a change from its `kind` alone, so the other fields play no part.
 * No kind is both an item change and a list change. A rename, a playback mode change or a managed
 * state change is neither, yet still needs saving.
 */
#include "tracklist/MVPlaylistChange.h"

bool MVPlaylistChange::changesItems() const
{
    switch (kind) {
    case MVPlaylistChangeKind::ItemsInserted:
    case MVPlaylistChangeKind::ItemsRemoved:
    case MVPlaylistChangeKind::ItemsMoved:
    case MVPlaylistChangeKind::ItemsReplaced:
    case MVPlaylistChangeKind::ItemsMerged:
    case MVPlaylistChangeKind::ItemsRangeReplaced:
    case MVPlaylistChangeKind::ItemsReset:
        return true;
    default:
        return false;
    }
}

bool MVPlaylistChange::changesPlaylistList() const
{
    switch (kind) {
    case MVPlaylistChangeKind::PlaylistInserted:
    case MVPlaylistChangeKind::PlaylistsRemoved:
    case MVPlaylistChangeKind::PlaylistsMoved:
    case MVPlaylistChangeKind::PlaylistsLoaded:
        return true;
    default:
        return false;
    }
}

bool MVPlaylistChange::needsSave() const
{
    return kind != MVPlaylistChangeKind::PlaylistsLoaded;
}
