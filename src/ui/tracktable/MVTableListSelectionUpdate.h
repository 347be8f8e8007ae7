#pragma once

// One applied selection change of a list: the selection before and after, the rows it added,
// the focused row after it and whether the selection differs as a set. An immutable value.

#include <cstdint>

#include "ui/controls/MVListSelectionCoordinator.h"

struct MVTableListSelectionUpdate {
    MVIndexSet previousSelectionIndexes;
    MVIndexSet selectionIndexes;
    MVIndexSet addedSelectionIndexes;
    int64_t activeRow = MVNotFound;
    bool selectionSetChanged = false;
};
