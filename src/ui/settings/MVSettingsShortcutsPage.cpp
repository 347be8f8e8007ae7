// The Shortcuts page's grouping of the commands by category.

#include "ui/settings/MVSettingsShortcutsPage.h"

std::vector<MVSettingsShortcutGroup> MVSettingsShortcutGroupsForDescriptors(
    const std::vector<MVShortcutCommandDescriptor>& descriptors)
{
    std::vector<MVSettingsShortcutGroup> groups;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        // Testing i == 0 first keeps i - 1 from wrapping and ensures that back() has a group.
        // Categories A, A, B, A give the index lists {0, 1}, {2} and {3}.
        if (i == 0 || descriptors[i].categoryIdentifier() != descriptors[i - 1].categoryIdentifier()) {
            groups.push_back({descriptors[i].categoryTitle(), {}});
        }
        groups.back().descriptorIndexes.push_back(i);
    }
    return groups;
}
