/*
 * Joins a base text and a channel part into one title, holding no state.
 */
#include "library/MVRuvuVARChannelTitle.h"

#include "foundation/MVLocalization.h"

std::string MVDisplayTitleForRuvuVARChannel(const std::string& baseTitle, int64_t channelIndex, int64_t channelCount)
{
    const std::string base = baseTitle.empty() ? MVLocalizedPair("未知音频", "Unknown Audio") : baseTitle;
    // A zero-based index of 2 shows as 3; the casts match `%ld`, which expects a `long`.
    const std::string channel = channelCount > 0
        ? MVLocalizedFormat(
            "轨道 %ld/%ld", "Channel %ld/%ld", static_cast<long>(channelIndex + 1), static_cast<long>(channelCount))
        : MVLocalizedFormat("轨道 %ld", "Channel %ld", static_cast<long>(channelIndex + 1));
    return base + " \u00B7 " + channel; // "%@ · %@" reads the same in every language
}
