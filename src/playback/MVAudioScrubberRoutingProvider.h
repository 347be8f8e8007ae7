#pragma once

// The MVAudioRoutingSpec provider that the player hands its audible scrubber: it freezes the stored
// routing preferences for the current output device and the given plan, and builds the routing
// with the same rules as playback, so that the preview is routed like the file it previews.
// The provider touches no shared state; it runs on the scrubber's queue.

#include <functional>

#include "playback/MVAudioScrubber.h"

// `isAlive` (optional) is asked first; when it answers false the provider gives an error
// instead of a spec (the owner has gone).
MVAudioScrubberRoutingSpecProvider MVAudioScrubberPlaybackRoutingSpecProvider(std::function<bool()> isAlive = {});
