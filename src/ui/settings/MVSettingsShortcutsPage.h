#pragma once

// The Shortcuts page's grouping: a new group starts with the first command and wherever a
// command's category differs from the one before it, so one category split by another makes
// two groups with the same title. Pure function.

#include <cstddef>
#include <string>
#include <vector>

#include "services/MVShortcutCommandDescriptor.h"

struct MVSettingsShortcutGroup {
    std::string title;
    std::vector<size_t> descriptorIndexes;
};

std::vector<MVSettingsShortcutGroup> MVSettingsShortcutGroupsForDescriptors(
    const std::vector<MVShortcutCommandDescriptor>& descriptors);
