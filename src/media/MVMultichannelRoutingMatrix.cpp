/*
 * Decides which device channels play each source role, and under which namespace such a routing is
 * kept. Source role keys are first resolved to one role per channel, then to display rows and a
 * namespace, which together form the matrix context. A stored matrix is read back through a
 * normaliser that drops what does not fit the source or the device, while the default matrix is
 * built from role names and channel positions. Roles a matrix leaves out can be filled in
 * afterwards, using the lookup keys that tie each source channel to a row. Device channel numbers
 * start at 1 throughout, and a row with an empty list means the role is routed nowhere.
 */
#include "media/MVMultichannelRoutingMatrix.h"

#include <algorithm>
#include <limits>
#include <set>

#include "media/MVMultichannelLayoutPreset.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "platform/MVText.h"

namespace {

// Used both to build generic namespaces and to recognise them. Changing it would make names built
// with the old prefix normalise to an empty string.
const std::string kGenericNamespacePrefix = "roles-";

bool contains(const MVRoleKeyList& keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string trimmedLowercase(std::string_view value)
{
    return MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(value));
}

// Empty components are skipped and the prefix goes in with the first one kept, so "l", "", "r"
// gives "roles-l-r". When all are empty the result is empty, not a bare prefix, and callers can
// test for that.
std::string joinedNamespace(const std::vector<std::string>& components)
{
    std::string result;
    for (const std::string& component : components) {
        if (component.empty()) {
            continue;
        }
        result += result.empty() ? kGenericNamespacePrefix : "-";
        result += component;
    }
    return result;
}

void appendUnique(std::vector<int64_t>& list, int64_t channel)
{
    if (std::find(list.begin(), list.end(), channel) == list.end()) {
        list.push_back(channel);
    }
}

// Which front channel a role leans to: -1 left, 1 right, 0 both (centre, LFE, no side).
int sideOfRole(const std::string& key)
{
    static const std::set<std::string> left{"L", "LS", "LRS", "LW", "LTF", "LTM", "LTR", "LC", "LSD", "LBF", "DL"};
    static const std::set<std::string> right{"R", "RS", "RRS", "RW", "RTF", "RTM", "RTR", "RC", "RSD", "RBF", "DR"};
    return left.count(key) != 0 ? -1 : (right.count(key) != 0 ? 1 : 0);
}

// The channels that carry a device's front left and right, defaulting to 1 and 2.
struct FrontPair {
    std::vector<int64_t> left;
    std::vector<int64_t> right;
};

// Neither side comes back empty, so a role folded onto the pair has somewhere to play. Matches
// beyond the device's channel count are removed before the fallback is chosen. A one-channel
// device without usable labels gets channel 1 on both sides. Both callers return early for zero
// channels, since the fallback to channel 1 needs a channel to exist.
FrontPair devicePair(const MVRoleKeyList& deviceKeys, size_t deviceChannelCount)
{
    const auto onDevice = [deviceChannelCount](std::vector<int64_t> channels) {
        channels.erase(std::remove_if(channels.begin(), channels.end(),
                           [&](int64_t c) { return uint64_t(c) > deviceChannelCount; }),
            channels.end());
        return channels;
    };
    FrontPair pair{onDevice(MVDeviceChannelsMatchingRoleKey("L", deviceKeys)),
        onDevice(MVDeviceChannelsMatchingRoleKey("R", deviceKeys))};
    if (pair.left.empty()) {
        pair.left = {1};
    }
    if (pair.right.empty()) {
        pair.right = {deviceChannelCount >= 2 ? 2 : 1};
    }
    return pair;
}

std::vector<int64_t> channelsBySide(int side, const FrontPair& pair)
{
    if (side < 0) {
        return pair.left;
    }
    if (side > 0) {
        return pair.right;
    }
    // Merged without duplicates: on a one-channel device, left {1} and right {1} give {1}, so the
    // channel is listed once.
    std::vector<int64_t> both = pair.left;
    for (int64_t channel : pair.right) {
        appendUnique(both, channel);
    }
    return both;
}

// Whether a stored channel list names at least one channel number (1 or more).
bool routesSomewhere(const MVValue& value)
{
    const MVValue::Array* list = value.arrayIf();
    return list != nullptr && std::any_of(list->begin(), list->end(), [](const MVValue& element) {
        return (element.isNumber() || element.isString()) && MVRoutingMatrixIntegerValue(element) >= 1;
    });
}

} // namespace

// Roles with no channels are written as empty arrays, not left out. The normaliser reads an empty
// array as deliberately routed nowhere, while a missing role can be filled by default.
MVValue MVValueFromMultichannelRoutingMatrix(const MVMultichannelRoutingMatrix& matrix)
{
    MVValue::Dictionary dictionary;
    for (const auto& [key, channels] : matrix) {
        MVValue::Array list;
        for (int64_t channel : channels) {
            list.emplace_back(static_cast<long long>(channel));
        }
        dictionary.emplace(key, MVValue(std::move(list)));
    }
    return MVValue(std::move(dictionary));
}

// Text is read as a leading integer after optional blanks and a sign: " 12abc" gives 12 and "abc"
// gives 0. Out-of-range values stick to the nearest limit. Unreadable values become 0, which the
// channel readers reject because channels start at 1.
int64_t MVRoutingMatrixIntegerValue(const MVValue& value)
{
    if (const std::string* text = value.stringIf()) {
        size_t i = 0;
        while (
            i < text->size() && ((*text)[i] == ' ' || (*text)[i] == '\t' || (*text)[i] == '\n' || (*text)[i] == '\r')) {
            ++i;
        }
        bool negative = false;
        if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-')) {
            negative = (*text)[i] == '-';
            ++i;
        }
        int64_t result = 0;
        for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i) {
            const int digit = (*text)[i] - '0';
            // Tests before multiplying, because signed overflow is undefined. With result
            // 922337203685477580, a digit of 7 still fits and gives the maximum, while a digit of
            // 8 lowers the bound to 922337203685477579 and returns the limit.
            if (result > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
            }
            result = result * 10 + digit;
        }
        return negative ? -result : result;
    }
    if (const double* real = value.realIf()) {
        // NaN is the one value unequal to itself, and converting it to an integer is undefined.
        if (!(*real == *real)) {
            return 0;
        }
        // The bound lies a little below 2^63, about 9.22e18, so the cast further down only sees
        // values that fit. That cast drops the fraction: 2.9 gives 2.
        if (*real >= 9.2e18) {
            return std::numeric_limits<int64_t>::max();
        }
        if (*real <= -9.2e18) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(*real);
    }
    if (value.isInteger() || value.isBoolean()) {
        return value.integerValue();
    }
    return 0;
}

// Keeps a-z and 0-9 and turns each run of other characters into one dash, with none at either end:
// "Lss / 2" becomes "lss-2". A value with no such letters or digits gives an empty string.
std::string MVNormalizedRoutingMatrixNamespaceComponent(std::string_view value)
{
    const std::string lowered = trimmedLowercase(value);
    std::string result;
    MVTextForEachCodePoint(lowered, [&](char32_t c) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            result.push_back(static_cast<char>(c));
        } else if (!result.empty() && result.back() != '-') {
            result.push_back('-');
        }
        return true;
    });
    while (!result.empty() && result.back() == '-') {
        result.pop_back();
    }
    return result;
}

// Accepts two forms, a preset identifier or a name with the generic prefix, and returns an empty
// string for anything else. Generic names are rebuilt piece by piece, so "Roles-L--R" becomes
// "roles-l-r" and a bare "roles-" becomes empty.
std::string MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(std::string_view value)
{
    const std::string lowered = trimmedLowercase(value);
    if (lowered.empty()) {
        return "";
    }
    if (const MVMultichannelLayoutPresetPtr preset = MVMultichannelLayoutPresetWithIdentifier(lowered)) {
        return preset->identifier();
    }
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    if (lowered.rfind(kGenericNamespacePrefix, 0) != 0) {
        return "";
    }
    std::vector<std::string> components;
    const std::string rest = lowered.substr(kGenericNamespacePrefix.size());
    size_t start = 0;
    for (;;) {
        const size_t dash = rest.find('-', start);
        components.push_back(MVNormalizedRoutingMatrixNamespaceComponent(
            std::string_view(rest).substr(start, dash == std::string::npos ? std::string::npos : dash - start)));
        if (dash == std::string::npos) {
            break;
        }
        start = dash + 1;
    }
    return joinedNamespace(components);
}

// The order of the normalised keys is part of the name: L then R gives "roles-l-r", R then L gives
// "roles-r-l", and the two are separate namespaces.
std::string MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys(const MVRoleKeyList& roleKeys)
{
    std::vector<std::string> components;
    for (const std::string& key : MVNormalizedRoleKeyArrayPreservingOrder(roleKeys)) {
        components.push_back(MVNormalizedRoutingMatrixNamespaceComponent(key));
    }
    return joinedNamespace(components);
}

bool MVSemanticSourceRoleKeysCanUsePreferredLayoutPreset(
    const MVRoleKeyList& sourceKeys, const MVRoleKeyList& presetKeys)
{
    if (sourceKeys.empty() || presetKeys.empty()) {
        return false;
    }
    // The direction of the test depends on the source's size. With more than two roles the source
    // must contain every role of the preset, so a 5.1 source cannot take 7.1 for lack of LRS and
    // RRS. A source of one or two roles need only be contained in the preset, so L and R may use
    // the rows of 5.1.
    if (sourceKeys.size() > 2) {
        return std::all_of(
            presetKeys.begin(), presetKeys.end(), [&](const std::string& key) { return contains(sourceKeys, key); });
    }
    return std::all_of(
        sourceKeys.begin(), sourceKeys.end(), [&](const std::string& key) { return contains(presetKeys, key); });
}

std::string MVPreferredRoutingLayoutIdentifierForSourceRoleKeys(
    const MVRoleKeyList& sourceRoleKeys, std::string_view preferredLayoutIdentifier)
{
    const MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(sourceRoleKeys, 0);
    if (canonical.empty()) {
        return "";
    }
    const MVMultichannelLayoutPresetPtr preferred = MVMultichannelLayoutPresetWithIdentifier(preferredLayoutIdentifier);
    // The preference counts only when the source's roles form an explicit layout and suit that
    // preset. Otherwise the identifier comes from matching the roles themselves, and callers must
    // be ready for an empty one.
    if (preferred && MVSourceRoleKeysCarryExplicitSemanticLayout(canonical)
        && MVSemanticSourceRoleKeysCanUsePreferredLayoutPreset(canonical, preferred->roleKeys())) {
        return preferred->identifier();
    }
    return MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(canonical, canonical.size());
}

// Rows come from the routing preset when there is one, ordered by the standard, and otherwise from
// the source's own roles. There can be more rows than source channels: an explicit L, R source
// that prefers 5.1 gets six. The namespace output may be null, and is cleared when there are no
// roles.
MVRoleKeyList MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys(const MVRoleKeyList& sourceRoleKeys,
    std::string_view layoutIdentifier, std::string_view orderingStandardIdentifier, std::string* namespaceIdentifier)
{
    const MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(sourceRoleKeys, 0);
    if (canonical.empty()) {
        if (namespaceIdentifier != nullptr) {
            namespaceIdentifier->clear();
        }
        return {};
    }
    const std::string routingLayout = MVPreferredRoutingLayoutIdentifierForSourceRoleKeys(canonical, layoutIdentifier);
    MVRoleKeyList rows = canonical;
    if (const MVMultichannelLayoutPresetPtr preset = MVMultichannelLayoutPresetWithIdentifier(routingLayout)) {
        if (!preset->roleKeys().empty()) {
            rows = MVOrderedRoleKeysForMultichannelLayout(preset->roleKeys(), orderingStandardIdentifier);
        }
    }
    if (namespaceIdentifier != nullptr) {
        std::string identifier = MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(routingLayout);
        // No preset applies, so the name is built from the rows. Sources with the same roles in
        // the same order then share a namespace.
        if (identifier.empty()) {
            identifier = MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys(rows.empty() ? canonical : rows);
        }
        *namespaceIdentifier = std::move(identifier);
    }
    return rows;
}

bool MVSourceRoleKeysShouldPreserveGenericIdentity(const MVRoleKeyList& roleKeys, size_t channelCount)
{
    if (channelCount == 0 || roleKeys.size() != channelCount) {
        return false;
    }
    if (!MVRoleKeyArrayContainsGenericChannelLabels(roleKeys)
        || MVSourceRoleKeysCarryExplicitSemanticLayout(roleKeys)) {
        return false;
    }
    // One or two channels with the plain default labels are let through, so that they can still be
    // resolved to a preset of that size by the caller.
    return !(channelCount <= 2 && MVRoleKeyArrayMatchesDefaultGenericSequence(roleKeys, channelCount));
}

// Tries the most certain source of roles first: canonical roles that match a preset, then generic
// labels worth keeping, then the preferred preset if it has exactly this many channels. That last
// step is skipped for explicit roles, so a preference does not rename them. An empty result means
// no list fitted the channel count.
MVRoleKeyList MVResolvedSourceRoleKeysForLayoutPreference(
    const MVRoleKeyList& sourceRoleKeys, size_t channelCount, std::string_view layoutIdentifier)
{
    if (channelCount == 0) {
        return {};
    }
    const MVRoleKeyList keys = MVNormalizedRoleKeyArrayPreservingOrder(sourceRoleKeys);
    const MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(keys, channelCount);
    if (canonical.size() == channelCount
        && !MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(canonical, channelCount).empty()) {
        return canonical;
    }
    if (MVSourceRoleKeysShouldPreserveGenericIdentity(keys, channelCount)) {
        return keys;
    }
    if (!MVSourceRoleKeysCarryExplicitSemanticLayout(keys)) {
        const MVMultichannelLayoutPresetPtr preset = MVMultichannelLayoutPresetWithIdentifier(layoutIdentifier);
        if (preset && preset->roleKeys().size() == channelCount) {
            return MVNormalizedRoleKeyArrayPreservingOrder(preset->roleKeys());
        }
    }
    return canonical.size() == channelCount ? canonical : MVRoleKeyList{};
}

// Returns null when no list with exactly one role per channel can be found, since roles are
// matched to channels by index. A channel count of 0 means the number of normalised keys is used
// instead.
MVMultichannelMatrixContextPtr MVMultichannelMatrixContextForSourceRoleKeys(const MVRoleKeyList& sourceRoleKeys,
    size_t channelCount, std::string_view layoutIdentifier, std::string_view orderingStandardIdentifier)
{
    const MVRoleKeyList keys = MVNormalizedRoleKeyArrayPreservingOrder(sourceRoleKeys);
    const size_t count = channelCount != 0 ? channelCount : keys.size();
    if (count == 0) {
        return nullptr;
    }
    // From here on an unknown layout reads as stereo and an unknown standard as itu.
    const std::string layout = MVNormalizedMultichannelLayoutPresetIdentifier(layoutIdentifier);
    const std::string standard = MVNormalizedMultichannelOrderingStandardIdentifier(orderingStandardIdentifier);
    MVRoleKeyList effective = MVResolvedSourceRoleKeysForLayoutPreference(keys, count, layout);
    // Falls back first to the canonical roles, then to the normalised input keys, each taken only
    // if it can supply the right count.
    if (effective.size() != count) {
        effective = MVCanonicalSourceRoleKeysForSemanticLayout(keys, count);
    }
    if (effective.size() != count && keys.size() == count) {
        effective = keys;
    }
    if (effective.size() != count) {
        return nullptr;
    }
    std::string namespaceIdentifier;
    MVRoleKeyList rows
        = MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys(effective, layout, standard, &namespaceIdentifier);
    if (rows.empty()) {
        rows = effective;
    }
    if (namespaceIdentifier.empty()) {
        namespaceIdentifier = MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys(rows);
    }
    return std::make_shared<const MVMultichannelMatrixContext>(
        std::move(effective), std::move(rows), std::move(namespaceIdentifier));
}

// Gives, for each source channel in order, the role key under which its matrix row is found. The
// result is empty when the roles cannot be brought to one per channel.
MVRoleKeyList MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(const MVRoleKeyList& sourceRoleKeys, size_t channelCount,
    std::string_view layoutIdentifier, std::string_view orderingStandardIdentifier)
{
    if (channelCount == 0) {
        return {};
    }
    const MVRoleKeyList keys = MVNormalizedRoleKeyArrayPreservingOrder(sourceRoleKeys);
    const MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(keys, channelCount);
    MVRoleKeyList base = canonical;
    if (canonical.size() != channelCount && keys.size() == channelCount) {
        base = keys;
    }
    if (base.size() != channelCount) {
        return {};
    }
    MVRoleKeyList rows = MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys(
        base, layoutIdentifier, orderingStandardIdentifier, nullptr);
    if (rows.empty()) {
        rows = base;
    }
    const bool explicitLayout = MVSourceRoleKeysCarryExplicitSemanticLayout(base);
    MVRoleKeyList lookup;
    lookup.reserve(channelCount);
    for (size_t i = 0; i < channelCount; ++i) {
        std::string key = MVNormalizedRoleKey(base[i]);
        if (key.empty()) {
            key = MVGenericRoleKeyForChannelNumber(i + 1);
        }
        // Explicit roles keep their own names, because rows are in display order: with source L,
        // C, R and itu rows L, R, C, going by position would give channel 2 the row of R. Without
        // explicit roles, position is what links a channel to a row, and channels past the last
        // row keep their own key.
        if (!explicitLayout && i < rows.size()) {
            std::string rowKey = MVNormalizedRoleKey(rows[i]);
            if (!rowKey.empty()) {
                key = std::move(rowKey);
            }
        }
        lookup.push_back(std::move(key));
    }
    return lookup;
}

// Keeps channel numbers the device has, in stored order and without repeats: [2, "2", 0, 9, 1] on
// eight channels gives 2, 1. A value that is not a list gives an empty result, just as an empty
// list does, so callers that need to tell them apart must look at the value.
std::vector<int64_t> MVNormalizedDeviceChannelIndexArray(const MVValue& value, size_t deviceChannelCount)
{
    std::vector<int64_t> channels;
    const MVValue::Array* list = value.arrayIf();
    if (list == nullptr) {
        return channels;
    }
    for (const MVValue& element : *list) {
        if (!element.isNumber() && !element.isString()) {
            continue;
        }
        const int64_t channel = MVRoutingMatrixIntegerValue(element);
        if (channel >= 1 && uint64_t(channel) <= deviceChannelCount) {
            appendUnique(channels, channel);
        }
    }
    return channels;
}

// Returns nothing, as opposed to a matrix with empty rows, when the value is not a dictionary,
// when there are no source roles or device channels, or when no entry survives.
std::optional<MVMultichannelRoutingMatrix> MVNormalizedMultichannelRoutingMatrix(
    const MVValue& matrix, const MVRoleKeyList& sourceRoleKeys, size_t deviceChannelCount)
{
    const MVValue::Dictionary* dictionary = matrix.dictionaryIf();
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(sourceRoleKeys, 0);
    if (canonical.empty()) {
        canonical = sourceRoleKeys;
    }
    const MVRoleKeyList sourceKeys = MVNormalizedRoleKeyArray(canonical);
    if (sourceKeys.empty() || deviceChannelCount == 0) {
        return std::nullopt;
    }
    // A source with side surrounds but no rear ones takes entries stored for the rears: LRS routed
    // to 5 is applied as LS to 5. If both are stored, LS is visited after LRS and replaces it.
    const bool reconcile = (contains(sourceKeys, "LS") || contains(sourceKeys, "RS")) && !contains(sourceKeys, "LRS")
        && !contains(sourceKeys, "RRS");
    MVMultichannelRoutingMatrix result;
    // Dictionary keys are visited in sorted order, so when two entries land on one role the
    // later key in that order wins, the same way every time.
    for (const auto& [entryKey, entryValue] : *dictionary) {
        std::string key = MVCanonicalSemanticRoleAlias(entryKey);
        if (reconcile) {
            key = key == "LRS" ? "LS" : (key == "RRS" ? "RS" : key);
        }
        if (key.empty() || !contains(sourceKeys, key)) {
            continue;
        }
        std::vector<int64_t> channels = MVNormalizedDeviceChannelIndexArray(entryValue, deviceChannelCount);
        if (channels.empty() && routesSomewhere(entryValue)) {
            // Routed only to channels this device does not have (it changed its layout since):
            // leave the role to the default routing instead of silencing it. A row stored as
            // routed nowhere stays so.
            continue;
        }
        // Assignment overwrites an earlier entry for the same role, which the later-key rule
        // depends on; an insert would keep the first.
        result[key] = std::move(channels);
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// Several channels may carry the same role, and all are returned in ascending order. The numbers
// are positions in the key list and are not checked against the device's channel count.
std::vector<int64_t> MVDeviceChannelsMatchingRoleKey(std::string_view roleKey, const MVRoleKeyList& deviceRoleKeys)
{
    const std::string key = MVNormalizedRoleKey(roleKey);
    std::vector<int64_t> channels;
    if (key.empty()) {
        return channels;
    }
    for (size_t i = 0; i < deviceRoleKeys.size(); ++i) {
        if (MVNormalizedRoleKey(deviceRoleKeys[i]) == key) {
            channels.push_back(static_cast<int64_t>(i + 1));
        }
    }
    return channels;
}

// Chooses by size: a one-channel device takes everything on channel 1, more than two rows are laid
// out by position, and one or two rows are matched by role name first. No rows or no device
// channels give an empty matrix.
MVMultichannelRoutingMatrix MVDefaultMultichannelRoutingMatrix(
    const MVRoleKeyList& sourceRoleKeys, const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount)
{
    MVRoleKeyList canonical = MVCanonicalSourceRoleKeysForSemanticLayout(sourceRoleKeys, 0);
    if (canonical.empty()) {
        canonical = sourceRoleKeys;
    }
    const MVRoleKeyList rows = MVNormalizedRoleKeyArray(canonical);
    const MVRoleKeyList deviceKeys = MVNormalizedDeviceRoleKeyArrayPreservingOrder(deviceRoleKeys);
    MVMultichannelRoutingMatrix matrix;
    if (rows.empty() || deviceChannelCount == 0) {
        return matrix;
    }
    if (deviceChannelCount == 1) {
        for (const std::string& row : rows) {
            matrix[row] = {1};
        }
        return matrix;
    }
    const FrontPair pair = devicePair(deviceKeys, deviceChannelCount);
    if (rows.size() > 2) {
        // Laid onto the device channels in the source's own order. Rows past the device's
        // channel count are folded onto it by role instead of being left silent.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i < deviceChannelCount) {
                matrix[rows[i]] = {static_cast<int64_t>(i + 1)};
            } else {
                std::vector<int64_t> matching = MVDeviceChannelsMatchingRoleKey(rows[i], deviceKeys);
                // Matches are ascending, so checking the last one covers them all. A seventh row
                // LRS on a six-channel device without that role goes to the front left channels.
                const bool fits = !matching.empty() && uint64_t(matching.back()) <= deviceChannelCount;
                matrix[rows[i]] = fits ? matching : channelsBySide(sideOfRole(rows[i]), pair);
            }
        }
        return matrix;
    }
    if (rows.size() == 1) {
        std::vector<int64_t> matching = MVDeviceChannelsMatchingRoleKey(rows[0], deviceKeys);
        // A single role with no counterpart on the device, such as M on a stereo pair, plays from
        // both front sides.
        matrix[rows[0]] = !matching.empty() ? matching : channelsBySide(0, pair);
        return matrix;
    }
    bool anyMatched = false;
    for (const std::string& row : rows) {
        std::vector<int64_t> matching = MVDeviceChannelsMatchingRoleKey(row, deviceKeys);
        if (!matching.empty()) {
            matrix[row] = std::move(matching);
            anyMatched = true;
        }
    }
    // If neither row matched, the device's labels are no help and the rows go to channels 1 and 2,
    // which exist because one-channel devices were handled above. If one matched, a missing L or R
    // takes its side of the front pair: with only L labelled, on channel 1, R goes to channel 2.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!anyMatched) {
            matrix[rows[i]] = {static_cast<int64_t>(i + 1)};
        } else if (matrix.count(rows[i]) == 0) {
            matrix[rows[i]] = rows[i] == "L"
                ? pair.left
                : (rows[i] == "R" ? pair.right : std::vector<int64_t>{static_cast<int64_t>(i + 1)});
        }
    }
    return matrix;
}

// Adds entries for lookup roles the matrix lacks and leaves existing ones alone. With L on 3 and R
// on 4, and a device that has neither LS nor C, a missing LS goes to 3 and a missing C to 3 and 4.
MVMultichannelRoutingMatrix MVRoutingMatrixRoutingUnmatchedSourceRoles(const MVMultichannelRoutingMatrix& matrix,
    const MVRoleKeyList& lookupRoleKeys, const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount)
{
    MVMultichannelRoutingMatrix result = matrix;
    if (deviceChannelCount == 0) {
        return result;
    }
    const MVRoleKeyList deviceKeys = MVNormalizedDeviceRoleKeyArrayPreservingOrder(deviceRoleKeys);
    FrontPair pair = devicePair(deviceKeys, deviceChannelCount);
    // Follow the user's own front pair where the matrix routes one.
    if (const auto left = matrix.find("L"); left != matrix.end() && !left->second.empty()) {
        pair.left = left->second;
    }
    if (const auto right = matrix.find("R"); right != matrix.end() && !right->second.empty()) {
        pair.right = right->second;
    }
    for (const std::string& lookup : lookupRoleKeys) {
        const std::string key = MVNormalizedRoleKey(lookup);
        // Tests for presence, not for channels, so a role deliberately routed nowhere stays
        // silent. Repeated lookup keys are also handled once.
        if (key.empty() || result.count(key) != 0) {
            continue;
        }
        std::vector<int64_t> channels;
        for (int64_t channel : MVDeviceChannelsMatchingRoleKey(key, deviceKeys)) {
            if (uint64_t(channel) <= deviceChannelCount) {
                channels.push_back(channel);
            }
        }
        // A device channel of the same role is preferred; the fold onto the front pair applies
        // only when none is within the channel count.
        if (channels.empty()) {
            channels = channelsBySide(sideOfRole(key), pair);
        }
        result[key] = std::move(channels);
    }
    return result;
}
