#pragma once

// What the main window knows about the waveform of the playing track: the current request (file,
// playback channel, identifier), its loading progress, the samples as analysed and as shown, the
// layouts involved, an in-memory cache of finished waveforms (64 entries or 32 MiB, least
// recently used out first), and the concurrent utility queue the analyses run on.
//
// The state belongs to the main thread, and every handler a request is given is called there.
// Analyses run on the waveform queue; the two currency checks made there (before the analysis
// starts and at each cancellation check) compare the request identifier, which is read and
// written atomically: every change of file or channel also raises it. Outstanding requests hold
// the state weakly, so a state that has gone away ends them quietly. No widgets.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "analysis/waveform/MVWaveformSource.h"
#include "analysis/waveform/MVWaveformTypes.h"
#include "library/MVPlaylistItem.h"
#include "media/MVGainStage.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

inline constexpr uint64_t kMVWaveformRequestSampleCount = 4096;
inline constexpr size_t kMVWaveformCacheCountLimit = 64;
inline constexpr size_t kMVWaveformCacheCostLimit = 33554432; // bytes

// Stereo exactly for 4096 stereo frames (32,768 bytes), else mono.
int64_t MVWaveformStateChannelLayoutForSampleData(const MVWaveformSamples& samples);
// A selected channel shows mono; the automatic layout follows the samples; else the request.
int64_t MVWaveformStateDisplayedChannelLayout(
    const MVWaveformSamples& rawSamples, int64_t requestedLayout, int64_t playbackChannelIndex);
// The item's source channel count, else its channel count, else 0.
int64_t MVWaveformStateResolvedSourceChannelCount(const MVPlaylistItemPtr& item);

class MVMainWindowWaveformState : public std::enable_shared_from_this<MVMainWindowWaveformState> {
public:
    using ProgressHandler = std::function<void(const MVWaveformSamples& samples, double progress)>;
    using CompletionHandler
        = std::function<void(const MVWaveformSamples& samples, const std::optional<MVError>& error)>;
    // The analysis (the waveform analyzer's by default); replaceable for tests.
    using Analyzer = std::function<MVWaveformSamples(const MVURL& url, uint64_t sampleCount, int64_t layout,
        int64_t selectedChannelIndex, MVWaveformProgressHandler progress, MVWaveformCancellationHandler cancellation,
        MVError* error)>;

    static std::shared_ptr<MVMainWindowWaveformState> create();
    ~MVMainWindowWaveformState();
    MVMainWindowWaveformState(const MVMainWindowWaveformState&) = delete;
    MVMainWindowWaveformState& operator=(const MVMainWindowWaveformState&) = delete;

    void setAnalyzer(Analyzer analyzer) { m_analyzer = std::move(analyzer); }
    const MVDispatchQueuePtr& waveformQueue() const { return m_queue; }

    const MVWaveformSamples& rawWaveformSamples() const { return m_rawSamples; }
    const MVWaveformSamples& waveformSamples() const { return m_samples; }
    void setWaveformSamples(MVWaveformSamples samples) { m_samples = std::move(samples); }
    const std::optional<MVURL>& waveformURL() const { return m_url; }
    int64_t waveformPlaybackChannelIndex() const { return m_channelIndex; }
    int64_t waveformRequestedChannelLayout() const { return m_requestedLayout; }
    int64_t waveformAnalysisChannelLayout() const { return m_analysisLayout; }
    double waveformLoadingProgress() const { return m_progress; }
    uint64_t waveformRequestIdentifier() const { return m_identifier.load(std::memory_order_acquire); }

    // Makes (url, channel) current; returns the new identifier.
    uint64_t beginWaveformRequest(const MVURL& url, int64_t selectedChannelIndex);
    bool isCurrentWaveformRequest(
        const std::optional<MVURL>& url, int64_t selectedChannelIndex, uint64_t requestIdentifier) const;
    bool hasWaveformRequest(const std::optional<MVURL>& url, int64_t selectedChannelIndex) const;
    // Stores the clamped value unless it would go back and that is not allowed; returns the value
    // stored before.
    double applyWaveformLoadingProgress(double progress, bool allowRegression);
    void storeWaveformPresentationSamples(
        MVWaveformSamples samples, int64_t analysisChannelLayout, int64_t requestedChannelLayout, double progress);
    void updateRequestedWaveformChannelLayout(int64_t layout);

    MVWaveformSamples cachedWaveformSamples(const std::string& key);
    void cacheWaveformSamples(const MVWaveformSamples& samples, const std::string& key);
    void removeAllCachedWaveforms();
    size_t cachedWaveformCount() const { return m_cacheEntries.size(); }

    // The cache key for the file, item and channel, with the requested and analysis layouts; none
    // (and the layouts untouched) for a missing or non-file URL.
    std::optional<std::string> resolvedWaveformCacheKey(const std::optional<MVURL>& url, const MVPlaylistItemPtr& item,
        int64_t selectedChannelIndex, int64_t* requestedChannelLayout, int64_t* analysisChannelLayout) const;
    int64_t displayedWaveformChannelLayout() const;
    void rebuildDisplayedWaveformSamples(MVGainControllerState gainState);

    // Runs a request: at once (synchronously) with nothing for a request that cannot be keyed,
    // at once with the cached waveform when there is one, else on the waveform queue. Progress and
    // the completion arrive on the main queue while the request is current; a superseded analysis
    // is cancelled at its next check. Only an error-free result of full length is cached.
    void runWaveformRequest(const std::optional<MVURL>& url, int64_t selectedChannelIndex, const std::string& cacheKey,
        int64_t analysisLayout, int64_t requestedLayout, ProgressHandler progressHandler,
        CompletionHandler completionHandler);
    // Makes every outstanding request stale and returns to idle; the cache stays.
    void clearWaveformRequestState();

private:
    MVMainWindowWaveformState();
    bool isCurrentIdentifier(uint64_t identifier) const
    {
        return m_identifier.load(std::memory_order_acquire) == identifier;
    }

    MVDispatchQueuePtr m_queue;
    MVWaveformSource m_source;
    Analyzer m_analyzer;
    MVWaveformSamples m_rawSamples;
    MVWaveformSamples m_samples;
    std::optional<MVURL> m_url;
    int64_t m_channelIndex = MVNotFound;
    int64_t m_requestedLayout = 0;
    int64_t m_analysisLayout = 0;
    double m_progress = 0;
    std::atomic<uint64_t> m_identifier{0};

    // Least recently used at the back.
    struct CacheEntry {
        std::string key;
        MVWaveformSamples samples;
        size_t cost;
    };
    std::list<CacheEntry> m_cacheOrder;
    std::unordered_map<std::string, std::list<CacheEntry>::iterator> m_cacheEntries;
    size_t m_cacheCost = 0;
};
