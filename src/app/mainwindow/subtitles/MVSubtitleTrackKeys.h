#pragma once

// How a track finds its subtitle or lyrics file: the keys under which the association store
// files a subtitle for it, the key that names it as one track for the subtitle session, the
// audio locations beside which a sidecar file may lie, and the sidecar search itself. The
// functions read the file system (the sidecar search lists folders) and keep no state; any
// thread.

#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"

// The non-empty path keys of the item's resolved source, source, resolved file and file, in
// that order, each once; empty for no item.
std::vector<std::string> MVSubtitleAssociationKeysForTrackItem(const MVPlaylistItemPtr& item);
// The path key of the resolved source, else of the resolved file; "" for no item.
std::string MVSubtitlePrimaryTrackIdentityKey(const MVPlaylistItemPtr& item);
// The same four locations normalised, file URLs only, each once.
std::vector<MVURL> MVSubtitleCandidateAudioURLsForTrackItem(const MVPlaylistItemPtr& item);
// The visible entries of a folder by name in code-point order (the same on every file system,
// so several matching sidecar files always resolve alike); empty when it cannot be listed.
std::vector<std::string> MVSortedVisibleDirectoryEntryNames(const std::string& folder);
// The first sidecar file beside the candidates: a subtitle file whose base name equals the
// candidate's, ignoring case (Song.mp3 takes song.LRC, not Song.en.srt). Each folder is listed
// once; folders of other applications' protected containers never.
std::optional<MVURL> MVAutoDetectedSubtitleURLForCandidateAudioURLs(const std::vector<MVURL>& candidates);
