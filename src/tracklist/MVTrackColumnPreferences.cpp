/*
 * Holds no copy of the three column settings: a getter reads the user-defaults store again on each
 * call. Stored and incoming values pass through the same normalizers, which lets a setter compare
 * the two directly and stay silent when nothing would change. On a difference the setter first
 * writes or removes its key and only then posts, so an observer that reads back during the post
 * finds the new value.
 */
#include "tracklist/MVTrackColumnPreferences.h"

#include <algorithm>

#include "foundation/MVAppUserDefaults.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVUserDefaults.h"

// These three keys name data kept between runs, so renaming one would make a saved choice read as
// none.
const std::string MVTrackColumnWidthRatiosDefaultsKey = "trackColumnWidthRatios";
const std::string MVVisibleTrackColumnIdentifiersDefaultsKey = "visibleTrackColumnIdentifiers";
const std::string MVOrderedTrackColumnIdentifiersDefaultsKey = "orderedTrackColumnIdentifiers";
const std::string MVTrackColumnPreferencesDidChangeNotification = "MVTrackColumnPreferencesDidChangeNotification";
const std::string MVTrackColumnPreferencesDidChangeNotificationUserInfoChangeKindKey = "changeKind";

namespace {

MVValue storedObject(const std::string& key)
{
    return MVAppUserDefaults().objectForKey(key).value_or(MVValue());
}

MVValue arrayValue(const std::vector<std::string>& identifiers)
{
    MVValue::Array array;
    for (const std::string& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return MVValue(std::move(array));
}

// No list and an empty list stay apart: the first becomes a value that is not an array, the second
// an empty array, which for visibility means that all optional columns are hidden.
MVValue arrayValue(const std::optional<std::vector<std::string>>& identifiers)
{
    return identifiers ? arrayValue(*identifiers) : MVValue();
}

} // namespace

std::optional<MVTrackColumnWidthRatios> MVNormalizedTrackColumnWidthRatiosDictionary(const MVValue& value)
{
    return MVNormalizedTrackColumnWidthRatioDictionary(value);
}

std::optional<MVTrackColumnWidthRatios> MVStoredTrackColumnWidthRatios()
{
    return MVNormalizedTrackColumnWidthRatiosDictionary(storedObject(MVTrackColumnWidthRatiosDefaultsKey));
}

bool MVSetStoredTrackColumnWidthRatios(const std::optional<MVTrackColumnWidthRatios>& ratios)
{
    std::optional<MVTrackColumnWidthRatios> cleaned
        = ratios ? MVNormalizedTrackColumnWidthRatioDictionary(*ratios) : std::nullopt;
    if (cleaned && cleaned->empty()) {
        cleaned.reset();
    }
    // The comparison is exact and uses ratios already divided by their sum. Inputs of 3 and 1
    // become 0.75 and 0.25, so a later call with 6 and 2 matches the stored pair and posts
    // nothing.
    if (cleaned == MVStoredTrackColumnWidthRatios()) {
        return false;
    }
    if (cleaned) {
        MVValue::Dictionary dictionary;
        for (const auto& [identifier, ratio] : *cleaned) {
            dictionary.emplace(identifier, MVValue(ratio));
        }
        MVAppUserDefaults().setObject(MVTrackColumnWidthRatiosDefaultsKey, MVValue(std::move(dictionary)));
    } else {
        MVAppUserDefaults().removeObject(MVTrackColumnWidthRatiosDefaultsKey);
    }
    MVPostTrackColumnPreferencesDidChangeNotification(MVTrackColumnPreferenceChangeKindWidthRatios);
    return true;
}

std::optional<std::set<std::string>> MVNormalizedTrackColumnIdentifierSet(const MVValue& value)
{
    const MVValue::Array* array = value.arrayIf();
    if (!array) {
        return std::nullopt;
    }
    std::set<std::string> kept;
    bool sawText = false;
    for (const MVValue& element : *array) {
        if (const std::string* text = element.stringIf()) {
            sawText = true;
            if (MVTrackColumnIdentifierIsOptional(*text)) {
                kept.insert(*text);
            }
        }
    }
    // Texts without an optional identifier among them, such as ["bogus"], give none, so the
    // default columns apply; the empty set would hide every optional column. An array without
    // texts, such as [], does give the empty set.
    if (kept.empty() && sawText) {
        return std::nullopt;
    }
    return kept;
}

std::optional<std::set<std::string>> MVStoredVisibleTrackColumnIdentifiers()
{
    return MVNormalizedTrackColumnIdentifierSet(storedObject(MVVisibleTrackColumnIdentifiersDefaultsKey));
}

bool MVSetStoredVisibleTrackColumnIdentifiers(const MVValue& identifiers)
{
    const std::optional<std::set<std::string>> cleaned = MVNormalizedTrackColumnIdentifierSet(identifiers);
    // None differs from the empty set here, so hiding every optional column while the key is
    // absent counts as a change and is saved as an empty array.
    if (cleaned == MVStoredVisibleTrackColumnIdentifiers()) {
        return false;
    }
    if (cleaned) {
        // A std::set of UTF-8 texts iterates in byte order, which is the order of code points;
        // the identifiers are ASCII, where that is also the plain UTF-16 comparison.
        MVAppUserDefaults().setObject(MVVisibleTrackColumnIdentifiersDefaultsKey,
            arrayValue(std::vector<std::string>(cleaned->begin(), cleaned->end())));
    } else {
        MVAppUserDefaults().removeObject(MVVisibleTrackColumnIdentifiersDefaultsKey);
    }
    MVPostTrackColumnPreferencesDidChangeNotification(MVTrackColumnPreferenceChangeKindVisibility);
    return true;
}

bool MVSetStoredVisibleTrackColumnIdentifiers(const std::optional<std::vector<std::string>>& identifiers)
{
    return MVSetStoredVisibleTrackColumnIdentifiers(arrayValue(identifiers));
}

std::optional<std::vector<std::string>> MVNormalizedOrderedTrackColumnIdentifierArray(const MVValue& value)
{
    // This check must come first: the resolver answers a value that is not an array with the
    // catalog order, which would make an absent setting look like a stored one.
    if (!value.isArray()) {
        return std::nullopt;
    }
    return MVResolvedTrackColumnSettingsOrder(value);
}

std::optional<std::vector<std::string>> MVStoredOrderedTrackColumnIdentifiers()
{
    return MVNormalizedOrderedTrackColumnIdentifierArray(storedObject(MVOrderedTrackColumnIdentifiersDefaultsKey));
}

bool MVSetStoredOrderedTrackColumnIdentifiers(const MVValue& identifiers)
{
    std::optional<std::vector<std::string>> cleaned = MVNormalizedOrderedTrackColumnIdentifierArray(identifiers);
    // The resolver fills up any array to the full list, so an empty array also comes out as the
    // catalog order and clears the key.
    if (cleaned == MVOptionalTrackColumnIdentifiersInDisplayOrder()) {
        cleaned.reset();
    }
    if (cleaned == MVStoredOrderedTrackColumnIdentifiers()) {
        return false;
    }
    if (cleaned) {
        MVAppUserDefaults().setObject(MVOrderedTrackColumnIdentifiersDefaultsKey, arrayValue(*cleaned));
    } else {
        MVAppUserDefaults().removeObject(MVOrderedTrackColumnIdentifiersDefaultsKey);
    }
    MVPostTrackColumnPreferencesDidChangeNotification(MVTrackColumnPreferenceChangeKindOrder);
    return true;
}

bool MVSetStoredOrderedTrackColumnIdentifiers(const std::optional<std::vector<std::string>>& identifiers)
{
    return MVSetStoredOrderedTrackColumnIdentifiers(arrayValue(identifiers));
}

bool MVResetStoredTrackColumnPresentationPreferences()
{
    MVUserDefaults& defaults = MVAppUserDefaults();
    const std::string keys[] = {MVVisibleTrackColumnIdentifiersDefaultsKey, MVTrackColumnWidthRatiosDefaultsKey,
        MVOrderedTrackColumnIdentifiersDefaultsKey};
    // Tests for the keys themselves, not the cleaned values, so an entry that its getter reads as
    // none is still removed and announced.
    if (std::none_of(
            std::begin(keys), std::end(keys), [&](const std::string& key) { return defaults.hasObject(key); })) {
        return false;
    }
    for (const std::string& key : keys) {
        defaults.removeObject(key);
    }
    // A single post after the last removal, so an observer that reads back finds all three
    // settings cleared, not a half-finished reset.
    MVPostTrackColumnPreferencesDidChangeNotification(MVTrackColumnPreferenceChangeKindAll);
    return true;
}

void MVPostTrackColumnPreferencesDidChangeNotification(MVTrackColumnPreferenceChangeKind kind)
{
    MVNotificationCenter::defaultCenter().post(MVTrackColumnPreferencesDidChangeNotification,
        {{MVTrackColumnPreferencesDidChangeNotificationUserInfoChangeKindKey, MVValue(int64_t(kind))}});
}

MVTrackColumnPreferenceChangeKind MVTrackColumnPreferenceChangeKindFromUserInfo(const MVValue::Dictionary& userInfo)
{
    const auto found = userInfo.find(MVTrackColumnPreferencesDidChangeNotificationUserInfoChangeKindKey);
    // Without a usable kind the answer has all bits set, so a receiver refreshes too much rather
    // than missing a change. A number is returned unmasked.
    if (found == userInfo.end() || !found->second.isNumber()) {
        return MVTrackColumnPreferenceChangeKindAll;
    }
    return MVTrackColumnPreferenceChangeKind(found->second.integerValue());
}
