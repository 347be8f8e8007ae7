#pragma once

// The tempo engine's entry. Static operations only; it keeps no state between calls except the
// default configuration, built once per process.

#include "analysis/tempo/BeatwrightJSON.h"

class BeatwrightAnalyzer {
public:
    BeatwrightAnalyzer() = delete;

    // The compiled configuration overlaid by the program's "default_config.json", built on first
    // use; every later call returns the same object. Any thread.
    static const BeatwrightJSON& defaultConfiguration();
};
