/*
 * Follows the pinned item to its present successor and swaps in a replacement carrying the note,
 * if the note changes anything.
 */
#include "ui/tracktable/MVTrackNoteCommit.h"

bool MVCommitTrackNoteToPinnedItem(MVPlaylistWorkingSet& workingSet, const MVTrackNoteEditTarget& target,
    const std::string& note,
    const std::function<void(const MVPlaylistItemPtr& previous, const MVPlaylistItemPtr& replacement)>& didReplace)
{
    if (!target.item || target.playlistIdentifier.empty()) {
        return false;
    }
    const MVPlaylistPtr playlist
        = workingSet.playlistAtIndex(workingSet.indexOfPlaylistWithIdentifier(target.playlistIdentifier));
    if (!playlist) {
        return false;
    }
    const MVPlaylistItemPtr current = workingSet.currentSuccessorOfTrackItem(target.item);
    // A successor that is no longer in the pinned playlist is refused.
    if (!current || MVPlaylistWorkingSet::indexOfTrackItem(current.get(), playlist.get()) == MVNotFound) {
        return false;
    }
    const MVPlaylistItemPtr replacement = current->itemByReplacingTrackNote(note);
    // No new item means an unchanged note: the answer is true, but didReplace is not called, so
    // nothing is refreshed or saved.
    if (!replacement || replacement.get() == current.get()) {
        return true;
    }
    workingSet.replaceTrackItem(current, replacement, *playlist);
    if (didReplace) {
        didReplace(current, replacement);
    }
    return true;
}
