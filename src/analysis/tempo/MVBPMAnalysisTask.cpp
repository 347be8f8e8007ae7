/*
 * Runs one tempo analysis in the background and turns its answer into at most one completion call.
 * Both factories end in the private constructor, which fixes the track, the meter and the
 * handlers; after that only the cancelled flag changes. startOnQueue queues mv_run together with a
 * strong reference to the task. mv_run hands the analyzer two callbacks that read the flag, then
 * reads the flag once more before it reports.
 */
#include "analysis/tempo/MVBPMAnalysisTask.h"

#include "foundation/MVLocalization.h"

namespace {

// An empty path and the bare root have no component worth showing, so both give "" like a missing
// URL.
std::string defaultDisplayName(const std::optional<MVURL>& url)
{
    if (!url || url->path().empty() || url->path() == "/") {
        return {};
    }
    return url->lastPathComponent();
}

// The default Analyzer. analyzeURL is overloaded and its full form also takes a beat grid, so this
// function gives it the exact shape of an Analyzer and leaves the grid out.
MVBPMAnalysisResultPtr runFacade(const std::optional<MVURL>& url, int64_t channelIndex, int64_t numerator,
    int64_t denominator, const MVBPMProgressHandler& progress, const MVBPMCancellationHandler& cancellation,
    MVError* error)
{
    return MVBPMAnalyzer::analyzeURL(url, channelIndex, numerator, denominator, progress, cancellation, error);
}

} // namespace

int64_t MVBPMAnalysisTaskSupportedMeterNumerator(int64_t numerator)
{
    return numerator == 3 || numerator == 4 ? numerator : 0;
}

std::shared_ptr<MVBPMAnalysisTask> MVBPMAnalysisTask::create(std::optional<MVURL> fileURL,
    std::optional<std::string> metadataSignature, int64_t playbackChannelIndex, int64_t preferredMeterNumerator,
    int64_t preferredMeterDenominator, std::optional<std::string> displayName, ProgressHandler progressHandler,
    CompletionHandler completionHandler)
{
    return createWithAnalyzer(runFacade, std::move(fileURL), std::move(metadataSignature), playbackChannelIndex,
        preferredMeterNumerator, preferredMeterDenominator, std::move(displayName), std::move(progressHandler),
        std::move(completionHandler));
}

std::shared_ptr<MVBPMAnalysisTask> MVBPMAnalysisTask::createWithAnalyzer(Analyzer analyzer,
    std::optional<MVURL> fileURL, std::optional<std::string> metadataSignature, int64_t playbackChannelIndex,
    int64_t preferredMeterNumerator, int64_t /*preferredMeterDenominator*/, std::optional<std::string> displayName,
    ProgressHandler progressHandler, CompletionHandler completionHandler)
{
    // make_shared cannot reach the private constructor. The task must be owned by a shared_ptr
    // from the start, because startOnQueue calls shared_from_this.
    return std::shared_ptr<MVBPMAnalysisTask>(new MVBPMAnalysisTask(std::move(analyzer), std::move(fileURL),
        std::move(metadataSignature), playbackChannelIndex, preferredMeterNumerator, std::move(displayName),
        std::move(progressHandler), std::move(completionHandler)));
}

// The initialisers depend on the member order in the class: the denominator reads the numerator
// already filtered, and the default name reads m_fileURL after the move into it. A preferred 3 is
// kept as 3 over 4, a preferred 6 becomes 0 over 0.
MVBPMAnalysisTask::MVBPMAnalysisTask(Analyzer analyzer, std::optional<MVURL> fileURL,
    std::optional<std::string> metadataSignature, int64_t playbackChannelIndex, int64_t preferredMeterNumerator,
    std::optional<std::string> displayName, ProgressHandler progressHandler, CompletionHandler completionHandler)
    : m_analyzer(std::move(analyzer))
    , m_fileURL(std::move(fileURL))
    , m_metadataSignature(std::move(metadataSignature))
    , m_playbackChannelIndex(playbackChannelIndex)
    , m_preferredMeterNumerator(MVBPMAnalysisTaskSupportedMeterNumerator(preferredMeterNumerator))
    , m_preferredMeterDenominator(m_preferredMeterNumerator > 0 ? 4 : 0)
    , m_displayName(displayName ? std::move(*displayName) : defaultDisplayName(m_fileURL))
    , m_progressHandler(std::move(progressHandler))
    , m_completionHandler(std::move(completionHandler))
{
}

void MVBPMAnalysisTask::startOnQueue(MVDispatchQueuePtr queue)
{
    if (!queue) {
        queue = MVDispatchQueue::global();
    }
    queue->async([self = shared_from_this()] { self->mv_run(); });
}

void MVBPMAnalysisTask::mv_run()
{
    if (isCancelled() || !m_analyzer) {
        return;
    }
    // Capturing this is enough because the queued closure owns the task for the whole run; an
    // analyzer must not keep either callback after it returns.
    const MVBPMProgressHandler progress = [this](double fraction, const std::string& phase) {
        if (!isCancelled() && m_progressHandler) {
            m_progressHandler(fraction, phase);
        }
    };
    MVError error;
    MVBPMAnalysisResultPtr result = m_analyzer(
        m_fileURL, m_playbackChannelIndex, m_preferredMeterNumerator, m_preferredMeterDenominator, progress,
        [this] { return isCancelled(); }, &error);
    // A cancel during the run silences even a finished result.
    if (isCancelled() || !m_completionHandler) {
        return;
    }
    // A result wins: an error written beside it is dropped.
    if (result) {
        m_completionHandler(std::move(result), std::nullopt);
        return;
    }
    if (error.domain.empty()) {
        // The facade answers none without an error only when cancelled; never report nothing.
        error = MVError(MVBPMAnalyzerErrorDomain, MVBPMAnalyzerErrorUnparsable,
            MVLocalizedPair("无法解析测速结果。", "Unable to parse BPM result."));
    }
    m_completionHandler(nullptr, std::move(error));
}
