#pragma once

// The tempo engine's plain dictionaries (configuration, progress events, timings, counters,
// reports, results): JSON objects that keep integers, doubles and booleans apart and keep the
// order in which keys were put in, so they can be written out as they stand.

#include <nlohmann/json.hpp>

using BeatwrightJSON = nlohmann::ordered_json;

// The engine's error domain; its descriptions are Chinese only.
inline constexpr const char* BeatwrightErrorDomain = "com.morvane.beatwright";
