/*
 * Brings channel role keys into one spelling, matches them with layout presets and chooses the
 * names shown for them. Raw keys are trimmed and uppercased first; layout matching then replaces
 * aliases and compares the keys with the supported presets. Display naming starts from the same
 * normalised form but also looks at the neighbouring keys, since a side channel's name can depend
 * on them. The MVValue overloads take loosely typed input and treat anything but an array as
 * having no keys. The lookup tables are constant, so calls need no particular order.
 */
#include "media/MVChannelRoleKeys.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "media/MVMultichannelOrderingStandard.h"
#include "platform/MVText.h"

namespace {

// Lookups use normalised text, so the left-hand keys must be uppercase. No target is itself an
// alias, which is why one lookup is enough; keep it so when adding entries. Note that "LF" means
// "LFE" here, not "L".
const std::unordered_map<std::string, std::string>& mv_aliasTable()
{
    static const std::unordered_map<std::string, std::string> table = {
        {"BL", "LRS"},
        {"BR", "RRS"},
        {"FC", "C"},
        {"FL", "L"},
        {"FR", "R"},
        {"LB", "LRS"},
        {"LF", "LFE"},
        {"LSR", "LRS"},
        {"LSS", "LS"},
        {"LTFS", "LTF"},
        {"LTMS", "LTM"},
        {"LTRS", "LTR"},
        {"MONO", "M"},
        {"RB", "RRS"},
        {"RSR", "RRS"},
        {"RSS", "RS"},
        {"LTB", "LTR"},
        {"RTB", "RTR"},
        {"RTFS", "RTF"},
        {"RTMS", "RTM"},
        {"RTRS", "RTR"},
        {"SL", "LS"},
        {"SR", "RS"},
        {"TC", "TFC"},
        {"WL", "LW"},
        {"WR", "RW"},
    };
    return table;
}

// LS and RS are absent because MVGenericRoleDisplayName settles them before it consults this
// table.
const std::unordered_map<std::string, std::string>& mv_genericNames()
{
    static const std::unordered_map<std::string, std::string> table = {
        {"BC", "Bc"},
        {"C", "C"},
        {"L", "L"},
        {"LFE", "LFE"},
        {"LRS", "Lrs"},
        {"LTF", "Ltf"},
        {"LTM", "Ltm"},
        {"LTR", "Ltr"},
        {"LW", "Lw"},
        {"M", "Mono"},
        {"R", "R"},
        {"RRS", "Rrs"},
        {"RTF", "Rtf"},
        {"RTM", "Rtm"},
        {"RTR", "Rtr"},
        {"RW", "Rw"},
        {"TFC", "Tfc"},
    };
    return table;
}

bool mv_contains(const MVRoleKeyList& keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

MVRoleKeyList mv_distinct(MVRoleKeyList keys)
{
    std::unordered_set<std::string> seen;
    MVRoleKeyList result;
    for (std::string& key : keys) {
        // The insertion copies the key and reports true at its first appearance, so the original
        // may then be moved into the result and the order of first appearances is kept.
        if (seen.insert(key).second) {
            result.push_back(std::move(key));
        }
    }
    return result;
}

// The element as text, or nothing for a non-string element.
const std::string* mv_stringElement(const MVValue& element)
{
    return element.stringIf();
}

} // namespace

std::string MVGenericRoleKeyForChannelNumber(size_t channelNumber)
{
    return "CH" + std::to_string(channelNumber);
}

std::string MVNormalizedRoleKey(std::string_view value)
{
    return MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(value));
}

std::string MVNormalizedRoleKeyFromValue(const MVValue& value)
{
    const std::string* text = mv_stringElement(value);
    // A non-string value gives the same "" as a blank string, and callers rely on that to drop it
    // or to hold its place.
    return text ? MVNormalizedRoleKey(*text) : std::string();
}

std::string MVCanonicalSemanticRoleAlias(std::string_view value)
{
    std::string key = MVNormalizedRoleKey(value);
    if (key.empty()) {
        return key;
    }
    auto found = mv_aliasTable().find(key);
    // An unknown key comes back normalised rather than empty, so " fl " gives "L" and " xyz "
    // gives "XYZ".
    return found == mv_aliasTable().end() ? key : found->second;
}

MVRoleKeyList MVNormalizedRoleKeyArrayPreservingOrder(const MVRoleKeyList& keys)
{
    MVRoleKeyList result;
    result.reserve(keys.size());
    for (const std::string& key : keys) {
        std::string normalized = MVNormalizedRoleKey(key);
        // Dropping blanks moves later keys forward: "L", "", "R" becomes "L", "R". Where an index
        // must still point at the same channel, use the device form instead.
        if (!normalized.empty()) {
            result.push_back(std::move(normalized));
        }
    }
    return result;
}

MVRoleKeyList MVNormalizedRoleKeyArrayPreservingOrder(const MVValue& keys)
{
    MVRoleKeyList result;
    if (const MVValue::Array* array = keys.arrayIf()) {
        for (const MVValue& element : *array) {
            std::string normalized = MVNormalizedRoleKeyFromValue(element);
            if (!normalized.empty()) {
                result.push_back(std::move(normalized));
            }
        }
    }
    return result;
}

MVRoleKeyList MVNormalizedDeviceRoleKeyArrayPreservingOrder(const MVRoleKeyList& keys)
{
    MVRoleKeyList result;
    result.reserve(keys.size());
    for (const std::string& key : keys) {
        // Blank keys stay as "", so the result has the length of the input and each index keeps
        // its channel.
        result.push_back(MVNormalizedRoleKey(key));
    }
    return result;
}

MVRoleKeyList MVNormalizedDeviceRoleKeyArrayPreservingOrder(const MVValue& keys)
{
    MVRoleKeyList result;
    if (const MVValue::Array* array = keys.arrayIf()) {
        for (const MVValue& element : *array) {
            // Non-string elements become "" and keep their place, unlike in the form that drops
            // blanks.
            result.push_back(MVNormalizedRoleKeyFromValue(element));
        }
    }
    return result;
}

MVRoleKeyList MVNormalizedRoleKeyArray(const MVRoleKeyList& keys)
{
    return mv_distinct(MVNormalizedRoleKeyArrayPreservingOrder(keys));
}

MVRoleKeyList MVNormalizedRoleKeyArray(const MVValue& keys)
{
    return mv_distinct(MVNormalizedRoleKeyArrayPreservingOrder(keys));
}

bool MVRoleKeyArraysMatchPreset(
    const MVRoleKeyList& canonicalKeys, size_t count, const MVMultichannelLayoutPreset& preset)
{
    // Both sides lose their duplicates here, so what follows compares distinct keys.
    const MVRoleKeyList presetKeys = MVNormalizedRoleKeyArray(preset.roleKeys());
    const MVRoleKeyList keys = MVNormalizedRoleKeyArray(canonicalKeys);
    if (presetKeys.empty() || keys.empty()) {
        return false;
    }
    // A count of 0 accepts a preset of any size. Otherwise the preset must have exactly that many
    // distinct keys, so "L", "R", "R" with a count of 3 cannot match a preset of "L" and "R",
    // though with 0 it does.
    if (count != 0 && presetKeys.size() != count) {
        return false;
    }
    if (presetKeys == keys) {
        return true;
    }
    // The order of channels doesn't matter for a match: "R", "L" fits a preset of "L", "R". The
    // vector comparison above merely spares building the sets when the order already agrees.
    return std::set<std::string>(presetKeys.begin(), presetKeys.end())
        == std::set<std::string>(keys.begin(), keys.end());
}

std::string MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(const MVRoleKeyList& canonicalKeys, size_t count)
{
    if (canonicalKeys.empty()) {
        return {};
    }
    // The first match wins, so the order of the supported presets decides if two of them hold the
    // same set of keys.
    for (const MVMultichannelLayoutPresetPtr& preset : MVSupportedMultichannelLayoutPresets()) {
        if (MVRoleKeyArraysMatchPreset(canonicalKeys, count, *preset)) {
            return preset->identifier();
        }
    }
    return {};
}

MVRoleKeyList MVCanonicalSourceRoleKeysForSemanticLayout(const MVRoleKeyList& roleKeys, size_t expectedCount)
{
    const MVRoleKeyList keys = MVNormalizedRoleKeyArrayPreservingOrder(roleKeys);
    if (keys.empty()) {
        return {};
    }
    MVRoleKeyList aliased;
    aliased.reserve(keys.size());
    for (const std::string& key : keys) {
        aliased.push_back(MVCanonicalSemanticRoleAlias(key));
    }
    // Zero means that the list's own length is expected. With any other mismatch the aliased keys
    // return at once, without trying presets or the side-pair rewrite.
    const size_t count = expectedCount == 0 ? aliased.size() : expectedCount;
    if (aliased.size() != count) {
        return aliased;
    }
    // The keys are tried as they stand before any rewriting, so a layout that is itself a preset
    // with rear keys keeps them.
    if (!MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(aliased, count).empty()) {
        return aliased;
    }
    const bool hasSidePair = mv_contains(aliased, "LS") || mv_contains(aliased, "RS");
    // Rear keys may stand for the side pair only while no side key is present; otherwise the
    // rewrite could produce LS or RS twice.
    if (!hasSidePair && MVRoleKeyArrayContainsRearSurroundRoles(aliased)) {
        MVRoleKeyList sidePair = aliased;
        for (std::string& key : sidePair) {
            if (key == "LRS") {
                key = "LS";
            } else if (key == "RRS") {
                key = "RS";
            }
        }
        // The rewrite counts only if it reaches a preset. FL, FR, FC, LFE, BL, BR is first aliased
        // to L, R, C, LFE, LRS, RRS; if that matches nothing but the form with LS and RS does, the
        // latter is returned. If neither matches, the rear keys stay.
        if (!MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(sidePair, count).empty()) {
            return sidePair;
        }
    }
    return aliased;
}

std::string MVMultichannelLayoutPresetIdentifierMatchingRoleKeys(const MVRoleKeyList& roleKeys)
{
    const MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(roleKeys, roleKeys.size());
    // Blank keys are gone from the canonical list, so its own size is the count to match: six
    // entries with one blank are compared as a five-key layout.
    return MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(canonical, canonical.size());
}

bool MVRoleKeyArrayContainsRearSurroundRoles(const MVRoleKeyList& keys)
{
    return mv_contains(keys, "LRS") || mv_contains(keys, "RRS");
}

bool MVRoleKeyLooksGenericChannelLabel(std::string_view value)
{
    const std::string key = MVNormalizedRoleKey(value);
    // At least one character must follow the prefix, so "CH" alone is not a channel label.
    // Normalising first lets "ch12" pass.
    if (key.size() < 3 || key.compare(0, 2, "CH") != 0) {
        return false;
    }
    bool allDigits = true;
    MVTextForEachCodePoint(std::string_view(key).substr(2), [&](char32_t c) {
        allDigits = MVTextIsDecimalDigit(c);
        return allDigits;
    });
    return allDigits;
}

bool MVRoleKeyArrayContainsGenericChannelLabels(const MVRoleKeyList& keys)
{
    return std::any_of(
        keys.begin(), keys.end(), [](const std::string& key) { return MVRoleKeyLooksGenericChannelLabel(key); });
}

bool MVRoleKeyArrayContainsGenericChannelLabels(const MVValue& keys)
{
    const MVValue::Array* array = keys.arrayIf();
    if (array == nullptr) {
        return false;
    }
    return std::any_of(array->begin(), array->end(), [](const MVValue& element) {
        const std::string* text = mv_stringElement(element);
        // A non-string element is skipped here, not counted as a generic label.
        return text != nullptr && MVRoleKeyLooksGenericChannelLabel(*text);
    });
}

bool MVRoleKeyArrayMatchesDefaultGenericSequence(const MVRoleKeyList& keys, size_t count)
{
    if (count == 0 || keys.size() != count) {
        return false;
    }
    for (size_t index = 0; index < count; ++index) {
        // Numbering starts at 1 and the order matters: "CH2", "CH1" fails. So does "CH01",
        // although MVRoleKeyLooksGenericChannelLabel accepts it.
        if (MVNormalizedRoleKey(keys[index]) != MVGenericRoleKeyForChannelNumber(index + 1)) {
            return false;
        }
    }
    return true;
}

bool MVRoleKeyArrayMatchesDefaultGenericSequence(const MVValue& keys, size_t count)
{
    const MVValue::Array* array = keys.arrayIf();
    if (array == nullptr) {
        return false;
    }
    // The device form keeps unusable elements as "", which counts towards the length and equals no
    // label. With them dropped, "CH1", 5, "CH2" would wrongly match a count of 2.
    return MVRoleKeyArrayMatchesDefaultGenericSequence(MVNormalizedDeviceRoleKeyArrayPreservingOrder(keys), count);
}

bool MVSourceRoleKeysCarryExplicitSemanticLayout(const MVRoleKeyList& keys)
{
    return !keys.empty() && !MVRoleKeyArrayContainsGenericChannelLabels(keys);
}

bool MVSourceRoleKeysCarryExplicitSemanticLayout(const MVValue& keys)
{
    const MVValue::Array* array = keys.arrayIf();
    if (array == nullptr || array->empty()) {
        return false;
    }
    return std::all_of(array->begin(), array->end(), [](const MVValue& element) {
        const std::string* text = mv_stringElement(element);
        // One non-string element makes the whole array fail. For "L" and 5 this function and
        // MVRoleKeyArrayContainsGenericChannelLabels are therefore both false, so neither can
        // replace the negation of the other.
        return text != nullptr && !MVRoleKeyLooksGenericChannelLabel(*text);
    });
}

std::string MVGenericRoleDisplayName(std::string_view normalizedKey, const MVRoleKeyList& contextKeys)
{
    if (normalizedKey == "LS" || normalizedKey == "RS") {
        // The side pair is named by its company: LS is "Ls" on its own but "Lss" once LRS or RRS
        // is in the context. The context is compared literally, so it must already be normalised.
        const bool sevenOne = MVRoleKeyArrayContainsRearSurroundRoles(contextKeys);
        if (normalizedKey == "LS") {
            return sevenOne ? "Lss" : "Ls";
        }
        return sevenOne ? "Rss" : "Rs";
    }
    auto found = mv_genericNames().find(std::string(normalizedKey));
    return found == mv_genericNames().end() ? std::string(normalizedKey) : found->second;
}

std::string MVSMPTERoleDisplayName(std::string_view normalizedKey, const MVRoleKeyList& contextKeys)
{
    static const std::unordered_map<std::string, std::string> overrides = {
        {"LTF", "Ltfs"},
        {"RTF", "Rtfs"},
        {"LTM", "Ltms"},
        {"RTM", "Rtms"},
        {"LTR", "Ltrs"},
        {"RTR", "Rtrs"},
    };
    auto found = overrides.find(std::string(normalizedKey));
    // Just the top channels have names of their own here; LS and RS still depend on the context
    // through the generic function.
    return found == overrides.end() ? MVGenericRoleDisplayName(normalizedKey, contextKeys) : found->second;
}

std::string MVAudioVividRoleDisplayName(std::string_view normalizedKey, const MVRoleKeyList& contextKeys)
{
    // These entries are found before the generic rule is reached, so LS is "Lss" in this naming
    // even when the context has no rear keys.
    static const std::unordered_map<std::string, std::string> overrides = {
        {"LS", "Lss"},
        {"RS", "Rss"},
        {"LTR", "Ltb"},
        {"RTR", "Rtb"},
    };
    auto found = overrides.find(std::string(normalizedKey));
    return found == overrides.end() ? MVGenericRoleDisplayName(normalizedKey, contextKeys) : found->second;
}

std::string MVDisplayNameForMultichannelRoleKey(std::string_view roleKey)
{
    const std::string key = MVNormalizedRoleKey(roleKey);
    if (key.empty()) {
        return {};
    }
    // With an empty context there are no rear keys to see, so LS and RS come out as "Ls" and "Rs".
    return MVGenericRoleDisplayName(key, {});
}

std::string MVDisplayNameForMultichannelRoleKeyInContext(
    std::string_view roleKey, const MVRoleKeyList& roleKeys, std::string_view context)
{
    const std::string key = MVNormalizedRoleKey(roleKey);
    if (key.empty()) {
        return {};
    }
    const MVRoleKeyList contextKeys = MVNormalizedRoleKeyArrayPreservingOrder(roleKeys);
    std::string naming = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(context));
    // An empty name skips the lookup and falls through to the generic names at the end, the same
    // names that "itu" gets.
    if (!naming.empty() && !MVMultichannelOrderingStandardWithIdentifier(naming)) {
        naming = "itu"; // "legacy" and every other unknown name read as the default standard
    }
    if (naming == "smpte") {
        return MVSMPTERoleDisplayName(key, contextKeys);
    }
    if (naming == "audiovivid") {
        return MVAudioVividRoleDisplayName(key, contextKeys);
    }
    return MVGenericRoleDisplayName(key, contextKeys);
}

MVRoleKeyList MVDisplayNamesForMultichannelRoleKeysInContext(const MVRoleKeyList& roleKeys, std::string_view context)
{
    const MVRoleKeyList keys = MVNormalizedRoleKeyArrayPreservingOrder(roleKeys);
    MVRoleKeyList names;
    names.reserve(keys.size());
    for (const std::string& key : keys) {
        // Each key is named with the whole list as its context. The names line up with the keys
        // left after blanks were dropped, so the result can be shorter than the list passed in.
        names.push_back(MVDisplayNameForMultichannelRoleKeyInContext(key, keys, context));
    }
    return names;
}
