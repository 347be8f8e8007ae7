#pragma once

// Measures the loudness of one local media file, or of one selected source channel of it:
// ITU-R BS.1770 integrated loudness with EBU-mode momentary and short-term maxima, true peak
// and loudness range (MVLoudnessMeasurement.h does the arithmetic). Class functions only, no
// state between calls: any number of calls may run at once on different threads. A call runs
// synchronously on its caller's thread (never the interface thread) and calls both handlers
// there; the cancellation handler is asked once before every decoded chunk.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/loudness/MVLoudnessAnalysisResult.h"
#include "analysis/loudness/MVLoudnessAnalyzerSupport.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

class MVLoudnessAnalyzer {
public:
    MVLoudnessAnalyzer() = delete;

    static const std::string& algorithmVersion() { return MVLoudnessAnalyzerAlgorithmVersion; }

    // `selectedChannelIndex` MVAudioNoSelectedChannelIndex measures the whole file in its own
    // layout, any other index that source channel alone. Progress rises from 0.01 to 1.0 with
    // a phase text. Returns a result with a measurement, or: the user-cancelled error after a
    // cancellation, a decoder error (domain "com.morvane.ffmpeg") as it came, or an error of
    // MVLoudnessAnalyzerErrorDomain.
    static MVResult<std::shared_ptr<const MVLoudnessAnalysisResult>> analyzeURL(const std::optional<MVURL>& url,
        int64_t selectedChannelIndex, const MVLoudnessProgressHandler& progressHandler = {},
        const MVLoudnessCancellationHandler& cancellationHandler = {});
};
