#pragma once

// Speaker layout presets: the fixed catalog of 14 layouts (identifier, display name, detail
// text, role keys in the preset's own order) and the lookups on it. Presets are immutable and
// shared; the catalog is built once and may be read from any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MVMultichannelLayoutPreset {
public:
    MVMultichannelLayoutPreset(
        std::string identifier, std::string displayName, std::string detailText, std::vector<std::string> roleKeys)
        : m_identifier(std::move(identifier))
        , m_displayName(std::move(displayName))
        , m_detailText(std::move(detailText))
        , m_roleKeys(std::move(roleKeys))
    {
    }

    const std::string& identifier() const { return m_identifier; }
    const std::string& displayName() const { return m_displayName; }
    const std::string& detailText() const { return m_detailText; }
    const std::vector<std::string>& roleKeys() const { return m_roleKeys; }

private:
    std::string m_identifier;
    std::string m_displayName;
    std::string m_detailText;
    std::vector<std::string> m_roleKeys;
};

using MVMultichannelLayoutPresetPtr = std::shared_ptr<const MVMultichannelLayoutPreset>;

// The 14 presets in catalog order; the same shared list on every call.
const std::vector<MVMultichannelLayoutPresetPtr>& MVSupportedMultichannelLayoutPresets();
// The preset whose identifier equals the trimmed, lower-cased argument, or nullptr.
MVMultichannelLayoutPresetPtr MVMultichannelLayoutPresetWithIdentifier(std::string_view identifier);
MVMultichannelLayoutPresetPtr MVDefaultMultichannelLayoutPreset();
const std::string& MVDefaultMultichannelLayoutPresetIdentifier();
// The identifier of the preset found for the argument, else "stereo".
std::string MVNormalizedMultichannelLayoutPresetIdentifier(std::string_view identifier);
