#pragma once

// Routing matrices: for each source role key, the 1-based device channels it plays on. This
// file holds the matrix value and its normalisation against a source and a device, the routing
// namespace (the name of a matrix's set of rows: a layout preset identifier or "roles-…"), the
// resolution of a source's roles against the preferred layout, the matrix context, the lookup
// keys, and the default matrix.
//
// Every function is pure and may run on any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVChannelRoleKeys.h"
#include "media/MVMultichannelMatrixContext.h"
#include "platform/MVValue.h"

// Role key (canonical, upper-case) → device channel numbers (1-based, in order, no repeats).
// A key with an empty list is a row that is present but routed nowhere.
using MVMultichannelRoutingMatrix = std::map<std::string, std::vector<int64_t>>;

// The matrix as a property-list dictionary (role key → array of integers), and back without
// any checking (use the normalisations for that).
MVValue MVValueFromMultichannelRoutingMatrix(const MVMultichannelRoutingMatrix& matrix);

// A number's integer value (reals truncate, booleans are 0 / 1); a string read as a decimal
// integer (leading blanks skipped, an optional sign, digits up to the first other character,
// saturating); anything else, or unreadable text, reads as 0.
int64_t MVRoutingMatrixIntegerValue(const MVValue& value);

// Namespace identifiers.
std::string MVNormalizedRoutingMatrixNamespaceComponent(std::string_view value);
std::string MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(std::string_view value);
std::string MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys(const MVRoleKeyList& roleKeys);

// Role resolution against the preferred layout.
bool MVSemanticSourceRoleKeysCanUsePreferredLayoutPreset(
    const MVRoleKeyList& sourceKeys, const MVRoleKeyList& presetKeys);
std::string MVPreferredRoutingLayoutIdentifierForSourceRoleKeys(
    const MVRoleKeyList& sourceRoleKeys, std::string_view preferredLayoutIdentifier);
// The rows; writes the namespace identifier (possibly "") to `namespaceIdentifier` when given.
MVRoleKeyList MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys(const MVRoleKeyList& sourceRoleKeys,
    std::string_view layoutIdentifier, std::string_view orderingStandardIdentifier, std::string* namespaceIdentifier);
bool MVSourceRoleKeysShouldPreserveGenericIdentity(const MVRoleKeyList& roleKeys, size_t channelCount);
MVRoleKeyList MVResolvedSourceRoleKeysForLayoutPreference(
    const MVRoleKeyList& sourceRoleKeys, size_t channelCount, std::string_view layoutIdentifier);
// Nothing when the source's roles cannot be resolved to its channel count. A count of 0 stands
// for the number of source keys.
MVMultichannelMatrixContextPtr MVMultichannelMatrixContextForSourceRoleKeys(const MVRoleKeyList& sourceRoleKeys,
    size_t channelCount, std::string_view layoutIdentifier, std::string_view orderingStandardIdentifier);
// One key per source channel, under which its entry is read from a matrix; empty on failure.
MVRoleKeyList MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(const MVRoleKeyList& sourceRoleKeys, size_t channelCount,
    std::string_view layoutIdentifier, std::string_view orderingStandardIdentifier);

// Normalisation against a source and a device of `deviceChannelCount` channels: aliases
// mapped, entries for roles the source lacks dropped, channels kept in 1..count. An entry
// whose channels all lie beyond the device is dropped too (its role then takes the default
// routing), while an entry stored with no channel stays as a row routed nowhere. Nothing for
// a value that is not a dictionary or when no entry is left.
std::vector<int64_t> MVNormalizedDeviceChannelIndexArray(const MVValue& value, size_t deviceChannelCount);
std::optional<MVMultichannelRoutingMatrix> MVNormalizedMultichannelRoutingMatrix(
    const MVValue& matrix, const MVRoleKeyList& sourceRoleKeys, size_t deviceChannelCount);

// Device channels (1-based) whose device key equals the normalised key.
std::vector<int64_t> MVDeviceChannelsMatchingRoleKey(std::string_view roleKey, const MVRoleKeyList& deviceRoleKeys);

// The matrix used when nothing is stored. Never fails; possibly empty. Rows that a device with
// fewer channels than rows cannot take one by one are folded onto it by role (see the .cpp)
// rather than left unrouted.
MVMultichannelRoutingMatrix MVDefaultMultichannelRoutingMatrix(
    const MVRoleKeyList& sourceRoleKeys, const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount);

// Completes a matrix so that every source channel reaches an output: each lookup key without
// an entry gets the device channels that carry its role, else the channels of the matrix's own
// L and R rows (or the device's front pair) by side — left roles to the left, right roles to
// the right, centre, LFE and roles without a side to both. Entries already present, including
// rows the user left routed nowhere, are kept as they are. The player calls this after taking
// the stored or default matrix for the context's rows, with the lookup keys of the source.
MVMultichannelRoutingMatrix MVRoutingMatrixRoutingUnmatchedSourceRoles(const MVMultichannelRoutingMatrix& matrix,
    const MVRoleKeyList& lookupRoleKeys, const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount);
