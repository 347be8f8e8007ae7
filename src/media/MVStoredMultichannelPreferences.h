#pragma once

// The stored multichannel preferences: automatic RuvuVAR splitting, the multichannel output
// switch, the preferred layout preset, the preferred ordering standard, and the routing
// matrices kept per output device UID and routing namespace. Every read goes to the
// application's user-defaults store; nothing is cached.
//
// Threads: getters from any thread. Setters from the main thread (the settings window): they
// post synchronously, so observers run before the setter returns; a setter that returns true
// has written and posted, one that returns false has done neither. The matrix setter rewrites
// the whole matrices dictionary and must not race another writer of it.

#include <optional>
#include <string>
#include <string_view>

#include "media/MVMultichannelRoutingMatrix.h"
#include "platform/MVValue.h"

extern const std::string MVAutomaticallySplitRuvuVARDefaultsKey; // "automaticallySplitRuvuVAR"
extern const std::string MVMultichannelOutputUnlockedDefaultsKey; // "multichannelOutputUnlocked"
extern const std::string MVPreferredMultichannelLayoutIdentifierDefaultsKey; // "preferredMultichannelLayoutIdentifier"
extern const std::string
    MVPreferredMultichannelOrderingStandardIdentifierDefaultsKey; // "preferredMultichannelOrderingStandardIdentifier"
extern const std::string MVMultichannelRoutingMatricesDefaultsKey; // "multichannelRoutingMatrices"
extern const std::string MVDefaultMultichannelLayoutIdentifier; // "stereo"

extern const std::string MVMultichannelOutputRoutingPreferencesDidChangeNotification;
extern const std::string MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoDeviceUIDKey; // "deviceUID"
extern const std::string
    MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoLayoutIdentifierKey; // "layoutIdentifier"
extern const std::string
    MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey; // "changeKind"
extern const std::string MVRuvuVARImportPreferencesDidChangeNotification; // user info "enabled"

bool MVStoredAutomaticallySplitRuvuVAR();
bool MVSetStoredAutomaticallySplitRuvuVAR(bool enabled);
bool MVStoredMultichannelOutputUnlocked();
bool MVSetStoredMultichannelOutputUnlocked(bool unlocked);

// Normalisations of the stored forms: trimmed, lower-cased; "" → "stereo" / "itu"; the older
// ordering value "legacy" → "itu". Neither is checked against the catalogs.
std::string MVNormalizedMultichannelLayoutIdentifier(const std::optional<MVValue>& value);
std::string MVNormalizedMultichannelOrderingStandardIdentifierForStorage(const std::optional<MVValue>& value);

std::string MVStoredPreferredMultichannelLayoutIdentifier();
bool MVSetStoredPreferredMultichannelLayoutIdentifier(std::string_view identifier);
std::string MVStoredPreferredMultichannelOrderingStandardIdentifier();
bool MVSetStoredPreferredMultichannelOrderingStandardIdentifier(std::string_view identifier);

// A stored matrix's normal form: keys trimmed and upper-cased (empty skipped), channel lists of
// integers ≥ 1 in order without repeats (a non-list reads as an empty list). Nothing for a
// value that is not a dictionary or has no entry. No aliases, no device check.
std::optional<MVMultichannelRoutingMatrix> MVNormalizedMultichannelRoutingMatrixDictionary(
    const std::optional<MVValue>& value);

std::optional<MVMultichannelRoutingMatrix> MVStoredMultichannelRoutingMatrixForDeviceUID(
    std::string_view deviceUID, std::string_view namespaceIdentifier);
// Nothing removes the matrix. True when the stored state changed.
bool MVSetStoredMultichannelRoutingMatrixForDeviceUID(
    std::string_view deviceUID, std::string_view namespaceIdentifier, const std::optional<MVValue>& matrix);
bool MVResetStoredMultichannelRoutingMatrixForDeviceUID(
    std::string_view deviceUID, std::string_view namespaceIdentifier);
