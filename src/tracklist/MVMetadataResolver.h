#pragma once

// Resolves the metadata of playlist items in the background and puts the complete items in
// place of the fallback ones wherever those tracks stand by then.
//
// Requests for one file (by `MVMetadataResolutionRequestKeyForFileURL`) are coalesced: one
// probe on the serial metadata queue serves every request made until its result is merged,
// even one made after the probe finished. Results reach the main thread through one inbox, so
// that every result that arrived meanwhile is merged in a single pass: one items write per
// playlist, one in-place update of the shown rows with one reload of the changed ones, one save
// request; a sorted playlist on screen is re-sorted at most every 250 ms.
//
// A merge applies the probe's fields to the item that stands in the playlist at merge time,
// found by identity (following recorded replacements), then at the index the request named,
// then by file. So a note, a tempo or a meter given to the track after the request stay, and
// two rows of one file keep their own notes.
//
// The refresh scan gathers every item on the main thread and tests them on the metadata queue
// (their files are located there), then enqueues the stale ones a slice per main-queue turn.
// Its probes are background work: the requests made for tracks the user just added go to a
// queue of their own, so they never wait behind a scan of a large library (which every
// activation of the window starts); a file wanted by both is probed where it is asked first
// and merged once.
//
// Thread contract: members on the main thread, except `resolveMetadataForFileURL` and the
// static helpers, which any thread may call. `shutdown` (termination) ends every resolution and
// scan still under way without effect.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "media/MVFFmpegAudioFileInfo.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVIndexSet.h"
#include "platform/MVURL.h"

// What a probe of one file found, filled on the metadata queue and read on the main thread
// after the hand-over. The tempo fields are never filled by the resolver: the merged item's
// tempo comes from the tempo result store or from the item itself.
struct MVResolvedPlaylistMetadata {
    std::optional<std::string> title; // display title from the probe; none when it gives none
    std::optional<std::string> artist;
    double duration = 0;
    bool playable = false;
    std::optional<std::string> errorMessage; // only when not playable
    std::optional<std::string> metadataSignature; // none when the path is no readable regular file
    int64_t sampleRate = 0;
    int64_t bitDepth = 0;
    int64_t bitDepthKind = 0;
    int64_t bitRate = 0;
    int64_t channelCount = 0;
    std::vector<std::string> sourceChannelRoleKeys;
    std::optional<std::string> formatDisplayName;
    std::optional<std::string> codecName;
    double metadataTempo = 0;
    std::optional<std::string> timecodeRange;
    std::optional<std::string> timecodeFrameRate;
    std::vector<int64_t> finderLabelNumbers;
    std::optional<std::string> recordingDevice;
    double bpm = 0;
    double bpmConfidence = 0;
    std::optional<std::string> bpmAlgorithmVersion;
};

// A tempo result stored for a track by the current analysis version.
struct MVStoredTempoResult {
    bool hasBPM = false;
    double bpm = 0;
    double confidence = 0;
    std::string algorithmVersion;
    int64_t detectedMeterNumerator = 0;
    int64_t detectedMeterDenominator = 0;
    int64_t preferredMeterNumerator = 0;
    int64_t preferredMeterDenominator = 0;
    double meterConfidence = 0;
    bool meterWasOverridden = false;
};

// Probes one file (the decoder's `audioFileInfoForURL` by default). Runs on the metadata queue.
using MVMetadataProber = std::function<MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>>(const MVURL&)>;
// The tempo result stored for (file, signature, channel index, preferred meter numerator and
// denominator) by the current algorithm version; none without one. Any thread.
using MVStoredTempoLookup = std::function<std::optional<MVStoredTempoResult>(
    const MVURL&, const std::optional<std::string>&, int64_t, int64_t, int64_t)>;
template <typename Result> class MVBPMCacheStoreFor;
class MVBPMAnalysisResult;
// The lookup in a tempo result store for the tempo analyzer's current algorithm version (a
// result of another version is not used). The store must outlive the lookup.
MVStoredTempoLookup MVStoredTempoLookupForStore(MVBPMCacheStoreFor<MVBPMAnalysisResult>& store);
// Runs `block` on the main queue no earlier than `seconds` from now.
using MVMetadataResolverScheduler = std::function<void(double seconds, std::function<void()> block)>;

// What the resolver asks of the window that shows the playlists. Main thread.
// A metadata request for one new item: its file, the item and its index when it was appended.
struct MVPendingMetadataRequest {
    MVURL fileURL;
    MVPlaylistItemPtr item;
    int64_t targetIndex = MVNotFound;
    // The item was made from a probe of its file a moment ago, as a merge of that probe makes it
    // (`MVMetadataResolver::itemMergedWithProbe`): only a stored tempo can still change it, so the
    // file is probed again only when the tempo result store holds one for it.
    bool probed = false;
};

class MVMetadataResolverHost {
public:
    virtual ~MVMetadataResolverHost() = default;
    virtual bool metadataResolverPreparingForTermination() const = 0;
    virtual const std::vector<MVPlaylistPtr>& metadataResolverPlaylists() const = 0;
    virtual MVPlaylistPtr metadataResolverSelectedPlaylist() const = 0;
    // The newest item that replaced this one in place (the item itself when never replaced).
    virtual MVPlaylistItemPtr metadataResolverCurrentSuccessor(const MVPlaylistItemPtr& item) const { return item; }
    virtual void metadataResolverRecordReplacement(const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement)
    {
        (void)item, (void)replacement;
    }
    // The selected playlist's items were replaced in place (old item's address → new item): the
    // shown rows take the new items where they stand, and the rows of `reload` are redrawn.
    virtual void metadataResolverDidReplaceSelectedPlaylistItems(
        const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<MVPlaylistItemPtr>& reload)
        = 0;
    virtual bool metadataResolverSelectedPlaylistIsSorted() const = 0;
    // Sorts the selected playlist's shown rows again (their items may have new values).
    virtual void metadataResolverResortSelectedPlaylist() = 0;
    // Items were merged in place at these indexes of these playlists (once per pass, after the
    // shown rows took them): the working set tells its observers (the save, the search).
    virtual void metadataResolverDidMergeItems(const std::vector<std::pair<const MVPlaylist*, MVIndexSet>>& merges) = 0;
};

struct MVMetadataResolverConfiguration {
    // The decoder's probe when absent.
    MVMetadataProber prober;
    // The shared tempo result store and the tempo analyzer's version when absent.
    MVStoredTempoLookup tempoLookup;
    // The main queue's `after` when absent.
    MVMetadataResolverScheduler scheduler;
    // Seconds on a monotonic clock; the steady clock when absent.
    std::function<double()> clock;
    // How many stale candidates of a refresh are enqueued per main-queue turn.
    size_t refreshSliceSize = 500;
};

class MVMetadataResolver : public std::enable_shared_from_this<MVMetadataResolver> {
public:
    static constexpr double kSortedPlaylistResortInterval = 0.250;
    static constexpr double kMinimumPassInterval = 0.100;

    // The host must outlive the resolver (or the resolver's shutdown).
    static std::shared_ptr<MVMetadataResolver> create(
        MVMetadataResolverHost& host, MVDispatchQueuePtr metadataQueue, MVMetadataResolverConfiguration configuration);
    ~MVMetadataResolver();

    // Asks for the file's metadata; the merged item replaces the track in the playlist. Nothing
    // after termination, without URL or item, with an empty playlist identifier or a URL
    // that has no request key.
    void enqueueMetadataResolutionForFileURL(const std::optional<MVURL>& fileURL, const MVPlaylistItemPtr& fallbackItem,
        const std::string& playlistIdentifier, int64_t preferredTrackIndex, bool refreshVisibleTrack);
    // Many requests of one playlist at once (thousands of files handed over): taken a slice per
    // turn of the interface thread, in order, so that the window keeps answering meanwhile.
    void enqueueMetadataResolutions(
        std::vector<MVPendingMetadataRequest> requests, const std::string& playlistIdentifier);
    // Examines every item of every playlist and resolves the stale ones again.
    void refreshStoredMetadataForAllPlaylists();
    // Termination: every key forgotten, both generations raised; nothing more is merged.
    void shutdown();

    // Probes the file on the calling thread.
    MVResolvedPlaylistMetadata resolveMetadataForFileURL(const MVURL& fileURL) const;
    static MVResolvedPlaylistMetadata resolvedMetadataForProbe(const MVURL& fileURL,
        const MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>>& probe,
        const std::optional<std::string>& metadataSignature);
    // The title a merge gives `current` when the probe found `probedTitle`.
    static std::string mergedTitle(
        const MVURL& fileURL, const MVPlaylistItem& current, const std::optional<std::string>& probedTitle);
    // `item` (a new item of the file, made from `probe`) as the merge of that probe makes it
    // when no stored tempo applies; `item` itself when the merge changes nothing. Any thread (it
    // reads the file's Finder labels).
    static MVPlaylistItemPtr itemMergedWithProbe(
        const MVURL& fileURL, const MVPlaylistItemPtr& item, const std::shared_ptr<const MVFFmpegAudioFileInfo>& probe);
    // The merged item: `current` (the track as it stands now) with the record's fields; its
    // note, location descriptor, channel and managed state stay. Its tempo and meter stay too when
    // they were changed since the request (`requested` is the item the request named); otherwise
    // a stored result of the current analysis version wins over the item's own tempo.
    static MVPlaylistItemPtr playlistItemForFileURL(const MVURL& fileURL, const MVPlaylistItemPtr& current,
        const MVPlaylistItemPtr& requested, const MVResolvedPlaylistMetadata& record,
        const std::optional<MVStoredTempoResult>& storedTempo);
    // Where the track stands in the playlist: the item itself (or its successor) by identity,
    // preferring `preferredTrackIndex`; else the preferred index when the track there is the same
    // playback (`MVPlaylistItemMatchesPlaybackIdentity` with `probe`); else the first such track.
    int64_t resolvedTrackIndexForExpectedItem(const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& probe,
        int64_t preferredTrackIndex, const MVPlaylist& playlist) const;

    // State, for tests and diagnostics.
    size_t pendingRequestCount() const;
    size_t activeKeyCount() const { return m_activeKeys.size(); }
    uint64_t metadataResolutionGeneration() const { return m_resolutionGeneration; }
    uint64_t metadataRefreshScanGeneration() const { return m_scanGeneration; }
    uint64_t probeCount() const { return m_probeCount; }
    uint64_t mergePassCount() const { return m_mergePassCount; }
    uint64_t resortCount() const { return m_resortCount; }

    struct Request {
        MVURL fileURL;
        MVPlaylistItemPtr item;
        std::string playlistIdentifier;
        int64_t preferredTrackIndex = MVNotFound;
        bool refreshVisibleTrack = false;
    };

private:
    MVMetadataResolver(
        MVMetadataResolverHost& host, MVDispatchQueuePtr metadataQueue, MVMetadataResolverConfiguration configuration);
    // A merged item built on the metadata queue for a request's own item, used when that item
    // still stands in its playlist at merge time (building an item reads the file system).
    struct Prebuilt {
        MVURL fileURL;
        MVPlaylistItemPtr item;
        MVPlaylistItemPtr merged; // none when the merge changes nothing
    };
    struct Resolved {
        std::vector<Prebuilt> prebuilt;
        std::string key;
        uint64_t generation = 0;
        std::shared_ptr<const MVResolvedPlaylistMetadata> record;
        // The stored tempo of the first request's track, looked up beside the probe.
        int64_t tempoChannelIndex = MVNotFound;
        int64_t tempoMeterNumerator = 0;
        int64_t tempoMeterDenominator = 0;
        std::optional<MVStoredTempoResult> storedTempo;
    };
    MVPlaylistItemPtr mv_mergedItemOnThisThread(
        const Request& request, const MVPlaylistItemPtr& target, const Resolved& resolved) const;
    void mv_deliver(Resolved resolved);
    void mv_postPass();
    void mv_applyResolvedBatch();
    void mv_scheduleResortIfNeeded();
    void mv_enqueueRefreshCandidates(std::shared_ptr<std::vector<Request>> candidates, size_t start, uint64_t scan);
    void mv_enqueue(const std::optional<MVURL>& fileURL, const MVPlaylistItemPtr& fallbackItem,
        const std::string& playlistIdentifier, int64_t preferredTrackIndex, bool refreshVisibleTrack, bool interactive);
    void mv_enqueueSlice(std::shared_ptr<const std::vector<MVPendingMetadataRequest>> requests, size_t from,
        std::string playlistIdentifier);
    // Requests for items already made from a probe: their stored tempos are looked up on the
    // interactive queue, and only the files that have one are resolved in full.
    void mv_checkStoredTempos(std::vector<MVPendingMetadataRequest> requests, std::string playlistIdentifier);
    void mv_startProbe(const MVDispatchQueuePtr& queue, const MVURL& fileURL, const std::string& key,
        const MVPlaylistItemPtr& fallbackItem);
    bool mv_terminating() const;

    MVMetadataResolverHost& m_host;
    MVDispatchQueuePtr m_queue;
    // The probes of the tracks the user added, apart from the refresh scan's.
    MVDispatchQueuePtr m_interactiveQueue;
    MVMetadataResolverConfiguration m_configuration;
    // Main thread only.
    std::unordered_map<std::string, std::vector<Request>> m_pendingRequestsByKey;
    // Keys with a probe under way on either queue, and those with one on the interactive queue.
    std::unordered_set<std::string> m_activeKeys;
    std::unordered_set<std::string> m_interactiveKeys;
    double m_lastResortTime = -1e9;
    bool m_resortScheduled = false;
    uint64_t m_mergePassCount = 0;
    uint64_t m_resortCount = 0;
    // Probed requests whose stored tempo is being looked up.
    size_t m_pendingTempoChecks = 0;
    // Read on the metadata queue too.
    std::atomic<uint64_t> m_resolutionGeneration{0};
    std::atomic<uint64_t> m_scanGeneration{0};
    std::atomic<bool> m_shutDown{false};
    mutable std::atomic<uint64_t> m_probeCount{0};
    // When the last merge pass began (steady clock, seconds); read where a pass is posted.
    std::atomic<double> m_lastPassTime{-1e9};
    // The requests' own items by request key, for the metadata queue to build their merged
    // items beside the probe. Added on the main thread, taken on the queue.
    std::mutex m_prebuildMutex;
    std::unordered_map<std::string, std::vector<std::pair<MVURL, MVPlaylistItemPtr>>> m_prebuildRequests;
    // Results on their way to the main thread.
    std::mutex m_inboxMutex;
    std::vector<Resolved> m_inbox;
};

using MVMetadataResolverPtr = std::shared_ptr<MVMetadataResolver>;
