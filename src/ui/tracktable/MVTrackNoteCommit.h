#pragma once

// Commits an edited note to the track the edit was pinned to: the item shown when editing
// began, or the item that has replaced it since, wherever it now stands in the playlist the
// edit began in. A note edit therefore never lands on whatever track a sort, insertion, merge
// or split has moved into the edited row. When the playlist or the track is gone the commit is
// refused and nothing changes. GUI thread only.

#include <functional>
#include <string>

#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVPlaylistWorkingSet.h"

// `didReplace` runs after the item was replaced (refresh its rows, save the playlists).
// Answers whether the note was accepted (an unchanged note is accepted and changes nothing).
bool MVCommitTrackNoteToPinnedItem(MVPlaylistWorkingSet& workingSet, const MVTrackNoteEditTarget& target,
    const std::string& note,
    const std::function<void(const MVPlaylistItemPtr& previous, const MVPlaylistItemPtr& replacement)>& didReplace);
