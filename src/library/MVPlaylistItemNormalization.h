#pragma once

// The rules that every playlist item applies to what it is given: the normal form of its
// URLs, its source channel role keys (all or nothing), its colour labels, its one-line note,
// and the metadata signature that identifies a version of a file's content.
// Free functions without state; any thread. The signature reads the file system on every call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVURL.h"
#include "platform/MVValue.h"

// The tag that ends every metadata signature: a new tag makes every stored signature stale.
extern const std::string MVPlaylistItemMetadataSignatureTag; // "audio-metadata-v8"

// A file URL with a standardised path; other URLs unchanged; none stays none.
std::optional<MVURL> MVPlaylistItemNormalizedFileURL(const std::optional<MVURL>& url);

// Canonical role keys of the source channels, or the empty list when any key is not a text, is
// empty, is a generic channel label ("CH3") or has no canonical form of its own.
std::vector<std::string> MVPlaylistItemNormalizedSourceChannelRoleKeys(const MVValue& value);
std::vector<std::string> MVPlaylistItemNormalizedSourceChannelRoleKeys(
    const std::optional<std::vector<std::string>>& keys);

// "CH" followed by one or more decimal digits of any script, after trimming and upper-casing.
bool MVPlaylistItemRoleKeyLooksGeneric(std::string_view key);

// Label numbers 1 to 7, each once, in order of first occurrence. Numbers and texts give their
// integer value (a text its leading integer); other elements and values out of range drop out.
std::vector<int64_t> MVPlaylistItemNormalizedFinderLabelNumbers(const MVValue& value);
std::vector<int64_t> MVPlaylistItemNormalizedFinderLabelNumbers(const std::vector<int64_t>& numbers);

// One line: every line break becomes one space, white space is trimmed at both ends; none for
// a value that is not a text or a note that ends up empty.
std::optional<std::string> MVPlaylistItemNormalizedTrackNote(const MVValue* value);
std::optional<std::string> MVPlaylistItemNormalizedTrackNote(const std::optional<std::string>& note);

// "<size>|<modification time, seconds since 2001 with six decimals>|audio-metadata-v8" for a
// regular file; none for a folder, a missing file or a URL that is not a file URL.
std::optional<std::string> MVPlaylistItemResolvedMetadataSignatureForFileURL(const std::optional<MVURL>& url);
