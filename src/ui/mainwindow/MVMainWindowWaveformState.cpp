/*
 * Loads waveforms for one selected track and channel at a time, keeps the latest samples and
 * progress, and caches finished results in least-recently-used order. A request stores its URL and
 * channel and takes a new identifier; a cache hit is answered at once, otherwise the analysis runs
 * on a concurrent queue and reports back on the main queue. Answers are passed on only while URL,
 * channel and identifier still match, so starting or clearing a request silences older ones.
 * Samples handed in for presentation stay in raw form, and the displayed version is derived from
 * them separately.
 */
#include "ui/mainwindow/MVMainWindowWaveformState.h"

#include <cmath>

#include "analysis/waveform/MVWaveformAnalyzer.h"
#include "foundation/MVStoredPreferences.h"
#include "ui/controls/MVWaveformGeometry.h"

namespace {

size_t byteLength(const MVWaveformSamples& samples)
{
    return samples ? samples->size() * sizeof(float) : 0;
}

// The analyzer hands back a full-length result after a failure part-way, so only a result
// without an error and of the full length for its layout is a finished waveform.
bool isFinishedWaveform(const MVWaveformSamples& samples, const std::optional<MVError>& error, int64_t layout)
{
    if (error || !samples) {
        return false;
    }
    return samples->size() == MVWaveformAnalyzerExpectedFloatCount(kMVWaveformRequestSampleCount, layout == 1 ? 1 : 0);
}

} // namespace

// Reads the layout from the buffer's size: exactly twice the requested sample count means 1, and
// any other length, null included, means 0.
int64_t MVWaveformStateChannelLayoutForSampleData(const MVWaveformSamples& samples)
{
    return byteLength(samples) == kMVWaveformRequestSampleCount * 2 * sizeof(float) ? 1 : 0;
}

int64_t MVWaveformStateDisplayedChannelLayout(
    const MVWaveformSamples& rawSamples, int64_t requestedLayout, int64_t playbackChannelIndex)
{
    // A single selected channel overrides the requested layout.
    if (playbackChannelIndex != MVNotFound) {
        return 0;
    }
    // Layout 2 leaves the choice to the data, so it yields 0 until raw samples have arrived.
    if (requestedLayout == 2) {
        if (!rawSamples || rawSamples->empty()) {
            return 0;
        }
        return MVWaveformStateChannelLayoutForSampleData(rawSamples);
    }
    return requestedLayout == 1 ? 1 : 0;
}

int64_t MVWaveformStateResolvedSourceChannelCount(const MVPlaylistItemPtr& item)
{
    if (!item) {
        return 0;
    }
    if (item->sourceChannelCount() > 0) {
        return item->sourceChannelCount();
    }
    return item->channelCount() > 0 ? item->channelCount() : 0;
}

// The object must be owned by a shared_ptr, because runWaveformRequest takes weak_from_this and
// its tasks would otherwise find no state and drop their answers.
std::shared_ptr<MVMainWindowWaveformState> MVMainWindowWaveformState::create()
{
    return std::shared_ptr<MVMainWindowWaveformState>(new MVMainWindowWaveformState());
}

MVMainWindowWaveformState::MVMainWindowWaveformState()
    : m_queue(MVDispatchQueue::createConcurrent("com.morvane.player.waveform"))
    , m_analyzer([](const MVURL& url, uint64_t count, int64_t layout, int64_t channel,
                     MVWaveformProgressHandler progress, MVWaveformCancellationHandler cancellation, MVError* error) {
        return MVWaveformAnalyzer::waveformSamplesForURL(
            url, count, layout, channel, std::move(progress), std::move(cancellation), error);
    })
{
}

MVMainWindowWaveformState::~MVMainWindowWaveformState() = default;

// Makes this the current request and retires the ones before it. fetch_add returns the old value,
// so the added 1 gives the stored one: from 4, both the counter and the result become 5.
uint64_t MVMainWindowWaveformState::beginWaveformRequest(const MVURL& url, int64_t selectedChannelIndex)
{
    m_url = url;
    m_channelIndex = selectedChannelIndex;
    return m_identifier.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool MVMainWindowWaveformState::isCurrentWaveformRequest(
    const std::optional<MVURL>& url, int64_t selectedChannelIndex, uint64_t requestIdentifier) const
{
    return hasWaveformRequest(url, selectedChannelIndex) && isCurrentIdentifier(requestIdentifier);
}

bool MVMainWindowWaveformState::hasWaveformRequest(const std::optional<MVURL>& url, int64_t selectedChannelIndex) const
{
    // Two absent URLs do not count as a match, so nothing is current after a clear.
    if (!m_url || !url) {
        return false;
    }
    return *m_url == *url && m_channelIndex == selectedChannelIndex;
}

// Returns the progress held before the call, not the new one. Without allowRegression a lower
// value is ignored: with 0.6 held, a clamped 0.4 leaves 0.6 in place.
double MVMainWindowWaveformState::applyWaveformLoadingProgress(double progress, bool allowRegression)
{
    double previous = m_progress;
    double clamped = MVWaveformClampedProgress(progress);
    if (allowRegression || !(previous > clamped)) {
        m_progress = clamped;
    }
    return previous;
}

// Progress may fall here, since new samples can belong to a fresh request. The displayed samples
// stay as they were until rebuildDisplayedWaveformSamples runs.
void MVMainWindowWaveformState::storeWaveformPresentationSamples(
    MVWaveformSamples samples, int64_t analysisChannelLayout, int64_t requestedChannelLayout, double progress)
{
    applyWaveformLoadingProgress(progress, true);
    m_analysisLayout = MVNormalizedWaveformChannelLayout(analysisChannelLayout);
    m_requestedLayout = MVNormalizedWaveformChannelLayout(requestedChannelLayout);
    m_rawSamples = std::move(samples);
}

void MVMainWindowWaveformState::updateRequestedWaveformChannelLayout(int64_t layout)
{
    m_requestedLayout = MVNormalizedWaveformChannelLayout(layout);
}

MVWaveformSamples MVMainWindowWaveformState::cachedWaveformSamples(const std::string& key)
{
    auto found = m_cacheEntries.find(key);
    if (key.empty() || found == m_cacheEntries.end()) {
        return nullptr;
    }
    // Moves the entry to the front as most recently used. Splicing keeps list iterators valid, so
    // the one stored in the map needs no update.
    m_cacheOrder.splice(m_cacheOrder.begin(), m_cacheOrder, found->second);
    return found->second->samples;
}

void MVMainWindowWaveformState::cacheWaveformSamples(const MVWaveformSamples& samples, const std::string& key)
{
    if (!samples || key.empty()) {
        return;
    }
    size_t cost = byteLength(samples);
    // An entry under the same key goes first, with its cost, or its bytes would be counted twice.
    // This precedes the size check, so an oversized replacement still removes the old entry.
    if (auto found = m_cacheEntries.find(key); found != m_cacheEntries.end()) {
        m_cacheCost -= found->second->cost;
        m_cacheOrder.erase(found->second);
        m_cacheEntries.erase(found);
    }
    // A result larger than the whole limit would push out every other entry and then itself.
    if (cost > kMVWaveformCacheCostLimit) {
        return;
    }
    m_cacheOrder.push_front({key, samples, cost});
    m_cacheEntries[key] = m_cacheOrder.begin();
    m_cacheCost += cost;
    // Drops entries from the least recently used end until both limits hold. With a cost limit of
    // 100 and entries of 60 (oldest) and 30, adding 40 makes 130, and dropping the 60 leaves 70.
    while (m_cacheEntries.size() > kMVWaveformCacheCountLimit || m_cacheCost > kMVWaveformCacheCostLimit) {
        CacheEntry& oldest = m_cacheOrder.back();
        m_cacheCost -= oldest.cost;
        // The map entry goes before the list node, because the key is read from that node.
        m_cacheEntries.erase(oldest.key);
        m_cacheOrder.pop_back();
    }
}

void MVMainWindowWaveformState::removeAllCachedWaveforms()
{
    m_cacheOrder.clear();
    m_cacheEntries.clear();
    m_cacheCost = 0;
}

// On a missing or non-file URL the output layouts are left untouched. The key uses the analysis
// layout rather than the requested one, so requests that differ only in display share a cached
// result.
std::optional<std::string> MVMainWindowWaveformState::resolvedWaveformCacheKey(const std::optional<MVURL>& url,
    const MVPlaylistItemPtr& item, int64_t selectedChannelIndex, int64_t* requestedChannelLayout,
    int64_t* analysisChannelLayout) const
{
    if (!url || !url->isFileURL()) {
        return std::nullopt;
    }
    int64_t requested = MVStoredWaveformChannelLayout();
    int64_t sourceChannels = MVWaveformStateResolvedSourceChannelCount(item);
    int64_t analysis = MVWaveformAnalysisChannelLayoutForSource(requested, selectedChannelIndex, sourceChannels);
    if (requestedChannelLayout) {
        *requestedChannelLayout = requested;
    }
    if (analysisChannelLayout) {
        *analysisChannelLayout = analysis;
    }
    return MVWaveformAnalyzer::cacheKeyForURL(url, kMVWaveformRequestSampleCount, analysis, selectedChannelIndex);
}

int64_t MVMainWindowWaveformState::displayedWaveformChannelLayout() const
{
    return MVWaveformStateDisplayedChannelLayout(m_rawSamples, m_requestedLayout, m_channelIndex);
}

// Works from the kept raw samples, so a change of gain or layout needs no new analysis.
void MVMainWindowWaveformState::rebuildDisplayedWaveformSamples(MVGainControllerState gainState)
{
    m_samples = m_source.displayWaveformSamplesFromRawSamples(
        m_rawSamples, m_analysisLayout, displayedWaveformChannelLayout(), gainState);
}

// Call on the main thread: the cache and request fields have no lock and are also used by the
// blocks posted to the main queue.
void MVMainWindowWaveformState::runWaveformRequest(const std::optional<MVURL>& url, int64_t selectedChannelIndex,
    const std::string& cacheKey, int64_t analysisLayout, int64_t requestedLayout, ProgressHandler progressHandler,
    CompletionHandler completionHandler)
{
    static_cast<void>(requestedLayout); // the analysis layout alone decides what is analysed
    if (!url || !url->isFileURL() || cacheKey.empty()) {
        if (completionHandler) {
            completionHandler(nullptr, std::nullopt);
        }
        return;
    }
    // Begun before the cache lookup, so that a cache hit also retires an analysis still running.
    uint64_t identifier = beginWaveformRequest(*url, selectedChannelIndex);
    // On a hit the completion handler runs before this method returns.
    if (MVWaveformSamples cached = cachedWaveformSamples(cacheKey)) {
        if (completionHandler) {
            completionHandler(cached, std::nullopt);
        }
        return;
    }
    std::weak_ptr<MVMainWindowWaveformState> weakSelf = weak_from_this();
    MVURL requestURL = *url;
    // Copied so that the worker does not read the member from another thread.
    Analyzer analyzer = m_analyzer;
    m_queue->async([weakSelf, requestURL, selectedChannelIndex, identifier, analysisLayout, cacheKey, analyzer,
                       progressHandler = std::move(progressHandler), completionHandler = std::move(completionHandler)] {
        {
            // The strong reference ends with this scope, so a long analysis does not keep the
            // state alive.
            std::shared_ptr<MVMainWindowWaveformState> self = weakSelf.lock();
            if (!self || !self->isCurrentIdentifier(identifier)) {
                return;
            }
        }
        MVWaveformProgressHandler progress = [weakSelf, requestURL, selectedChannelIndex, identifier, progressHandler](
                                                 const MVWaveformSamples& samples, double value, bool isFinal) {
            if (isFinal) {
                return; // the completion delivers the final data
            }
            MVDispatchQueue::main()->async(
                [weakSelf, requestURL, selectedChannelIndex, identifier, progressHandler, samples, value] {
                    std::shared_ptr<MVMainWindowWaveformState> self = weakSelf.lock();
                    if (!self || !self->isCurrentWaveformRequest(requestURL, selectedChannelIndex, identifier)) {
                        return;
                    }
                    if (progressHandler) {
                        progressHandler(samples, value);
                    }
                });
        };
        // Asked for during the analysis, so it checks only the atomic identifier and leaves the
        // URL and channel to the main queue.
        MVWaveformCancellationHandler cancellation = [weakSelf, identifier] {
            std::shared_ptr<MVMainWindowWaveformState> self = weakSelf.lock();
            return !self || !self->isCurrentIdentifier(identifier);
        };
        MVError raw;
        MVWaveformSamples samples = analyzer(requestURL, kMVWaveformRequestSampleCount, analysisLayout,
            selectedChannelIndex, progress, cancellation, &raw);
        std::optional<MVError> error;
        // An error counts as one only when its domain is filled in.
        if (!raw.domain.empty()) {
            error = std::move(raw);
        }
        MVDispatchQueue::main()->async([weakSelf, requestURL, selectedChannelIndex, identifier, analysisLayout,
                                           cacheKey, completionHandler, samples, error] {
            std::shared_ptr<MVMainWindowWaveformState> self = weakSelf.lock();
            // A superseded request ends silently: its completion handler is never called.
            if (!self || !self->isCurrentWaveformRequest(requestURL, selectedChannelIndex, identifier)) {
                return;
            }
            // Partial or failed results are still delivered, but not cached, so a later request
            // analyses the file again.
            if (isFinishedWaveform(samples, error, analysisLayout)) {
                self->cacheWaveformSamples(samples, cacheKey);
            }
            if (completionHandler) {
                completionHandler(samples, error);
            }
        });
    });
}

// Raising the identifier makes a running analysis see itself as cancelled and its pending answers
// stale. Cached waveforms are kept.
void MVMainWindowWaveformState::clearWaveformRequestState()
{
    m_identifier.fetch_add(1, std::memory_order_acq_rel);
    m_url.reset();
    m_channelIndex = MVNotFound;
    m_requestedLayout = 0;
    m_analysisLayout = 0;
    m_progress = 0;
    m_rawSamples = nullptr;
    m_samples = nullptr;
}
