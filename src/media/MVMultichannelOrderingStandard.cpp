/*
 * Holds the catalog of role priority lists and sorts a layout's roles by one of them. An
 * identifier is cleaned and looked up in the catalog, with the first entry standing in for unknown
 * names. The reordering then walks the chosen priority list and afterwards the layout itself,
 * taking each role once. Both lists go through the same role key normalisation first, so that they
 * compare by equal spelling.
 */
#include "media/MVMultichannelOrderingStandard.h"

#include <unordered_set>

#include "media/MVChannelRoleKeys.h"
#include "platform/MVText.h"

const std::vector<MVMultichannelOrderingStandardPtr>& MVSupportedMultichannelOrderingStandards()
{
    static const std::vector<MVMultichannelOrderingStandardPtr> standards = [] {
        const std::vector<std::string> itu = {
            "M", "L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LW", "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR"};
        const std::vector<std::string> smpte = {
            "M", "L", "C", "R", "LW", "RW", "LS", "RS", "LRS", "RRS", "LFE", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR"};
        auto make = [](const char* identifier, const std::vector<std::string>& keys) {
            return std::make_shared<const MVMultichannelOrderingStandard>(identifier, keys);
        };
        // Five entries share one list and differ in identifier alone. The smpte list puts C before
        // R, the wides before the surrounds, and LFE after the surrounds.
        return std::vector<MVMultichannelOrderingStandardPtr>{
            make("itu", itu),
            make("smpte", smpte),
            make("smpte2110", itu),
            make("dolby", itu),
            make("audiovivid", itu),
            make("dolby-stereo-downmix", itu),
        };
    }();
    return standards;
}

MVMultichannelOrderingStandardPtr MVMultichannelOrderingStandardWithIdentifier(std::string_view identifier)
{
    const std::string normalized = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(identifier));
    for (const MVMultichannelOrderingStandardPtr& standard : MVSupportedMultichannelOrderingStandards()) {
        if (standard->identifier() == normalized) {
            return standard;
        }
    }
    return nullptr;
}

MVMultichannelOrderingStandardPtr MVDefaultMultichannelOrderingStandard()
{
    // The default is whichever entry stands first, so itu must stay at the head of the catalog.
    return MVSupportedMultichannelOrderingStandards().front();
}

const std::string& MVDefaultMultichannelOrderingStandardIdentifier()
{
    // The static catalog keeps the standard alive after this temporary pointer is gone, so the
    // returned reference stays valid.
    return MVDefaultMultichannelOrderingStandard()->identifier();
}

std::string MVNormalizedMultichannelOrderingStandardIdentifier(std::string_view identifier)
{
    MVMultichannelOrderingStandardPtr standard = MVMultichannelOrderingStandardWithIdentifier(identifier);
    return standard ? standard->identifier() : MVDefaultMultichannelOrderingStandardIdentifier();
}

// For example, the 5.1 keys L, C, R, LFE, LS, RS come out as L, R, C, LFE, LS, RS under itu and as
// L, C, R, LS, RS, LFE under smpte. An empty layout gives an empty result.
std::vector<std::string> MVOrderedRoleKeysForMultichannelLayout(
    const std::vector<std::string>& layoutRoleKeys, std::string_view orderingStandardIdentifier)
{
    const MVRoleKeyList layout = MVNormalizedRoleKeyArrayPreservingOrder(layoutRoleKeys);
    if (layout.empty()) {
        return {};
    }
    MVMultichannelOrderingStandardPtr standard = MVMultichannelOrderingStandardWithIdentifier(
        MVNormalizedMultichannelOrderingStandardIdentifier(orderingStandardIdentifier));
    if (!standard) {
        return layout;
    }
    const MVRoleKeyList priority = MVNormalizedRoleKeyArrayPreservingOrder(standard->rolePriorityKeys());
    if (priority.empty()) {
        return layout;
    }
    // Holds the roles not yet placed. Erasing a key succeeds once, which drops priority roles the
    // layout lacks and keeps a role from being placed twice.
    std::unordered_set<std::string> toPlace(layout.begin(), layout.end());
    std::vector<std::string> ordered;
    ordered.reserve(toPlace.size());
    // The second pass over the layout picks up roles the standard does not list, so no role is
    // lost.
    for (const std::vector<std::string>* list : {&priority, &layout}) {
        for (const std::string& key : *list) {
            if (toPlace.erase(key) > 0) {
                ordered.push_back(key);
            }
        }
    }
    return ordered;
}
