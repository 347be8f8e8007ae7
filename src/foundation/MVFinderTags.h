#pragma once

// Colour labels of files, as label numbers 1 to 7 (1 gray, 2 green, 3 purple, 4 blue,
// 5 yellow, 6 red, 7 orange). They are read from the macOS tag attribute
// "com.apple.metadata:_kMDItemUserTags" (a property list of tag texts "name\nnumber") when a
// file carries one (Linux shows it with a "user." prefix after rsync -X or Samba, with "osx."
// on HFS+ volumes), else from the freedesktop tag attribute "user.xdg.tags" (comma-separated
// tag names; a colour name or a tag that ends in a label number counts).
// No state; any thread may call these functions. Nothing is reported: unreadable input gives
// fewer or no labels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVURL.h"
#include "platform/MVValue.h"

extern const char* const MVFinderUserTagsAttributeName; // "com.apple.metadata:_kMDItemUserTags"
// The names under which Linux may show it, tried in this order.
extern const char* const MVFinderUserTagsAttributeNames[3];
extern const char* const MVXDGTagsAttributeName; // "user.xdg.tags"

// The labels of a file in the order its tags name them, without duplicates; never absent.
std::vector<int> MVFinderLabelNumbersForFileURL(const std::optional<MVURL>& url);

// Inner steps.
// The attribute's bytes (symbolic links followed), or none when absent, empty or unreadable.
std::optional<MVValue::Data> MVFinderExtendedAttributeDataForFileURL(const std::optional<MVURL>& url, const char* name);
// Labels of a property list of tag texts; none when the bytes are not a property list holding an array.
std::optional<std::vector<int>> MVFinderDecodedLabelNumbersFromExtendedAttributeData(
    const std::optional<MVValue::Data>& data);
// The number after a tag's last line feed (or the whole tag) when it is 1 to 7.
std::optional<int> MVFinderParsedLabelNumberFromTagString(std::string_view tag);
// Labels of a "user.xdg.tags" value.
std::vector<int> MVFinderLabelNumbersFromXDGTags(std::string_view tags);
