#pragma once

// What a track table or sidebar cell shows: the short display texts of a track's technical
// facts and the track title (with the missing-file mark); each column's font, alignment and
// insets are in MVTrackCellStyle. Pure functions that take a null item; they never touch the
// file system: where a text needs the item's file, the caller passes the URL it knows (the
// resolved one when known, else the stored one, see MVTrackStoredFileURL). Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"
#include "tracklist/MVTrackColumnCatalog.h"

extern const std::string MVPlaylistSidebarColumnIdentifier; // "sidebar-name"
// U+2014 and the duration's own missing text.
extern const std::string MVTrackMissingValueText; // "—"
extern const std::string MVTrackMissingDurationText; // "--:--"

// The item's file as stored, without asking the file system: the managed copy of a managed
// item, else the source.
std::optional<MVURL> MVTrackStoredFileURL(const MVPlaylistItem* item);

// Three decimals at most, no trailing zeros, no trailing point; locale-free.
std::string MVTrimmedDecimalString(double value);
std::string MVTrackCodecDisplayName(const std::optional<std::string>& codecName);
std::string MVTrackDisplayChannelLayoutIdentifier(const std::optional<std::string>& identifier);

// `fileURL` is where the item's file is believed to be (for the extension).
std::string MVTrackDisplayFormat(const MVPlaylistItem* item, const std::optional<MVURL>& fileURL);
std::string MVTrackDisplayArtist(const MVPlaylistItem* item);
std::string MVTrackDisplayMetadataTempo(const MVPlaylistItem* item);
std::string MVTrackDisplayEncoding(const MVPlaylistItem* item);
std::string MVTrackDisplaySampleRate(const MVPlaylistItem* item);
std::string MVTrackDisplayQuality(const MVPlaylistItem* item);
std::string MVTrackDisplayChannels(const MVPlaylistItem* item);
std::string MVTrackDisplayTimecode(const MVPlaylistItem* item);
std::string MVTrackDisplayTimecodeFrameRate(const MVPlaylistItem* item);
std::string MVTrackDisplayFinderTags(const MVPlaylistItem* item);
std::string MVTrackDisplayRecordingDevice(const MVPlaylistItem* item);
std::string MVTrackDisplayDuration(const MVPlaylistItem* item);
// The display title as MVTrackDisplayTitleForPlaylistItem makes it, from the given file URL.
std::string MVTrackDisplayTitle(const MVPlaylistItem* item, const std::optional<MVURL>& fileURL);
// The title, marked when the item is unplayable and carries an error message.
std::string MVTrackDisplayTitleWithMissingMark(const MVPlaylistItem* item, const std::optional<MVURL>& fileURL);

// The main text of one track cell; "" for no item.
std::string MVTrackDisplayTextForColumn(
    const MVPlaylistItem* item, std::string_view columnIdentifier, const std::optional<MVURL>& fileURL);
