#pragma once

// The user's track column choices, kept in the program's user-defaults store: which optional
// columns are shown, their order after the always-first title column, and the width ratios
// left by the last divider drag. Each has a getter (a cleaned value, or none: the catalog
// defaults apply), a setter that cleans, compares, writes or removes and announces a change
// (answering whether anything changed), and one reset of all three. Changes are posted on the
// default notification centre, synchronously. GUI thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/MVValue.h"
#include "tracklist/MVTrackColumnCatalog.h"

extern const std::string MVTrackColumnWidthRatiosDefaultsKey; // "trackColumnWidthRatios"
extern const std::string MVVisibleTrackColumnIdentifiersDefaultsKey; // "visibleTrackColumnIdentifiers"
extern const std::string MVOrderedTrackColumnIdentifiersDefaultsKey; // "orderedTrackColumnIdentifiers"
extern const std::string MVTrackColumnPreferencesDidChangeNotification;
extern const std::string MVTrackColumnPreferencesDidChangeNotificationUserInfoChangeKindKey; // "changeKind"

// A bit set.
using MVTrackColumnPreferenceChangeKind = uint64_t;
inline constexpr MVTrackColumnPreferenceChangeKind MVTrackColumnPreferenceChangeKindVisibility = 1;
inline constexpr MVTrackColumnPreferenceChangeKind MVTrackColumnPreferenceChangeKindOrder = 2;
inline constexpr MVTrackColumnPreferenceChangeKind MVTrackColumnPreferenceChangeKindWidthRatios = 4;
inline constexpr MVTrackColumnPreferenceChangeKind MVTrackColumnPreferenceChangeKindAll = 7;

std::optional<MVTrackColumnWidthRatios> MVStoredTrackColumnWidthRatios();
std::optional<MVTrackColumnWidthRatios> MVNormalizedTrackColumnWidthRatiosDictionary(const MVValue& value);
bool MVSetStoredTrackColumnWidthRatios(const std::optional<MVTrackColumnWidthRatios>& ratios);

// An array of texts: the optional identifiers among them (none kept although texts were seen:
// none); an array without texts: the empty set; anything else: none.
std::optional<std::set<std::string>> MVNormalizedTrackColumnIdentifierSet(const MVValue& value);
std::optional<std::set<std::string>> MVStoredVisibleTrackColumnIdentifiers();
// Stored as the sorted array of the set.
bool MVSetStoredVisibleTrackColumnIdentifiers(const MVValue& identifiers);
bool MVSetStoredVisibleTrackColumnIdentifiers(const std::optional<std::vector<std::string>>& identifiers);

// An array: its optional identifiers, then the rest in catalog order (all 13); else none.
std::optional<std::vector<std::string>> MVNormalizedOrderedTrackColumnIdentifierArray(const MVValue& value);
std::optional<std::vector<std::string>> MVStoredOrderedTrackColumnIdentifiers();
// The catalog order is never stored: it removes the key.
bool MVSetStoredOrderedTrackColumnIdentifiers(const MVValue& identifiers);
bool MVSetStoredOrderedTrackColumnIdentifiers(const std::optional<std::vector<std::string>>& identifiers);

bool MVResetStoredTrackColumnPresentationPreferences();
void MVPostTrackColumnPreferencesDidChangeNotification(MVTrackColumnPreferenceChangeKind kind);
// The kind of a posted change; 7 when the entry is missing or not a number.
MVTrackColumnPreferenceChangeKind MVTrackColumnPreferenceChangeKindFromUserInfo(const MVValue::Dictionary& userInfo);
