#pragma once

// Channel ordering standards: the fixed catalog of 6 standards (identifier, role priority
// list) and the reordering of a layout's role keys by a standard. Immutable shared values;
// the catalog is built once and may be read from any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MVMultichannelOrderingStandard {
public:
    MVMultichannelOrderingStandard(std::string identifier, std::vector<std::string> rolePriorityKeys)
        : m_identifier(std::move(identifier))
        , m_rolePriorityKeys(std::move(rolePriorityKeys))
    {
    }

    const std::string& identifier() const { return m_identifier; }
    const std::vector<std::string>& rolePriorityKeys() const { return m_rolePriorityKeys; }

private:
    std::string m_identifier;
    std::vector<std::string> m_rolePriorityKeys;
};

using MVMultichannelOrderingStandardPtr = std::shared_ptr<const MVMultichannelOrderingStandard>;

// "itu", "smpte", "smpte2110", "dolby", "audiovivid", "dolby-stereo-downmix", in this order.
const std::vector<MVMultichannelOrderingStandardPtr>& MVSupportedMultichannelOrderingStandards();
MVMultichannelOrderingStandardPtr MVMultichannelOrderingStandardWithIdentifier(std::string_view identifier);
MVMultichannelOrderingStandardPtr MVDefaultMultichannelOrderingStandard();
const std::string& MVDefaultMultichannelOrderingStandardIdentifier();
// The identifier of the standard found for the argument, else "itu".
std::string MVNormalizedMultichannelOrderingStandardIdentifier(std::string_view identifier);

// The layout's distinct keys reordered by the standard: priority keys first in the standard's
// order, then the remaining keys in layout order. An unknown standard reads as "itu".
std::vector<std::string> MVOrderedRoleKeysForMultichannelLayout(
    const std::vector<std::string>& layoutRoleKeys, std::string_view orderingStandardIdentifier);
