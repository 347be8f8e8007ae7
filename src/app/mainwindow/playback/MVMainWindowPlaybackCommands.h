#pragma once

// Plain helpers of the main window's transport and toolbar commands.

#include <cstdint>

#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"

// The interface theme mode after `mode`: 0 → 1 → 2 → 3 → 0; anything else → 0 (follow the system).
int64_t MVNextAppearanceMode(int64_t mode);
// A playlist's playback mode after `mode`: 0 → 1 → 2 → 3 → 0; anything else → 3 (play once).
int64_t MVNextPlaylistPlaybackMode(int64_t mode);
// The item standing for the tuning-fork tone while it is loaded; a duration not above 0
// (NaN included) becomes 0.
MVPlaylistItemPtr MVTuningForkPlaybackItem(const MVURL& url, double duration);
