/*
 * Builds the preset catalog on first use and answers lookups on it by identifier. The lookup
 * cleans its argument, then scans the catalog in order and returns null on a miss. The normalising
 * function runs the same lookup but turns a miss into the default identifier, so its result names
 * a catalog entry. The default is picked by position, which makes the order of the catalog
 * significant.
 */
#include "media/MVMultichannelLayoutPreset.h"

#include "platform/MVText.h"

namespace {

// The comparison in the lookup is exact and the catalog's identifiers are in lower case, so input
// such as " Stereo " matches only after this step.
std::string mv_normalizedIdentifier(std::string_view identifier)
{
    return MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(identifier));
}

} // namespace

const std::vector<MVMultichannelLayoutPresetPtr>& MVSupportedMultichannelLayoutPresets()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so readers need no lock.
    static const std::vector<MVMultichannelLayoutPresetPtr> presets = [] {
        auto make = [](const char* identifier, const char* displayName, const char* detail,
                        std::vector<std::string> keys) {
            return std::make_shared<const MVMultichannelLayoutPreset>(identifier, displayName, detail, std::move(keys));
        };
        // The detail text is for display and may differ from the keys: 7.1 shows Lss where its key
        // is LS. The number of keys matters elsewhere, since a preset can stand in for a source's
        // roles only when it equals the channel count.
        return std::vector<MVMultichannelLayoutPresetPtr>{
            make("mono", "Mono", "M", {"M"}),
            make("stereo", "Stereo", "L / R", {"L", "R"}),
            make("2.1", "2.1", "L / R / LFE", {"L", "R", "LFE"}),
            make("5.1", "5.1", "L / C / R / LFE / Ls / Rs", {"L", "C", "R", "LFE", "LS", "RS"}),
            make("5.1.2", "5.1.2", "5.1 bed + top middle pair", {"L", "C", "R", "LFE", "LS", "RS", "LTM", "RTM"}),
            make("5.1.4", "5.1.4", "5.1 bed + top front / top rear",
                {"L", "C", "R", "LFE", "LS", "RS", "LTF", "RTF", "LTR", "RTR"}),
            make("7.1", "7.1", "L / C / R / LFE / Lss / Rss / Lrs / Rrs",
                {"L", "C", "R", "LFE", "LS", "RS", "LRS", "RRS"}),
            make("7.1.2", "7.1.2", "7.1 bed + top middle pair",
                {"L", "C", "R", "LFE", "LS", "RS", "LRS", "RRS", "LTM", "RTM"}),
            make("7.1.4", "7.1.4", "7.1 bed + top front / top rear",
                {"L", "C", "R", "LFE", "LS", "RS", "LRS", "RRS", "LTF", "RTF", "LTR", "RTR"}),
            make("7.1.6", "7.1.6", "7.1 bed + top front / middle / rear",
                {"L", "C", "R", "LFE", "LS", "RS", "LRS", "RRS", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR"}),
            make("9.1", "9.1", "7.1 bed + front wides", {"L", "C", "R", "LFE", "LW", "RW", "LS", "RS", "LRS", "RRS"}),
            make("9.1.2", "9.1.2", "9.1 bed + top middle pair",
                {"L", "C", "R", "LFE", "LW", "RW", "LS", "RS", "LRS", "RRS", "LTM", "RTM"}),
            make("9.1.4", "9.1.4", "9.1 bed + top front / top rear",
                {"L", "C", "R", "LFE", "LW", "RW", "LS", "RS", "LRS", "RRS", "LTF", "RTF", "LTR", "RTR"}),
            make("9.1.6", "9.1.6", "9.1 bed + wides + top front / middle / rear",
                {"L", "C", "R", "LFE", "LW", "RW", "LS", "RS", "LRS", "RRS", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR"}),
        };
    }();
    return presets;
}

MVMultichannelLayoutPresetPtr MVMultichannelLayoutPresetWithIdentifier(std::string_view identifier)
{
    const std::string normalized = mv_normalizedIdentifier(identifier);
    for (const MVMultichannelLayoutPresetPtr& preset : MVSupportedMultichannelLayoutPresets()) {
        if (preset->identifier() == normalized) {
            return preset;
        }
    }
    return nullptr;
}

MVMultichannelLayoutPresetPtr MVDefaultMultichannelLayoutPreset()
{
    // Index 1 is the stereo entry. Inserting or moving an entry ahead of it changes the default.
    return MVSupportedMultichannelLayoutPresets()[1];
}

const std::string& MVDefaultMultichannelLayoutPresetIdentifier()
{
    // The pointer returned here is a temporary, but the reference stays valid because the static
    // catalog keeps the same preset alive.
    return MVDefaultMultichannelLayoutPreset()->identifier();
}

std::string MVNormalizedMultichannelLayoutPresetIdentifier(std::string_view identifier)
{
    MVMultichannelLayoutPresetPtr preset = MVMultichannelLayoutPresetWithIdentifier(identifier);
    return preset ? preset->identifier() : MVDefaultMultichannelLayoutPresetIdentifier();
}
