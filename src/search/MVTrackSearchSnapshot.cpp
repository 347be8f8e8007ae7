/*
 * Builds a record's display texts from a playlist item, treating absent or unusable data as an
 * empty string. The subtitle gathers its non-empty parts first and joins them afterwards, taking
 * the device through the same cleaning function that callers can use directly.
 */
#include "search/MVTrackSearchSnapshot.h"

#include <cmath>
#include <vector>

#include "foundation/MVMetadataTextDecoding.h"
#include "foundation/MVTimeFormatter.h"
#include "platform/MVText.h"

std::string MVTrackSearchRecordingDeviceText(const MVPlaylistItem* item)
{
    if (item == nullptr || !item->recordingDevice()) {
        return std::string();
    }
    if (MVMetadataStringLooksCorrupted(item->recordingDevice())) {
        return std::string();
    }
    // A device of only white space becomes empty here, and the subtitle then leaves it out.
    return MVTextTrimmingWhitespaceAndNewlines(*item->recordingDevice());
}

std::string MVTrackSearchSubtitleForItem(const MVPlaylistItem* item, const std::string& playlistName)
{
    std::vector<std::string> parts;
    std::string name = MVTextTrimmingWhitespaceAndNewlines(playlistName);
    if (!name.empty()) {
        parts.push_back(std::move(name));
    }
    // Rejects NaN and infinity as well as zero and negative durations before formatting.
    if (item != nullptr && std::isfinite(item->duration()) && item->duration() > 0) {
        parts.push_back(MVTimeFormatter::stringFromTimeInterval(item->duration()));
    }
    std::string device = MVTrackSearchRecordingDeviceText(item);
    if (!device.empty()) {
        parts.push_back(std::move(device));
    }
    std::string subtitle;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The separator goes only between parts: "Mix" and "Phone" without a duration give "Mix ·
        // Phone".
        if (i > 0) {
            subtitle += " \u00B7 ";
        }
        subtitle += parts[i];
    }
    return subtitle;
}
