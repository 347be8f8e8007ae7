#pragma once

// The toolbar's slot catalog: ten slots (two rows of five), each assigned one function by its
// identifier or left empty ("none"), the default assignment, the normalisation of any stored or
// proposed assignment to exactly ten known identifiers, the display and symbol names, and the
// stored assignment with its change notification.
//
// The catalog lists are built once (safe under concurrent first use) and never change; the
// names may be asked from any thread. The setter is meant for the main thread, where its
// notification reaches observers synchronously.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/MVValue.h"

extern const std::string MVToolbarItemIdentifierNone; // "none"
extern const std::string MVToolbarItemIdentifierZUNOMode; // "zunoMode"
extern const std::string MVToolbarItemIdentifierVideoWindow; // "videoWindow"
extern const std::string MVToolbarItemIdentifierTuningFork; // "tuningFork"
extern const std::string MVToolbarItemIdentifierMatrixRouting; // "matrixRouting"
extern const std::string MVToolbarItemIdentifierAppearanceMode; // "appearanceMode"
extern const std::string MVToolbarItemIdentifierSettings; // "settings"

inline constexpr size_t MVToolbarSlotCount = 10;

// Posted with no sender and userInfo "slots": the new normalised assignment (an array of texts).
extern const std::string MVToolbarConfigurationDidChangeNotification;
extern const std::string MVToolbarConfigurationDidChangeNotificationUserInfoSlotsKey; // "slots"

// The seven identifiers in catalog order.
const std::vector<std::string>& MVToolbarAllSupportedItemIdentifiers();
// "zunoMode", "videoWindow", four times "none", "tuningFork", "matrixRouting", "appearanceMode", "settings".
std::vector<std::string> MVDefaultToolbarSlotIdentifiers();
// Exactly ten known identifiers: not an array, or an empty one, gives the default; elements
// that are not texts take no slot; unknown texts become "none"; surplus elements are dropped;
// missing positions take the default's identifier for that position.
std::vector<std::string> MVNormalizedToolbarSlotIdentifiers(const MVValue& value);
std::vector<std::string> MVNormalizedToolbarSlotIdentifiers(const std::vector<std::string>& identifiers);

// The stored assignment, normalised; the default when none (or no array) is stored.
std::vector<std::string> MVStoredToolbarSlotIdentifiers();
// Stores the normalised assignment and posts the notification; false when it equals the stored one.
bool MVSetStoredToolbarSlotIdentifiers(const MVValue& value);
bool MVSetStoredToolbarSlotIdentifiers(const std::vector<std::string>& identifiers);

// The localised display name; an unknown identifier has the name of "none".
std::string MVToolbarDisplayName(const std::string& identifier);
// The system symbol name; only the video window's depends on `active`; "" for "none" and
// unknown identifiers.
std::string MVToolbarSymbolName(const std::string& identifier, bool active, bool enabled);
std::string MVToolbarAccessibilityLabel(const std::string& identifier);
