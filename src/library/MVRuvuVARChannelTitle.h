#pragma once

// The title of one channel item of a polyphonic WAV file ("<base> · Channel 3/8"), the one rule
// shared by the audio intake, the channel split, the managed import and the folder sync.
// Pure; any thread (the texts follow the current interface language).

#include <cstdint>
#include <string>

// An empty base reads "Unknown Audio"; the channel part is "Channel c+1/n" when the count is
// above 0, else "Channel c+1"; the two joined by a spaced middle dot.
std::string MVDisplayTitleForRuvuVARChannel(const std::string& baseTitle, int64_t channelIndex, int64_t channelCount);
