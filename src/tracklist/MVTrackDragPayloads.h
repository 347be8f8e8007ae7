#pragma once

// What a drag between the playlist sidebar and the track table carries: the dragged row numbers,
// and for tracks the index of the playlist they come from, as text under one of our own types.
// No track data travels with the drag. Pure functions, no state.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/MVNotFound.h"

inline constexpr const char* MVTrackDragPasteboardType = "com.morvane.player.track-rows";
inline constexpr const char* MVPlaylistDragPasteboardType = "com.morvane.player.playlist-rows";

// Rows in ascending order, joined by "," ("0,3,4"); no rows give "".
std::string MVListCoordinatorEncodedIndexSet(const std::set<int64_t>& rows);

// Compact JSON {"sourcePlaylistIndex": …, "rows": […]}; no rows give "".
std::string MVListCoordinatorEncodedTrackDragPayload(const std::set<int64_t>& rows, int64_t sourcePlaylistIndex);

// A row list read piece by piece, each piece as a text's integer value; negative values dropped.
std::set<int64_t> MVListCoordinatorDecodedIndexSet(std::string_view text);

// A track payload; a text that is not a JSON object is read as a row list. `sourcePlaylistIndex`,
// when given, receives the payload's playlist index or MVNotFound.
std::set<int64_t> MVListCoordinatorDecodedTrackDragIndexes(std::string_view text, int64_t* sourcePlaylistIndex);

// The indexes below `count`; a count of 0 or less keeps nothing.
std::set<int64_t> MVListCoordinatorValidatedDragIndexes(const std::set<int64_t>& rows, int64_t count);
