#pragma once

// The texts a snapshot record takes from a playlist item: the line shown under a result's title
// and the cleaned recording device.

#include <string>

#include "library/MVPlaylistItem.h"

// "<playlist> · <duration> · <device>", each part only when present; "" when none is.
std::string MVTrackSearchSubtitleForItem(const MVPlaylistItem* item, const std::string& playlistName);
// The item's recording device, trimmed; "" when missing or garbled.
std::string MVTrackSearchRecordingDeviceText(const MVPlaylistItem* item);
