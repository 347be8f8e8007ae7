/*
 * Builds items from a path and an optional callback that fills in the fields, with shortcuts for a
 * titled item and for a copy with other channel role keys.
 */
#pragma once

// Playlist items for the track table tests, made without touching real files.

#include <functional>
#include <string>

#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemEditor.h"

namespace MVTrackTableTest {

inline MVPlaylistItemPtr item(const std::string& path, const std::function<void(MVPlaylistItemFields&)>& fill = {})
{
    MVPlaylistItemFields fields;
    // Set before the callback runs, so a test can still turn it off.
    fields.playable = true;
    if (fill) {
        fill(fields);
    }
    return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path), fields);
}

inline MVPlaylistItemPtr titled(const std::string& title)
{
    return item("/nonexistent/" + title + ".wav", [&](MVPlaylistItemFields& fields) { fields.title = title; });
}

inline MVPlaylistItemPtr withRoleKeys(const MVPlaylistItemPtr& base, std::vector<std::string> keys)
{
    // The result carries the keys, so callers must use it rather than the base. The keys are moved
    // out, which makes the callback good for a single run.
    return base->itemByApplyingEditor(
        [&](MVPlaylistItemEditor& editor) { editor.sourceChannelRoleKeys = std::move(keys); });
}

} // namespace MVTrackTableTest
