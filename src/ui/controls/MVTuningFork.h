#pragma once

// The built-in tuning-fork reference tone: "TuningFork.ogg" in the "Audio" folder of the
// program's resources, which the player loads like any file. The resource is looked up anew on
// every use, so a tone removed or restored while the program runs is noticed at once; a missing
// tone answers none and matches nothing. Any thread (the lookup reads the file system).

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/MVURL.h"

// The tone's file URL, normalised; none when the resource is missing.
std::optional<MVURL> MVTuningForkAudioURL();
// True when `url` names the tone: the normalised path keys of both are non-empty and equal, so
// a trailing slash or dot segments in `url` still match. None matches nothing.
bool MVTuningForkURLMatchesURL(const std::optional<MVURL>& url);
// Whether the tone can be stopped in a player of this state: playing (2) and paused (3) only.
bool MVTuningForkPlayerStateCanStop(int64_t state);

// Replaces the resource lookup (tests: a tone elsewhere, or none); an empty function restores
// the program's resources. Main thread, before any lookup runs elsewhere.
void MVSetTuningForkAudioURLResolverForTesting(std::function<std::optional<MVURL>()> resolver);
