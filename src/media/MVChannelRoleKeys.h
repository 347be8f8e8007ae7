#pragma once

// Channel role keys: the vocabulary ("L", "LFE", "LTF", "ACN0", "CH3", …), its normalised form
// (trimmed, upper-case), the alias table and the canonicalisation of a key list read from a
// file, matching key lists against the layout presets, the small predicates the routing code
// relies on, and the display names of keys (plain, SMPTE and Audio Vivid naming).
// Pure functions over tables built once; any thread.
//
// Key lists come either as strings or as property-list values (MVValue), where a stored list
// may hold non-string elements; the MVValue forms treat those as the rules say.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVMultichannelLayoutPreset.h"
#include "platform/MVValue.h"

using MVRoleKeyList = std::vector<std::string>;

// "CH%lu": the generic key of the channel with 1-based number `channelNumber`.
std::string MVGenericRoleKeyForChannelNumber(size_t channelNumber);

// Trimmed (whitespace and line breaks) and upper-cased; "" for no value.
std::string MVNormalizedRoleKey(std::string_view value);
std::string MVNormalizedRoleKeyFromValue(const MVValue& value);
// The alias table's key for the normalised value, else the normalised value ("" stays "").
std::string MVCanonicalSemanticRoleAlias(std::string_view value);

// The three list forms. Keys in order: normalised, empty results dropped, order and duplicates
// kept. Device keys: one entry per element, position i is channel i+1 (possibly ""). Distinct
// keys: keys in order without repeats (first occurrence kept).
MVRoleKeyList MVNormalizedRoleKeyArrayPreservingOrder(const MVRoleKeyList& keys);
MVRoleKeyList MVNormalizedRoleKeyArrayPreservingOrder(const MVValue& keys);
MVRoleKeyList MVNormalizedDeviceRoleKeyArrayPreservingOrder(const MVRoleKeyList& keys);
MVRoleKeyList MVNormalizedDeviceRoleKeyArrayPreservingOrder(const MVValue& keys);
MVRoleKeyList MVNormalizedRoleKeyArray(const MVRoleKeyList& keys);
MVRoleKeyList MVNormalizedRoleKeyArray(const MVValue& keys);

// Canonical keys of a source layout: aliases applied; a back pair (LRS/RRS) without a side pair
// becomes the side pair when only that matches a preset. `expectedCount` 0 means the list's
// own length.
MVRoleKeyList MVCanonicalSourceRoleKeysForSemanticLayout(const MVRoleKeyList& roleKeys, size_t expectedCount);

// Preset matching: as sets of distinct keys (order never decides), with the preset's distinct
// key count equal to `count` when that is not 0. "" when no preset matches.
bool MVRoleKeyArraysMatchPreset(
    const MVRoleKeyList& canonicalKeys, size_t count, const MVMultichannelLayoutPreset& preset);
std::string MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(const MVRoleKeyList& canonicalKeys, size_t count);
std::string MVMultichannelLayoutPresetIdentifierMatchingRoleKeys(const MVRoleKeyList& roleKeys);

// Predicates.
bool MVRoleKeyArrayContainsRearSurroundRoles(const MVRoleKeyList& keys);
bool MVRoleKeyLooksGenericChannelLabel(std::string_view value);
bool MVRoleKeyArrayContainsGenericChannelLabels(const MVRoleKeyList& keys);
bool MVRoleKeyArrayContainsGenericChannelLabels(const MVValue& keys);
bool MVRoleKeyArrayMatchesDefaultGenericSequence(const MVRoleKeyList& keys, size_t count);
bool MVRoleKeyArrayMatchesDefaultGenericSequence(const MVValue& keys, size_t count);
bool MVSourceRoleKeysCarryExplicitSemanticLayout(const MVRoleKeyList& keys);
bool MVSourceRoleKeysCarryExplicitSemanticLayout(const MVValue& keys);

// Display names. The context is an ordering standard identifier ("smpte" and "audiovivid"
// have names of their own; anything else, "legacy" included, takes the generic names).
std::string MVGenericRoleDisplayName(std::string_view normalizedKey, const MVRoleKeyList& contextKeys);
std::string MVSMPTERoleDisplayName(std::string_view normalizedKey, const MVRoleKeyList& contextKeys);
std::string MVAudioVividRoleDisplayName(std::string_view normalizedKey, const MVRoleKeyList& contextKeys);
std::string MVDisplayNameForMultichannelRoleKey(std::string_view roleKey);
std::string MVDisplayNameForMultichannelRoleKeyInContext(
    std::string_view roleKey, const MVRoleKeyList& roleKeys, std::string_view context);
MVRoleKeyList MVDisplayNamesForMultichannelRoleKeysInContext(const MVRoleKeyList& roleKeys, std::string_view context);
