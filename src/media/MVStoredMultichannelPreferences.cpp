/*
 * Reads, normalises and writes the multichannel settings in the application's user defaults and
 * posts a notification when one changes. The two switches delegate to MVStoredPreference
 * descriptions, while the layout, the ordering standard and the routing matrices share one
 * pattern: normalise the new value, read the stored one through the same normalisation, stop if
 * they are equal, then write and post. Because the write comes first, an observer that calls a
 * getter from its handler sees the new value. Matrices live in one nested dictionary, device UID
 * to namespace identifier to matrix, which a change rewrites whole.
 */
#include "media/MVStoredMultichannelPreferences.h"

#include <algorithm>

#include "foundation/MVStoredPreferencePattern.h"
#include "platform/MVText.h"

// The key strings name values already saved on users' machines: with a changed string, an earlier
// setting would read as absent.
const std::string MVAutomaticallySplitRuvuVARDefaultsKey = "automaticallySplitRuvuVAR";
const std::string MVMultichannelOutputUnlockedDefaultsKey = "multichannelOutputUnlocked";
const std::string MVPreferredMultichannelLayoutIdentifierDefaultsKey = "preferredMultichannelLayoutIdentifier";
const std::string MVPreferredMultichannelOrderingStandardIdentifierDefaultsKey
    = "preferredMultichannelOrderingStandardIdentifier";
const std::string MVMultichannelRoutingMatricesDefaultsKey = "multichannelRoutingMatrices";
const std::string MVDefaultMultichannelLayoutIdentifier = "stereo";

const std::string MVMultichannelOutputRoutingPreferencesDidChangeNotification
    = "MVMultichannelOutputRoutingPreferencesDidChangeNotification";
const std::string MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoDeviceUIDKey = "deviceUID";
const std::string MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoLayoutIdentifierKey
    = "layoutIdentifier";
const std::string MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey = "changeKind";
const std::string MVRuvuVARImportPreferencesDidChangeNotification = "MVRuvuVARImportPreferencesDidChangeNotification";

namespace {

std::string trimmedLowercase(std::string_view text)
{
    return MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(text));
}

// An absent value and one of another type both give the empty string, which the normalisers below
// turn into their default.
std::string stringOf(const std::optional<MVValue>& value)
{
    return value && value->isString() ? value->stringValue() : std::string();
}

// An empty argument leaves its key out of the user info, so observers must treat the fields as
// optional: a layout change, for one, carries no device UID.
void postRoutingChange(const std::string& deviceUID, const std::string& layoutIdentifier, const std::string& changeKind)
{
    MVValue::Dictionary userInfo;
    if (!deviceUID.empty()) {
        userInfo[MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoDeviceUIDKey] = deviceUID;
    }
    if (!layoutIdentifier.empty()) {
        userInfo[MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoLayoutIdentifierKey]
            = layoutIdentifier;
    }
    if (!changeKind.empty()) {
        userInfo[MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey] = changeKind;
    }
    MVPostStoredPreferenceChange(MVMultichannelOutputRoutingPreferencesDidChangeNotification, std::move(userInfo));
}

const MVStoredPreference<bool>& ruvuVARPreference()
{
    static const MVStoredPreference<bool> preference{.key = MVAutomaticallySplitRuvuVARDefaultsKey,
        .absentReadsAsZero = true,
        .notificationName = MVRuvuVARImportPreferencesDidChangeNotification,
        .userInfoKey = "enabled",
        .makeUserInfo = nullptr};
    return preference;
}

const MVStoredPreference<bool>& outputUnlockedPreference()
{
    static const MVStoredPreference<bool> preference{.key = MVMultichannelOutputUnlockedDefaultsKey,
        .absentReadsAsZero = true,
        .notificationName = MVMultichannelOutputRoutingPreferencesDidChangeNotification,
        .userInfoKey = "",
        .makeUserInfo = [](bool) {
            MVValue::Dictionary userInfo;
            const std::string layout = MVStoredPreferredMultichannelLayoutIdentifier();
            if (!layout.empty()) {
                userInfo[MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoLayoutIdentifierKey]
                    = layout;
            }
            userInfo[MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey]
                = std::string("lock");
            return userInfo;
        }};
    return preference;
}

// Gives a copy that the matrix setter can edit freely; nothing reaches the store until it is set
// again. A stored value of the wrong type counts as no matrices.
MVValue::Dictionary storedMatrices()
{
    const std::optional<MVValue> stored = MVAppUserDefaults().objectForKey(MVMultichannelRoutingMatricesDefaultsKey);
    if (stored && stored->isDictionary()) {
        return *stored->dictionaryIf();
    }
    return {};
}

} // namespace

bool MVStoredAutomaticallySplitRuvuVAR()
{
    return ruvuVARPreference().read();
}

bool MVSetStoredAutomaticallySplitRuvuVAR(bool enabled)
{
    return ruvuVARPreference().write(enabled);
}

bool MVStoredMultichannelOutputUnlocked()
{
    return outputUnlockedPreference().read();
}

bool MVSetStoredMultichannelOutputUnlocked(bool unlocked)
{
    return outputUnlockedPreference().write(unlocked);
}

// A value that is not a string falls back to the default too. For example " Quad " becomes "quad",
// and a number becomes "stereo".
std::string MVNormalizedMultichannelLayoutIdentifier(const std::optional<MVValue>& value)
{
    std::string identifier = trimmedLowercase(stringOf(value));
    return identifier.empty() ? MVDefaultMultichannelLayoutIdentifier : identifier;
}

std::string MVNormalizedMultichannelOrderingStandardIdentifierForStorage(const std::optional<MVValue>& value)
{
    std::string identifier = trimmedLowercase(stringOf(value));
    // The comparison comes after trimming and lower-casing, so " Legacy" also maps to "itu".
    return identifier.empty() || identifier == "legacy" ? std::string("itu") : identifier;
}

std::string MVStoredPreferredMultichannelLayoutIdentifier()
{
    return MVNormalizedMultichannelLayoutIdentifier(
        MVAppUserDefaults().objectForKey(MVPreferredMultichannelLayoutIdentifierDefaultsKey));
}

bool MVSetStoredPreferredMultichannelLayoutIdentifier(std::string_view identifier)
{
    const std::string normalized = MVNormalizedMultichannelLayoutIdentifier(MVValue(std::string(identifier)));
    // Both sides are normalised, so this compares meanings and not stored bytes: choosing "stereo"
    // while nothing is stored returns false and leaves the key absent.
    if (normalized == MVStoredPreferredMultichannelLayoutIdentifier()) {
        return false;
    }
    MVAppUserDefaults().setObject(MVPreferredMultichannelLayoutIdentifierDefaultsKey, MVValue(normalized));
    postRoutingChange("", normalized, "layout");
    return true;
}

std::string MVStoredPreferredMultichannelOrderingStandardIdentifier()
{
    return MVNormalizedMultichannelOrderingStandardIdentifierForStorage(
        MVAppUserDefaults().objectForKey(MVPreferredMultichannelOrderingStandardIdentifierDefaultsKey));
}

bool MVSetStoredPreferredMultichannelOrderingStandardIdentifier(std::string_view identifier)
{
    const std::string normalized
        = MVNormalizedMultichannelOrderingStandardIdentifierForStorage(MVValue(std::string(identifier)));
    if (normalized == MVStoredPreferredMultichannelOrderingStandardIdentifier()) {
        return false;
    }
    MVAppUserDefaults().setObject(MVPreferredMultichannelOrderingStandardIdentifierDefaultsKey, MVValue(normalized));
    // The ordering standard itself is not in the user info, only the kind of change and the layout
    // it applies to; observers read the new standard from the store.
    postRoutingChange("", MVStoredPreferredMultichannelLayoutIdentifier(), "orderingStandard");
    return true;
}

std::optional<MVMultichannelRoutingMatrix> MVNormalizedMultichannelRoutingMatrixDictionary(
    const std::optional<MVValue>& value)
{
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    MVMultichannelRoutingMatrix matrix;
    for (const auto& [entryKey, entryValue] : *value->dictionaryIf()) {
        const std::string key = MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(entryKey));
        if (key.empty()) {
            continue;
        }
        std::vector<int64_t> channels;
        // A value that is not a list still keeps its key, with no channels, and so still counts as
        // an entry in the emptiness test below.
        if (const MVValue::Array* list = entryValue.arrayIf()) {
            for (const MVValue& element : *list) {
                if (!element.isNumber() && !element.isString()) {
                    continue;
                }
                const int64_t channel = MVRoutingMatrixIntegerValue(element);
                // Order matters in the result, so repeats are dropped by a search and not by
                // sorting: the numbers 2, 0, 2, 5 give 2, 5.
                if (channel >= 1 && std::find(channels.begin(), channels.end(), channel) == channels.end()) {
                    channels.push_back(channel);
                }
            }
        }
        // Keys that differ only in blanks or case meet here; the last in key order wins.
        matrix[key] = std::move(channels);
    }
    // A dictionary whose keys are all blank ends here as well; passed to the setter, it therefore
    // removes the stored matrix like a missing value.
    if (matrix.empty()) {
        return std::nullopt;
    }
    return matrix;
}

std::optional<MVMultichannelRoutingMatrix> MVStoredMultichannelRoutingMatrixForDeviceUID(
    std::string_view deviceUID, std::string_view namespaceIdentifier)
{
    const std::string uid = MVTextTrimmingWhitespaceAndNewlines(deviceUID);
    const std::string identifier = MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(namespaceIdentifier);
    if (uid.empty() || identifier.empty()) {
        return std::nullopt;
    }
    // The iterator `device` refers into this local copy, which must stay alive until the entry has
    // been normalised.
    const MVValue::Dictionary matrices = storedMatrices();
    const auto device = matrices.find(uid);
    if (device == matrices.end() || !device->second.isDictionary()) {
        return std::nullopt;
    }
    const MVValue* entry = device->second.find(identifier);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return MVNormalizedMultichannelRoutingMatrixDictionary(*entry);
}

bool MVSetStoredMultichannelRoutingMatrixForDeviceUID(
    std::string_view deviceUID, std::string_view namespaceIdentifier, const std::optional<MVValue>& matrix)
{
    const std::string uid = MVTextTrimmingWhitespaceAndNewlines(deviceUID);
    const std::string identifier = MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(namespaceIdentifier);
    if (uid.empty() || identifier.empty()) {
        return false;
    }
    const std::optional<MVMultichannelRoutingMatrix> newMatrix
        = MVNormalizedMultichannelRoutingMatrixDictionary(matrix);
    // The getter normalises `uid` and `identifier` a second time, so the namespace normalisation
    // has to leave its own results unchanged, or the comparison would look at a different entry
    // from the one written below.
    const std::optional<MVMultichannelRoutingMatrix> current
        = MVStoredMultichannelRoutingMatrixForDeviceUID(uid, identifier);
    // Two empty optionals are equal, so resetting a matrix that is not there writes nothing and
    // posts nothing.
    if (newMatrix == current) {
        return false;
    }
    // Start from what is stored, since the whole dictionary is written back: building it from the
    // new matrix alone would lose the other devices and this device's other namespaces.
    MVValue::Dictionary matrices = storedMatrices();
    MVValue::Dictionary device;
    if (const auto existing = matrices.find(uid); existing != matrices.end() && existing->second.isDictionary()) {
        device = *existing->second.dictionaryIf();
    }
    if (newMatrix) {
        device[identifier] = MVValueFromMultichannelRoutingMatrix(*newMatrix);
    } else {
        device.erase(identifier);
    }
    // Empty levels are pruned from the inside out. Removing a device's only matrix drops the
    // device, and if it was the only device, the defaults key goes too, so no empty dictionaries
    // pile up for devices once configured.
    if (!device.empty()) {
        matrices[uid] = MVValue(std::move(device));
    } else {
        matrices.erase(uid);
    }
    if (!matrices.empty()) {
        MVAppUserDefaults().setObject(MVMultichannelRoutingMatricesDefaultsKey, MVValue(std::move(matrices)));
    } else {
        MVAppUserDefaults().removeObject(MVMultichannelRoutingMatricesDefaultsKey);
    }
    // For a matrix change the "layoutIdentifier" field carries the routing namespace identifier,
    // not the preferred layout.
    postRoutingChange(uid, identifier, "matrix");
    return true;
}

bool MVResetStoredMultichannelRoutingMatrixForDeviceUID(
    std::string_view deviceUID, std::string_view namespaceIdentifier)
{
    // Removal goes through the setter, so it shares the comparison, the pruning and the "matrix"
    // notification.
    return MVSetStoredMultichannelRoutingMatrixForDeviceUID(deviceUID, namespaceIdentifier, std::nullopt);
}
