#pragma once

// Sorting the selected playlist's rows by a column, and the per-playlist sort state. Sorting
// never changes a playlist's own order, only the order the table shows. Keys are computed once
// per item and then sorted once; a key that is not a finite number ranks below every finite
// one (equal among themselves), and ties keep the manual order whatever the direction, so the
// order is strict and total. The sort functions are pure and may run on any thread; the state
// belongs to the GUI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"

using MVTrackSortDirection = int64_t;
inline constexpr MVTrackSortDirection MVTrackSortDirectionNone = 0;
inline constexpr MVTrackSortDirection MVTrackSortDirectionAscending = 1;
inline constexpr MVTrackSortDirection MVTrackSortDirectionDescending = 2;

// Where an item's file is believed to be (for the title); must be safe on the sorting thread.
using MVTrackFileURLProvider = std::function<std::optional<MVURL>(const MVPlaylistItem&)>;

// Trimmed of white space and line breaks at both ends, lower-cased; compared by UTF-16 units.
std::u16string MVTrackSortComparableText(const std::optional<std::string>& text);
std::u16string MVTrackSortArtistText(const MVPlaylistItem& item);
std::u16string MVTrackSortFormatText(const MVPlaylistItem& item);
std::u16string MVTrackSortEncodingText(const MVPlaylistItem& item);
int64_t MVTrackSortFinderTagRank(const MVPlaylistItem& item);
// A copy of the playlist's identifier; "" for none.
std::string MVTrackSortStateKeyForPlaylist(const MVPlaylist* playlist);

// The items in the column's order. An unknown column or no direction keeps the given order.
// Keys are built on up to `threads` threads for large lists (1: the calling thread only).
std::vector<MVPlaylistItemPtr> MVSortedTrackItems(const std::vector<MVPlaylistItemPtr>& items,
    const std::string& column, MVTrackSortDirection direction, const MVTrackFileURLProvider& fileURL = {},
    unsigned threads = 0);

// YES when both hold the very same item objects the same number of times, in any order.
bool MVTrackSortVisibleOrderOverrideMatchesManualItems(
    const std::vector<MVPlaylistItemPtr>& override, const std::vector<MVPlaylistItemPtr>& items);

// The sort of every playlist for as long as the program runs, keyed by playlist identifier.
// A playlist without identifier holds no sort. GUI thread.
class MVTrackSortState {
public:
    std::optional<std::string> columnIdentifierForPlaylist(const MVPlaylist* playlist) const;
    MVTrackSortDirection directionForPlaylist(const MVPlaylist* playlist) const;
    bool playlistHasActiveSort(const MVPlaylist* playlist) const;
    // A change of column or direction drops the override; no direction or column clears all.
    void setColumnIdentifier(
        const std::optional<std::string>& column, MVTrackSortDirection direction, const MVPlaylist* playlist);
    void clearForPlaylist(const MVPlaylist* playlist) { setColumnIdentifier(std::nullopt, 0, playlist); }
    const std::vector<MVPlaylistItemPtr>* visibleOrderOverrideForPlaylist(const MVPlaylist* playlist) const;
    // Removed for an empty or absent array.
    void setVisibleOrderOverride(std::optional<std::vector<MVPlaylistItemPtr>> items, const MVPlaylist* playlist);
    void removeAll();
    // The header click: the same column goes descending → ascending → none, another column
    // starts descending. Answers the new direction.
    MVTrackSortDirection toggleColumnIdentifier(const std::string& column, const MVPlaylist* playlist);

    // The visible order of a playlist: its items sorted, or a still-matching override (a stale
    // one is dropped here).
    std::vector<MVPlaylistItemPtr> visibleItemsForPlaylist(
        const MVPlaylist* playlist, const MVTrackFileURLProvider& fileURL = {});

private:
    std::map<std::string, std::string> m_columns;
    std::map<std::string, int64_t> m_directions;
    std::map<std::string, std::vector<MVPlaylistItemPtr>> m_overrides;
};
