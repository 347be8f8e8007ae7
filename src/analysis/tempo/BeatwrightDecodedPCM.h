#pragma once

// The analysis audio of one file: mono samples and up to two interleaved channels, 32-bit
// floats at 22,050 Hz. Created and filled on the analysis thread, then only read, apart from
// the one-time filling of the onset-curve memo and the analyzer taking the mono samples to
// normalise them in place (the memo, as long as they were, then stands for them); it lives for
// one analysis.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/tempo/BeatwrightSampleSpill.h"

struct BeatwrightDecodedPCM {
    std::vector<float> monoPCMData; // mean of every source channel
    std::vector<float> stereoPCMData; // interleaved frames of stereoChannelCount samples
    // When set, the interleaved frames live in this file instead, and stereoPCMData is empty:
    // the analysis reads them in order twice and then only its segments' stretches.
    std::shared_ptr<BeatwrightSampleSpill> stereoSpill;
    uint64_t stereoChannelCount = 0; // 1 or 2
    // Seconds of audio the record describes: the file's duration as the decoder reports it
    // (never negative), or the analysed length when decoding stopped at the analysis limit.
    double duration = 0.0;
    // The onset curve of precision calibration, computed once from monoPCMData; never cached
    // on disk.
    std::optional<std::vector<float>> precisionOnsetCurveData;

    // Decoding stopped at the analysis limit before the end of the file; only the first
    // `duration` seconds were analysed.
    bool truncated = false;
    // The file's duration as the decoder reports it (never negative), truncated or not.
    double sourceDuration = 0.0;

    // The interleaved frames wherever they are held.
    BeatwrightFrameReader stereoFrames() const
    {
        if (stereoSpill) {
            return BeatwrightFrameReader(*stereoSpill, stereoChannelCount);
        }
        const uint64_t frames = stereoChannelCount == 0 ? 0 : stereoPCMData.size() / stereoChannelCount;
        return BeatwrightFrameReader(stereoPCMData.data(), frames, stereoChannelCount);
    }
};
