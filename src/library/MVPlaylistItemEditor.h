#pragma once

// The mutable copy of a playlist item that an edit block changes. It holds every stored field
// of the item under the same name (MVPlaylistItemFields, plus the role keys and the note; no
// `hasBPM`, which is derived from `bpm`, and no `fileURL`),
// normalises nothing and accepts any value: the new item is built by the designated
// initializer, which applies every rule again. An editor lives only inside one
// `MVPlaylistItem::itemByApplyingEditor` call, on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"

struct MVPlaylistItemEditor : MVPlaylistItemFields {
    // Every field from the item's property of the same name.
    explicit MVPlaylistItemEditor(const MVPlaylistItem& item);

    // None is read as the empty list.
    std::optional<std::vector<std::string>> sourceChannelRoleKeys;
    std::optional<std::string> trackNote;

    // The designated initializer's arguments taken from the editor, in its order.
    MVPlaylistItemArguments initializerArguments() const { return *this; }
};

// The editor's note rule, the same as the item's: one line, trimmed, none when empty.
std::optional<std::string> MVPlaylistItemEditorNormalizedTrackNote(const std::optional<std::string>& note);
std::optional<std::string> MVPlaylistItemEditorNormalizedTrackNote(const MVValue* value);
