#pragma once

// The names the main window shows for what plays and how a playlist plays on: the built-in
// tuning-fork tone's name and each playback mode's symbol and help text (0 sequential, 1 repeat
// one, 2 shuffle, 3 play once; any other value reads as sequential). Texts are in the
// interface language.

#include <cstdint>
#include <string>

std::string MVTuningForkDisplayName();
std::string MVPlaylistPlaybackModeSymbolName(int64_t mode);
std::string MVPlaylistPlaybackModeTooltip(int64_t mode);
