#pragma once

// The tempo engine's entry: one local audio file in, one result dictionary out (tempo, meter,
// confidences, the whole-track grid figures, segment and drift diagnostics, both meter paths'
// fits and a performance report). Static operations only; it keeps no state between calls except
// the default configuration, built once per process.
//
// Runs synchronously on the calling thread (never the interface thread). Runs share the
// process-wide stage profiler, so one run at a time is enforced with a process-wide lock; a
// progress handler must not start another analysis.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightProgress.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

// The reported fit's beat grid, beside the result dictionary: beat k lies at phaseSeconds + k ×
// intervalSeconds from the start of the file, over the analysed audio. The interval is the fit's;
// the phase is placed on the onsets (BeatwrightOnsetAlignedGridPhase) when precision calibration
// built its onset curve, so it can differ from the dictionary's phase.
struct BeatwrightBeatGrid {
    double phaseSeconds = 0.0;
    double intervalSeconds = 0.0;
    // Seconds of audio analysed (shorter than the file when decoding stopped at the limit).
    double analysedDuration = 0.0;

    // Every grid time t with 0 ≤ t < analysedDuration, ascending; empty without a positive
    // interval or duration.
    std::vector<double> beatTimes() const;
};

class BeatwrightAnalyzer {
public:
    BeatwrightAnalyzer() = delete;

    // The compiled configuration overlaid by the program's "default_config.json", built on first
    // use; every later call returns the same object. Any thread.
    static const BeatwrightJSON& defaultConfiguration();

    // "beatwright-gridfit-v1.17-pulse".
    static const std::string& algorithmVersion();

    // The 27-key result dictionary, or none with `error` (when given) set: code 22 for a missing
    // or non-file URL, the decoder's error, the segment preparation's error (possibly none), or
    // code 2 when no four-beat grid could be fitted. `preferredMeter` 3 or 4 fixes the meter;
    // any other value means automatic. `configuration` (may be null) overlays the default.
    static std::optional<BeatwrightJSON> analyzeFileURL(const std::optional<MVURL>& url, int64_t preferredMeter,
        const BeatwrightJSON* configuration, MVError* error = nullptr);
    // `grid` (may be null) receives the reported fit's beat grid when a dictionary is returned.
    static std::optional<BeatwrightJSON> analyzeFileURL(const std::optional<MVURL>& url, int64_t preferredMeter,
        const BeatwrightJSON* configuration, const BeatwrightProgressHandler& progressHandler, MVError* error = nullptr,
        BeatwrightBeatGrid* grid = nullptr);
    // The worker; the file's 1-based position and the batch size only feed the progress events.
    static std::optional<BeatwrightJSON> beatwright_analyzeFileURL(const std::optional<MVURL>& url,
        int64_t preferredMeter, const BeatwrightJSON* configuration, const BeatwrightProgressHandler& progressHandler,
        uint64_t currentFileIndex, uint64_t totalFiles, MVError* error = nullptr, BeatwrightBeatGrid* grid = nullptr);
};

// Error code when no four-beat grid could be fitted (domain BeatwrightErrorDomain).
inline constexpr int64_t BeatwrightErrorNoGrid = 2;
// Error code for a missing or non-file URL.
inline constexpr int64_t BeatwrightErrorInvalidInput = 22;
