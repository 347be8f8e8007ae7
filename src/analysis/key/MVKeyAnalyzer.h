#pragma once

// Finds the key of one local audio file, or of one selected source channel of it: loads the
// signal (the whole file at 22,050 Hz through the detector's reader, or one channel at 48 kHz
// through the media decoder), runs the key detector with progress and turns its record into an
// MVKeyAnalysisResult with labels, timeline, modulation flag and stability. Class functions only,
// no state between calls: any number of calls may run at once on different threads. A call runs
// synchronously on its caller's thread (never the interface thread) and calls both handlers there.
// Cancellation is asked before loading, before every decoded chunk, after loading and after
// detection; it never interrupts the detector or the whole-file read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/key/MVKeyAnalysisResult.h"
#include "analysis/key/MVKeyAnalyzerSupport.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

class MVKeyAnalyzer {
public:
    MVKeyAnalyzer() = delete;

    static const std::string& algorithmVersion() { return MVKeyAnalyzerAlgorithmVersion; }

    // `selectedChannelIndex` MVAudioNoSelectedChannelIndex analyses the whole file, any other
    // index that source channel alone. Returns a result with a key, or: the user-cancelled error
    // after a cancellation, a media decoder error as it came, or an error of
    // MVKeyAnalyzerErrorDomain (1006 when no key can be resolved, digital silence included).
    static MVResult<std::shared_ptr<const MVKeyAnalysisResult>> analyzeURL(const std::optional<MVURL>& url,
        int64_t selectedChannelIndex, const MVKeyProgressHandler& progressHandler = {},
        const MVKeyCancellationHandler& cancellationHandler = {});

    // The last step alone, for a record the detector filled: 1006 without a usable best candidate.
    static MVResult<std::shared_ptr<const MVKeyAnalysisResult>> resultFromDetectorRecord(
        const key_detector_result& record, double analysisDuration);
};
