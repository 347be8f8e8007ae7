#pragma once

// The comparison helpers behind `MVPlaylistItem::isSemanticallyEqualToPlaylistItem`. None is
// equal only to none; an empty text or list is not none. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MVFileLocation.h"
#include "platform/MVURL.h"

// Both normalised first; equal when both are none or their texts are equal.
bool MVPlaylistItemURLsEqual(const std::optional<MVURL>& a, const std::optional<MVURL>& b);
bool MVPlaylistItemDictionariesEqual(
    const std::optional<MVFileLocationDescriptor>& a, const std::optional<MVFileLocationDescriptor>& b);
// The same code units: no case folding, no Unicode normalisation, no trimming.
bool MVPlaylistItemStringsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool MVPlaylistItemArraysEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);
bool MVPlaylistItemArraysEqual(const std::vector<int64_t>& a, const std::vector<int64_t>& b);
// Absolute difference below 2^-52; NaN is never equal.
bool MVPlaylistItemDoublesEqual(double a, double b);
