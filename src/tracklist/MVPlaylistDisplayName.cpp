/*
 * Picks the name anew on each call, so no shown name is stored here.
 */
#include "tracklist/MVPlaylistDisplayName.h"

#include "foundation/MVLocalization.h"

std::string MVTemporaryPlaylistName()
{
    return MVLocalizedPair("临时", "Temporary");
}

std::string MVPlaylistDisplayName(const MVPlaylist& playlist)
{
    return playlist.isTemporary() ? MVTemporaryPlaylistName() : playlist.name();
}
