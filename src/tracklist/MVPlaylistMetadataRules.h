#pragma once

// The small rules of metadata resolution: the request key that coalesces requests for one
// file, when two items are the same track for playback, the container and codec labels of the
// format column, and whether an item's stored metadata no longer matches its file (so that a
// refresh probes it again). Pure functions, any thread; the staleness test and the item's
// resolved URLs read the file system.

#include <optional>
#include <string>

#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"
#include "tracklist/MVAudioFileTypes.h" // WAV by shared-mime-info type

// The key under which requests for one file are coalesced: none for none or a URL that is not
// a file URL; otherwise the standardised path ("." and ".." removed), or the standardised
// URL's text when that path is empty.
std::optional<std::string> MVMetadataResolutionRequestKeyForFileURL(const std::optional<MVURL>& url);

// Both present, the same playback channel, and the same file: their resolved files, or their
// resolved sources (standardised), or the first one's non-empty location descriptor equal to
// the second's.
bool MVPlaylistItemMatchesPlaybackIdentity(const MVPlaylistItemPtr& track, const MVPlaylistItemPtr& item);

// Trimmed of white space and line ends and upper-cased; "" for none or blank.
std::string MVPlaylistMetadataUppercaseTechnicalLabel(const std::optional<std::string>& text);
// The codec's label: "pcm_…" gives "PCM", "aac_latm" "AAC", "eac3" "E-AC-3", "ac3" "AC-3",
// "ac4" "AC-4", "dca"/"dts" "DTS", "truehd" "TrueHD", "mlp" "MLP", any other its name
// upper-cased; "" for none or blank.
std::string MVPlaylistMetadataCodecDisplayName(const std::optional<std::string>& codecName);
// The label the format column shows for the file's container, from its extension ("m4b" →
// "M4A", "bw64" → "WAV", unknown ones upper-cased); "" without an extension.
std::string MVPlaylistExpectedContainerDisplayNameForFileURL(const std::optional<MVURL>& url);
// A playable item whose format label is its codec's label while the file's extension names
// another container (an OGG file shown as "VORBIS").
bool MVPlaylistItemHasStaleCachedContainerDisplayName(const MVPlaylistItemPtr& item);
// True when the item's stored metadata no longer matches its file: found elsewhere than
// recorded, changed on disk, unplayable, garbled or missing facts, or a stale format label. A
// missing file recorded as missing (not playable, with a message, no signature) is left alone.
bool MVPlaylistItemNeedsMetadataRefresh(const MVPlaylistItemPtr& item);
