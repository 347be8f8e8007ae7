/*
 * Reads audio files on background queues and merges what was found into playlist items on the main
 * thread. A request is filed under a key for its file, a queue block probes the file, looks up a
 * stored tempo and builds merged items ahead of time, and the result lands in an inbox. A pass on
 * the main queue then empties the inbox, finds the track each request meant, replaces its item and
 * tells the host once for the whole pass. The inbox and the prebuild list are shared between
 * threads, each under its own mutex; pending requests and active keys are touched on the main
 * thread. Two generation counters let queued blocks notice that their work has been given up.
 */
#include "tracklist/MVMetadataResolver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "foundation/MVFinderTags.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVTrackDisplayTitles.h"
#include "media/MVFFmpegDecoder.h"
#include "platform/MVReturnFreedMemory.h"
#include "tracklist/MVPlaylistMetadataRules.h"

namespace {

// A pass of this many results belongs to a burst (thousands of files handed over or refreshed).
constexpr size_t kLargePassResults = 64;

// Turns empty text into no value, so that a field the probe left blank is stored as absent and not
// as an empty string.
std::optional<std::string> nonEmptyResolvedText(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Serves to detect an edit made between a request and its merge. One differing field is enough, a
// confidence or the override flag included, so a change that leaves the tempo's number alone still
// counts.
bool sameTempoAndMeter(const MVPlaylistItem& a, const MVPlaylistItem& b)
{
    return a.bpm() == b.bpm() && a.bpmConfidence() == b.bpmConfidence()
        && a.bpmAlgorithmVersion() == b.bpmAlgorithmVersion()
        && a.detectedMeterNumerator() == b.detectedMeterNumerator()
        && a.detectedMeterDenominator() == b.detectedMeterDenominator()
        && a.preferredMeterNumerator() == b.preferredMeterNumerator()
        && a.preferredMeterDenominator() == b.preferredMeterDenominator() && a.meterConfidence() == b.meterConfidence()
        && a.meterWasOverridden() == b.meterWasOverridden();
}

// The channel title of one channel item; a title that already carries this channel's part is
// kept as it is, so that a stored channel title is not given the part twice.
std::string channelTitle(const std::string& title, int64_t channelIndex, int64_t channelCount)
{
    const std::string marker = "\x01";
    const std::string sample = MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel(marker, channelIndex, channelCount);
    const std::string suffix = sample.substr(marker.size());
    // The title must be longer than the suffix: one made up of the suffix alone counts as a plain
    // title and gets the channel part added.
    if (title.size() > suffix.size() && title.ends_with(suffix)) {
        return title;
    }
    return MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel(title, channelIndex, channelCount);
}

} // namespace

// The returned function holds the store by reference, so the store has to outlive it. The resolver
// calls it from both of its queues and from the main thread.
MVStoredTempoLookup MVStoredTempoLookupForStore(MVBPMCacheStore& store)
{
    return [&store](const MVURL& url, const std::optional<std::string>& signature, int64_t channelIndex,
               int64_t numerator, int64_t denominator) -> std::optional<MVStoredTempoResult> {
        // The lookup names the track's channel and preferred meter as well as the file, so two
        // channel items of one file can get different answers.
        const auto result = store.cachedResultForFileURL(
            url, signature, channelIndex, numerator, denominator, MVBPMAnalyzer::algorithmVersion());
        if (!result) {
            return std::nullopt;
        }
        MVStoredTempoResult stored;
        // Kept apart from the number because a result may hold a meter without a tempo. The merge
        // then writes a BPM of 0 and no algorithm version, yet still takes the meter.
        stored.hasBPM = result->hasBPM();
        stored.bpm = result->bpm();
        stored.confidence = result->confidence();
        stored.algorithmVersion = result->algorithmVersion();
        stored.detectedMeterNumerator = result->detectedMeterNumerator();
        stored.detectedMeterDenominator = result->detectedMeterDenominator();
        stored.preferredMeterNumerator = result->preferredMeterNumerator();
        stored.preferredMeterDenominator = result->preferredMeterDenominator();
        stored.meterConfidence = result->meterConfidence();
        stored.meterWasOverridden = result->meterWasOverridden();
        return stored;
    };
}

// The object has to be owned by a shared_ptr: its queued blocks hold it through weak_from_this,
// which would give them nothing to lock otherwise.
std::shared_ptr<MVMetadataResolver> MVMetadataResolver::create(
    MVMetadataResolverHost& host, MVDispatchQueuePtr metadataQueue, MVMetadataResolverConfiguration configuration)
{
    return std::shared_ptr<MVMetadataResolver>(
        new MVMetadataResolver(host, std::move(metadataQueue), std::move(configuration)));
}

// Hooks left empty in the configuration get working defaults here, so later code calls them
// without a check. The host is kept as a reference and must outlive its use by the resolver.
MVMetadataResolver::MVMetadataResolver(
    MVMetadataResolverHost& host, MVDispatchQueuePtr metadataQueue, MVMetadataResolverConfiguration configuration)
    : m_host(host)
    , m_queue(std::move(metadataQueue))
    , m_interactiveQueue(MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata.interactive"))
    , m_configuration(std::move(configuration))
{
    if (!m_configuration.prober) {
        m_configuration.prober = [](const MVURL& url) { return MVFFmpegDecoder::audioFileInfoForURL(url); };
    }
    if (!m_configuration.tempoLookup) {
        m_configuration.tempoLookup = MVStoredTempoLookupForStore(MVBPMCacheStore::sharedStore());
    }
    if (!m_configuration.scheduler) {
        m_configuration.scheduler = [](double seconds, std::function<void()> block) {
            MVDispatchQueue::main()->after(seconds, std::move(block));
        };
    }
    // The clock and the scheduler hook time the re-sorts alone; merge passes read the steady clock
    // directly. A steady clock keeps the spacing right when the system time is changed.
    if (!m_configuration.clock) {
        m_configuration.clock
            = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    }
    // With a slice size of 0 a refresh slice would end where it began and post itself again
    // without end.
    m_configuration.refreshSliceSize = std::max<size_t>(1, m_configuration.refreshSliceSize);
}

MVMetadataResolver::~MVMetadataResolver() = default;

// Asks the host, so it is called on the main thread; the queue blocks read the shutdown flag
// directly instead.
bool MVMetadataResolver::mv_terminating() const
{
    return m_shutDown || m_host.metadataResolverPreparingForTermination();
}

// Counts requests, not files: two tempo checks and one file wanted by three tracks give 5.
// Requests in a slice that has not had its turn yet are not included.
size_t MVMetadataResolver::pendingRequestCount() const
{
    size_t count = m_pendingTempoChecks;
    for (const auto& [key, requests] : m_pendingRequestsByKey) {
        count += requests.size();
    }
    return count;
}

// Must run on the main thread, since it clears maps that have no lock. Blocks already queued still
// run, but return once they see the flag or the changed generation.
void MVMetadataResolver::shutdown()
{
    // Set before the lists are cleared. A block already past its check may still deliver into the
    // emptied inbox, and the pass then drops that result because the resolver is terminating.
    m_shutDown = true;
    ++m_resolutionGeneration;
    ++m_scanGeneration;
    m_pendingRequestsByKey.clear();
    m_pendingTempoChecks = 0;
    m_activeKeys.clear();
    m_interactiveKeys.clear();
    {
        // The inner scope lets go of this mutex before the inbox mutex is taken. The two are not
        // held together anywhere here, so no lock order has to be kept.
        std::lock_guard lock(m_prebuildMutex);
        m_prebuildRequests.clear();
    }
    std::lock_guard lock(m_inboxMutex);
    m_inbox.clear();
}

// Requests

void MVMetadataResolver::enqueueMetadataResolutionForFileURL(const std::optional<MVURL>& fileURL,
    const MVPlaylistItemPtr& fallbackItem, const std::string& playlistIdentifier, int64_t preferredTrackIndex,
    bool refreshVisibleTrack)
{
    mv_enqueue(fileURL, fallbackItem, playlistIdentifier, preferredTrackIndex, refreshVisibleTrack, true);
}

// Splits the batch in two: requests whose item already holds probe facts only have their stored
// tempo checked, and the rest are probed in slices.
void MVMetadataResolver::enqueueMetadataResolutions(
    std::vector<MVPendingMetadataRequest> requests, const std::string& playlistIdentifier)
{
    if (requests.empty() || mv_terminating()) {
        return;
    }
    // Items the intake made from its own probe are not probed again: most files have no stored
    // tempo, so their merge would change nothing.
    std::vector<MVPendingMetadataRequest> probed;
    // Moves the unprobed requests to the front and keeps the order within both groups. With A and
    // C probed, the list A, B, C, D becomes B, D, A, C, and the iterator points at A.
    const auto unprobed = std::stable_partition(
        requests.begin(), requests.end(), [](const MVPendingMetadataRequest& request) { return !request.probed; });
    probed.assign(std::make_move_iterator(unprobed), std::make_move_iterator(requests.end()));
    requests.erase(unprobed, requests.end());
    if (!probed.empty()) {
        mv_checkStoredTempos(std::move(probed), playlistIdentifier);
    }
    if (requests.empty()) {
        return;
    }
    // The list is shared between slices, so going on to the next turn passes a pointer and copies
    // no requests.
    mv_enqueueSlice(
        std::make_shared<const std::vector<MVPendingMetadataRequest>>(std::move(requests)), 0, playlistIdentifier);
}

// Looks for stored tempos off the main thread and sends back just the requests that have one. The
// others end here, as their items already hold what a probe would give.
void MVMetadataResolver::mv_checkStoredTempos(
    std::vector<MVPendingMetadataRequest> requests, std::string playlistIdentifier)
{
    // Taken before the vector is moved into the block; the same number is added to the counter now
    // and taken off when the answer is back.
    const size_t count = requests.size();
    m_pendingTempoChecks += count;
    const uint64_t generation = m_resolutionGeneration;
    m_interactiveQueue->async([weak = weak_from_this(), requests = std::move(requests),
                                  playlistIdentifier = std::move(playlistIdentifier), count, generation]() mutable {
        auto self = weak.lock();
        if (!self || self->m_shutDown || self->m_resolutionGeneration != generation) {
            return;
        }
        // A file with a stored tempo takes the ordinary way (probe and merge), as before.
        std::vector<MVPendingMetadataRequest> withTempo;
        for (MVPendingMetadataRequest& request : requests) {
            const MVPlaylistItem& item = *request.item;
            if (self->m_configuration.tempoLookup(request.fileURL, item.metadataSignature(),
                    item.playbackChannelIndex(), item.preferredMeterNumerator(), item.preferredMeterDenominator())) {
                // Clearing the mark is what ends the round trip: with it set,
                // enqueueMetadataResolutions would send the request straight back to this check.
                request.probed = false;
                withTempo.push_back(std::move(request));
            }
        }
        // Lets go of the requests without a stored tempo on this queue, not on the main thread.
        requests = {};
        // Posted even when no tempo was found, because the pending counter still has to come down
        // and is changed on the main thread.
        MVDispatchQueue::main()->async(
            [weak, withTempo = std::move(withTempo), playlistIdentifier = std::move(playlistIdentifier), count,
                generation]() mutable {
                auto self = weak.lock();
                if (!self || self->m_resolutionGeneration != generation) {
                    return; // shut down meanwhile: nothing is pending any more
                }
                // The smaller number is subtracted so that the unsigned counter stops at 0 and
                // cannot wrap around: with 10 to take off and 4 pending, it takes 4.
                self->m_pendingTempoChecks -= std::min(count, self->m_pendingTempoChecks);
                self->enqueueMetadataResolutions(std::move(withTempo), playlistIdentifier);
            });
    });
}

// Enqueues a run of requests and posts the rest for a later turn of the main queue, so that input
// and drawing get their chance in between.
void MVMetadataResolver::mv_enqueueSlice(
    std::shared_ptr<const std::vector<MVPendingMetadataRequest>> requests, size_t from, std::string playlistIdentifier)
{
    // About a millisecond of the interface thread's time per slice.
    constexpr size_t kRequestsPerTurn = 64;
    // For 150 requests the turns cover 0 to 63, 64 to 127 and 128 to 149.
    const size_t end = std::min(requests->size(), from + kRequestsPerTurn);
    for (size_t index = from; index < end && !mv_terminating(); ++index) {
        const MVPendingMetadataRequest& request = (*requests)[index];
        enqueueMetadataResolutionForFileURL(
            request.fileURL, request.item, playlistIdentifier, request.targetIndex, true);
    }
    if (end >= requests->size() || mv_terminating()) {
        return;
    }
    // The block holds the resolver weakly, so the remaining slices are dropped if it goes away
    // between turns.
    MVDispatchQueue::main()->async([weak = weak_from_this(), requests = std::move(requests), end,
                                       playlistIdentifier = std::move(playlistIdentifier)]() mutable {
        if (const auto self = weak.lock()) {
            self->mv_enqueueSlice(std::move(requests), end, std::move(playlistIdentifier));
        }
    });
}

// Files one request on the main thread and starts a probe if none under way can serve it. A
// request without a file, an item or a playlist identifier is dropped silently.
void MVMetadataResolver::mv_enqueue(const std::optional<MVURL>& fileURL, const MVPlaylistItemPtr& fallbackItem,
    const std::string& playlistIdentifier, int64_t preferredTrackIndex, bool refreshVisibleTrack, bool interactive)
{
    if (mv_terminating() || !fileURL || !fallbackItem || playlistIdentifier.empty()) {
        return;
    }
    // Requests with the same key share a probe and are merged from the same result, also when they
    // come from different playlists.
    const std::optional<std::string> key = MVMetadataResolutionRequestKeyForFileURL(fileURL);
    if (!key || key->empty()) {
        return;
    }
    // Filed before a probe is started, so that the pass handling the result finds the request. The
    // pass reads this list, while the queue block works from the copy made under the mutex below.
    m_pendingRequestsByKey[*key].push_back(
        Request{*fileURL, fallbackItem, playlistIdentifier, preferredTrackIndex, refreshVisibleTrack});
    {
        std::lock_guard lock(m_prebuildMutex);
        m_prebuildRequests[*key].emplace_back(*fileURL, fallbackItem);
    }
    // Inserting reports whether the key was new. An interactive request marks the key as well, so
    // a scan that reaches the same file later starts no second probe.
    const bool active = !m_activeKeys.insert(*key).second;
    if (interactive) {
        // A scan's probe of this file may wait behind thousands of others: the user's request
        // gets its own, unless one is under way on this queue already.
        if (m_interactiveKeys.insert(*key).second) {
            // A scan's probe of the same file is not cancelled. Whichever result is handled first
            // takes the requests pending under the key, and the other one finds just those made
            // since.
            mv_startProbe(m_interactiveQueue, *fileURL, *key, fallbackItem);
        }
        return;
    }
    if (!active) {
        mv_startProbe(m_queue, *fileURL, *key, fallbackItem);
    }
    // Otherwise the resolution under way serves this request too.
}

// Probes one file on the given queue and prepares as much of the merge as it can there. The
// channel and meter are read from the item now, on the calling thread, and travel with the block.
void MVMetadataResolver::mv_startProbe(const MVDispatchQueuePtr& queue, const MVURL& fileURL, const std::string& key,
    const MVPlaylistItemPtr& fallbackItem)
{
    const uint64_t generation = m_resolutionGeneration;
    std::weak_ptr<MVMetadataResolver> weak = weak_from_this();
    // The stored tempo is looked up beside the probe for the first request's track, so that the
    // merge on the main thread need not wait for the tempo store.
    queue->async([weak, url = fileURL, key, generation, channel = fallbackItem->playbackChannelIndex(),
                     numerator = fallbackItem->preferredMeterNumerator(),
                     denominator = fallbackItem->preferredMeterDenominator()] {
        auto self = weak.lock();
        // Checked when the block runs, not when it was queued: it may have waited behind many
        // other probes, and a shutdown in the meantime makes the file access pointless.
        if (!self || self->m_shutDown || self->m_resolutionGeneration != generation) {
            return;
        }
        Resolved resolved;
        resolved.key = key;
        resolved.generation = generation;
        auto record = std::make_shared<MVResolvedPlaylistMetadata>(self->resolveMetadataForFileURL(url));
        // The channel and meter the lookup was made for travel with its answer, so that the merge
        // can tell whether the stored tempo applies to a given track.
        resolved.tempoChannelIndex = channel;
        resolved.tempoMeterNumerator = numerator;
        resolved.tempoMeterDenominator = denominator;
        resolved.storedTempo
            = self->m_configuration.tempoLookup(url, record->metadataSignature, channel, numerator, denominator);
        // The merged items of the requests made so far, built here for the items they name; a
        // request made after this point is merged on the main thread.
        std::vector<std::pair<MVURL, MVPlaylistItemPtr>> requested;
        {
            std::lock_guard lock(self->m_prebuildMutex);
            if (const auto found = self->m_prebuildRequests.find(key); found != self->m_prebuildRequests.end()) {
                // The list is swapped out under the lock and merged after it, so the main thread
                // can file further requests without waiting for the merges.
                requested.swap(found->second);
                self->m_prebuildRequests.erase(found);
            }
        }
        resolved.prebuilt.reserve(requested.size());
        for (auto& [requestURL, item] : requested) {
            if (self->m_shutDown || self->m_resolutionGeneration != generation) {
                return;
            }
            std::optional<MVStoredTempoResult> storedTempo;
            // The answer found above is reused when channel and meter agree. For a file listed as
            // stereo and again as channel 1, the second item needs its own lookup.
            if (item->playbackChannelIndex() == channel && item->preferredMeterNumerator() == numerator
                && item->preferredMeterDenominator() == denominator) {
                storedTempo = resolved.storedTempo;
            } else {
                storedTempo = self->m_configuration.tempoLookup(requestURL, record->metadataSignature,
                    item->playbackChannelIndex(), item->preferredMeterNumerator(), item->preferredMeterDenominator());
            }
            // The item is passed as both the current and the requested one, so no edit since the
            // request can show and the stored tempo is applied. The pass uses this result only if
            // the track still holds the very same item.
            MVPlaylistItemPtr merged = playlistItemForFileURL(requestURL, item, item, *record, storedTempo);
            // A null merged item says that the merge was done and changes nothing. That differs
            // from having no prebuilt entry, which makes the pass merge on the main thread.
            if (merged == item || (merged && merged->isSemanticallyEqualToPlaylistItem(item))) {
                merged = nullptr;
            }
            resolved.prebuilt.push_back(Prebuilt{std::move(requestURL), std::move(item), std::move(merged)});
        }
        resolved.record = std::move(record);
        // Delivered last, when the record and the prebuilt items are complete; from here on they
        // belong to the main thread's pass.
        self->mv_deliver(std::move(resolved));
    });
}

// Does the slow file access and is meant for a queue. It touches no pending request, so two queues
// may be in it at once for different files.
MVResolvedPlaylistMetadata MVMetadataResolver::resolveMetadataForFileURL(const MVURL& fileURL) const
{
    ++m_probeCount;
    // Taken before the file is opened, so the signature describes the file no later than the facts
    // the probe returns.
    const std::optional<std::string> signature = MVPlaylistItem::metadataSignatureForFileURL(fileURL);
    return resolvedMetadataForProbe(fileURL, m_configuration.prober(fileURL), signature);
}

// Translates a probe into a record without touching the file's audio again. A failed probe also
// yields a usable record, with signature, labels and error text but no audio facts.
MVResolvedPlaylistMetadata MVMetadataResolver::resolvedMetadataForProbe(const MVURL& fileURL,
    const MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>>& probe,
    const std::optional<std::string>& metadataSignature)
{
    MVResolvedPlaylistMetadata record;
    record.metadataSignature = metadataSignature;
    for (const int label : MVFinderLabelNumbersForFileURL(fileURL)) {
        record.finderLabelNumbers.push_back(label);
    }
    // Covers an error and also a success that carries no info. The second has no description of
    // its own, so it gets the general text about a missing or damaged file.
    if (!probe.ok() || !probe.value()) {
        record.playable = false;
        // The conditional yields a temporary string in both cases; binding it to a const reference
        // keeps it alive to the end of this block.
        const std::string& description = probe.ok() ? std::string() : probe.error().localizedDescription;
        record.errorMessage
            = description.empty() ? MVLocalizedPair("文件丢失/损坏", "File Missing/Damaged") : description;
        return record;
    }
    const MVFFmpegAudioFileInfo& info = *probe.value();
    record.title = nonEmptyResolvedText(MVTrackDisplayTitleForRawTitle(info.displayName(), fileURL));
    record.playable = true;
    record.artist = info.artist();
    record.duration = info.duration();
    record.sampleRate = info.sampleRate();
    record.bitDepth = info.bitDepth();
    record.bitDepthKind = info.bitDepthKind();
    record.bitRate = info.bitRate();
    record.channelCount = info.channelCount();
    record.sourceChannelRoleKeys = info.sourceChannelRoleKeys();
    record.formatDisplayName = nonEmptyResolvedText(info.formatDisplayName());
    record.codecName = nonEmptyResolvedText(info.codecName());
    record.metadataTempo = info.metadataTempo();
    record.timecodeRange = info.timecodeRange();
    record.timecodeFrameRate = info.timecodeFrameRate();
    record.recordingDevice = info.recordingDevice();
    return record;
}

// Picks the title in a fixed order: the probe's, the stored one unless it looks garbled, the one
// made from the file name, then the unknown-audio text. It is shared by the full merge and the
// shortcut in itemMergedWithProbe, which must agree on the result.
std::string MVMetadataResolver::mergedTitle(
    const MVURL& fileURL, const MVPlaylistItem& current, const std::optional<std::string>& probedTitle)
{
    std::string fileTitle = MVTrackDisplayTitleForFileURL(fileURL);
    if (fileTitle.empty()) {
        fileTitle = MVLocalizedPair("未知音频", "Unknown Audio");
    }
    const std::optional<std::string>& stored = current.title();
    const std::string base
        = stored && !stored->empty() && !MVMetadataStringLooksCorrupted(stored) ? *stored : fileTitle;
    std::string title = probedTitle && !probedTitle->empty() ? *probedTitle : base;
    // MVNotFound means the item plays no single channel. For a channel item the part is added
    // after the choice, as a probed title names the whole file while a stored one may carry the
    // part already.
    if (current.playbackChannelIndex() != MVNotFound) {
        title = channelTitle(title, current.playbackChannelIndex(), current.sourceChannelCount());
    }
    return title;
}

// Gives back the very same pointer when there is nothing to change, so a caller can tell by
// comparing pointers whether the item was replaced.
MVPlaylistItemPtr MVMetadataResolver::itemMergedWithProbe(
    const MVURL& fileURL, const MVPlaylistItemPtr& item, const std::shared_ptr<const MVFFmpegAudioFileInfo>& probe)
{
    if (!item || !probe) {
        return item;
    }
    // The item holds this probe's facts, its file's signature and labels already: of what the
    // merge sets, only the title can differ (a tag's title for the file's name). When it does not,
    // the merge would change nothing, and ten thousand files need not be merged for nothing.
    if (item->title()
        == mergedTitle(
            fileURL, *item, nonEmptyResolvedText(MVTrackDisplayTitleForRawTitle(probe->displayName(), fileURL)))) {
        return item;
    }
    const MVResolvedPlaylistMetadata record = resolvedMetadataForProbe(fileURL, probe, item->metadataSignature());
    // No stored tempo is passed, so a tempo the item already has stays as it is.
    MVPlaylistItemPtr merged = playlistItemForFileURL(fileURL, item, item, record, std::nullopt);
    return merged && !merged->isSemanticallyEqualToPlaylistItem(item) ? merged : item;
}

// Called from both queues. A result that finds the inbox empty posts the pass; the ones that
// follow just join it.
void MVMetadataResolver::mv_deliver(Resolved resolved)
{
    bool first = false;
    {
        std::lock_guard lock(m_inboxMutex);
        // Read under the same lock as the push, so two results arriving together cannot both see
        // an empty inbox and post two passes, or both leave it to the other.
        first = m_inbox.empty();
        m_inbox.push_back(std::move(resolved));
    }
    if (!first) {
        return; // the pass already posted takes this result too
    }
    mv_postPass();
}

void MVMetadataResolver::mv_postPass()
{
    // Passes follow each other at most every 100 ms: each one writes a playlist's item list and
    // walks the shown rows, so results that trickle in one by one are gathered instead.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // With the last pass at 10.00 s and an interval of 0.1 s, a result at 10.03 s waits 0.07 s,
    // and one at 10.25 s gives a negative number that becomes 0 and runs at once. The last pass
    // time is loaded atomically because queue threads read it.
    const double wait = std::max(0.0, m_lastPassTime.load() + kMinimumPassInterval - now);
    std::weak_ptr<MVMetadataResolver> weak = weak_from_this();
    auto pass = [weak] {
        if (auto self = weak.lock()) {
            self->mv_applyResolvedBatch();
        }
    };
    if (wait > 0) {
        MVDispatchQueue::main()->after(wait, std::move(pass));
    } else {
        MVDispatchQueue::main()->async(std::move(pass));
    }
}

// Merging

MVPlaylistItemPtr MVMetadataResolver::playlistItemForFileURL(const MVURL& fileURL, const MVPlaylistItemPtr& current,
    const MVPlaylistItemPtr& requested, const MVResolvedPlaylistMetadata& record,
    const std::optional<MVStoredTempoResult>& storedTempo)
{
    // Works from its arguments alone, so the queue blocks can call it to prebuild and the pass can
    // call it on the main thread. Without a current item there is nothing to edit.
    if (!current) {
        return nullptr;
    }
    // Tempo and meter given to the track since the request are the newer facts.
    const bool tempoEditedSinceRequest = requested && requested != current && !sameTempoAndMeter(*requested, *current);
    return current->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
        editor.title = mergedTitle(fileURL, *current, record.title);
        // An unplayable file keeps the length last known. An item of 210 seconds still says 210
        // after its file has gone, while the format facts below are cleared.
        editor.duration = record.playable ? record.duration : current->duration();

        if (!tempoEditedSinceRequest) {
            if (storedTempo) {
                // A result without a tempo clears the BPM and its version together, so that no
                // version is left beside a BPM of 0. The meter fields that follow are taken in
                // either case.
                editor.bpm = storedTempo->hasBPM ? storedTempo->bpm : 0;
                editor.bpmConfidence = storedTempo->confidence;
                editor.bpmAlgorithmVersion
                    = storedTempo->hasBPM ? std::optional<std::string>(storedTempo->algorithmVersion) : std::nullopt;
                editor.detectedMeterNumerator = storedTempo->detectedMeterNumerator;
                editor.detectedMeterDenominator = storedTempo->detectedMeterDenominator;
                editor.preferredMeterNumerator = storedTempo->preferredMeterNumerator;
                editor.preferredMeterDenominator = storedTempo->preferredMeterDenominator;
                editor.meterConfidence = storedTempo->meterConfidence;
                editor.meterWasOverridden = storedTempo->meterWasOverridden;
            } else if (!current->hasBPM()) {
                // Without a stored result an existing tempo is left alone. An item that has none
                // is brought to one plain empty state, so leftovers such as a confidence do not
                // make equal items look different; its meter is not touched.
                editor.bpm = 0;
                editor.bpmConfidence = 0;
                editor.bpmAlgorithmVersion.reset();
            }
        }

        // A managed item keeps its own original location instead of the file just probed. If that
        // cannot be resolved, the editor's present value stays.
        const std::optional<MVURL> location = current->isManaged() ? current->resolvedOriginalURL() : fileURL;
        if (location) {
            editor.originalURL = location;
        }

        editor.playable = record.playable;
        editor.errorMessage = record.errorMessage;
        // The signature, labels and error text are written for a failed probe too, so the item
        // records which state of the file the failure belongs to.
        editor.metadataSignature = record.metadataSignature;
        editor.finderLabelNumbers = record.finderLabelNumbers;
        const bool playable = record.playable;
        // From here on an unplayable file loses its old audio facts, so that a row does not show a
        // sample rate or codec beside an error.
        editor.sampleRate = playable ? record.sampleRate : 0;
        editor.bitDepth = playable ? record.bitDepth : 0;
        editor.bitDepthKind = playable ? record.bitDepthKind : 0;
        editor.bitRate = playable ? record.bitRate : 0;
        editor.channelCount = playable ? record.channelCount : 0;
        editor.sourceChannelRoleKeys = playable ? record.sourceChannelRoleKeys : std::vector<std::string>();
        editor.formatDisplayName = playable ? record.formatDisplayName : std::nullopt;
        editor.artist = playable ? record.artist : std::nullopt;
        editor.codecName = playable ? record.codecName : std::nullopt;
        editor.timecodeRange = playable ? record.timecodeRange : std::nullopt;
        editor.timecodeFrameRate = playable ? record.timecodeFrameRate : std::nullopt;
        editor.recordingDevice = playable ? record.recordingDevice : std::nullopt;
        editor.metadataTempo = playable ? record.metadataTempo : 0;
    });
}

// Finds the track in falling order of certainty: the item or its successor at the index named, the
// same item anywhere, a track of equal playback identity at the index, then such a track anywhere.
// The merge pass follows the same order with a prepared index, so a change to one belongs in the
// other.
int64_t MVMetadataResolver::resolvedTrackIndexForExpectedItem(const MVPlaylistItemPtr& item,
    const MVPlaylistItemPtr& probe, int64_t preferredTrackIndex, const MVPlaylist& playlist) const
{
    if (!item) {
        return MVNotFound;
    }
    const std::vector<MVPlaylistItemPtr>& items = playlist.items();
    const bool preferredInRange = preferredTrackIndex >= 0 && preferredTrackIndex < int64_t(items.size());
    // The item may have been replaced since the caller saw it, so the search is for what stands in
    // its place now.
    const MVPlaylistItemPtr current = m_host.metadataResolverCurrentSuccessor(item);
    if (preferredInRange && items[size_t(preferredTrackIndex)] == current) {
        return preferredTrackIndex;
    }
    const auto found = std::find(items.begin(), items.end(), current);
    if (found != items.end()) {
        return int64_t(found - items.begin());
    }
    if (preferredInRange && MVPlaylistItemMatchesPlaybackIdentity(items[size_t(preferredTrackIndex)], probe)) {
        return preferredTrackIndex;
    }
    for (size_t index = 0; index < items.size(); ++index) {
        if (MVPlaylistItemMatchesPlaybackIdentity(items[index], probe)) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

// The fallback for a track that changed, or a request that came, after the queue had built its
// items.
MVPlaylistItemPtr MVMetadataResolver::mv_mergedItemOnThisThread(
    const Request& request, const MVPlaylistItemPtr& target, const Resolved& resolved) const
{
    std::optional<MVStoredTempoResult> storedTempo;
    // The present track decides, not the item in the request: if its meter was changed from 4/4 to
    // 3/4 meanwhile, the answer found for 4/4 does not apply and a new lookup is made.
    if (target->playbackChannelIndex() == resolved.tempoChannelIndex
        && target->preferredMeterNumerator() == resolved.tempoMeterNumerator
        && target->preferredMeterDenominator() == resolved.tempoMeterDenominator) {
        storedTempo = resolved.storedTempo;
    } else {
        storedTempo = m_configuration.tempoLookup(request.fileURL, resolved.record->metadataSignature,
            target->playbackChannelIndex(), target->preferredMeterNumerator(), target->preferredMeterDenominator());
    }
    // Passing the item from the request beside the present one lets the merge notice a tempo
    // edited in between and leave it alone.
    return playlistItemForFileURL(request.fileURL, target, request.item, *resolved.record, storedTempo);
}

// Runs on the main thread and merges what the inbox holds, within a time limit. Replacements are
// gathered per playlist, so the host hears of them after the loop and not track by track.
void MVMetadataResolver::mv_applyResolvedBatch()
{
    std::vector<Resolved> batch;
    {
        std::lock_guard lock(m_inboxMutex);
        // Leaves the inbox empty, so the next result delivered posts a pass of its own.
        batch.swap(m_inbox);
    }
    if (batch.empty() || mv_terminating()) {
        return;
    }
    if (batch.size() >= kLargePassResults) {
        // The records, the probes' leftovers and the items replaced here go once the burst ends.
        MVReturnFreedMemorySoon();
    }
    ++m_mergePassCount;
    m_lastPassTime = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();

    // The playlists touched, their items replaced in place (a large playlist is never copied),
    // with an identity index built once.
    struct Touched {
        MVPlaylistPtr playlist;
        // Built the first time a track is not at the index its request named (it moved).
        std::unordered_map<const MVPlaylistItem*, size_t> indexByItem;
        bool indexed = false;
        bool changed = false;
        MVIndexSet merged;
        // Replaces a linear search per moved track with one walk of the playlist. If the same item
        // stands in a playlist twice, emplace keeps the first index. SIZE_MAX marks an unknown
        // item, and the caller's range check turns it away.
        size_t indexOf(const MVPlaylistItem* item)
        {
            if (!indexed) {
                indexed = true;
                const std::vector<MVPlaylistItemPtr>& items = playlist->items();
                indexByItem.reserve(items.size());
                for (size_t index = 0; index < items.size(); ++index) {
                    indexByItem.emplace(items[index].get(), index);
                }
            }
            const auto found = indexByItem.find(item);
            return found == indexByItem.end() ? SIZE_MAX : found->second;
        }
    };
    std::unordered_map<std::string, Touched> touched;
    std::unordered_map<std::string, MVPlaylistPtr> playlistsByIdentifier;
    for (const MVPlaylistPtr& playlist : m_host.metadataResolverPlaylists()) {
        if (playlist) {
            playlistsByIdentifier.emplace(playlist->playlistID(), playlist);
        }
    }
    const MVPlaylistPtr selected = m_host.metadataResolverSelectedPlaylist();
    std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr> selectedReplacements;
    std::unordered_map<const MVPlaylistItem*, const MVPlaylistItem*> originOfMerged;
    std::unordered_set<const MVPlaylistItem*> reloadOrigins;
    // The replaced items stay alive for the length of the pass: their addresses key the maps.
    std::vector<MVPlaylistItemPtr> keptAlive;

    // A pass ends after about a third of a frame (the rows and the save follow); what is left
    // follows on the next turn, so that a large burst of results never freezes the window.
    const auto passStart = std::chrono::steady_clock::now();
    size_t handled = 0;
    for (Resolved& resolved : batch) {
        // At least one result is handled before the time is looked at, so a pass always makes
        // headway even if a single file takes longer than the limit.
        if (handled > 0 && std::chrono::steady_clock::now() - passStart > std::chrono::milliseconds(5)) {
            break;
        }
        ++handled;
        if (resolved.generation != m_resolutionGeneration) {
            continue;
        }
        const auto pending = m_pendingRequestsByKey.find(resolved.key);
        std::vector<Request> requests;
        if (pending != m_pendingRequestsByKey.end()) {
            // The requests are taken out before merging and the key is freed below, so a request
            // made after this pass starts a fresh probe.
            requests = std::move(pending->second);
            m_pendingRequestsByKey.erase(pending);
        }
        m_activeKeys.erase(resolved.key);
        m_interactiveKeys.erase(resolved.key);
        {
            // Requests made after the queue took the list: merged below, on this thread.
            std::lock_guard lock(m_prebuildMutex);
            m_prebuildRequests.erase(resolved.key);
        }
        for (const Request& request : requests) {
            const auto playlistFound = playlistsByIdentifier.find(request.playlistIdentifier);
            if (playlistFound == playlistsByIdentifier.end()) {
                continue; // the playlist was deleted
            }
            Touched& entry = touched[request.playlistIdentifier];
            if (!entry.playlist) {
                entry.playlist = playlistFound->second;
            }
            const std::vector<MVPlaylistItemPtr>& items = entry.playlist->items();
            // By identity first (the item or what replaced it), at the index named, then anywhere.
            const MVPlaylistItemPtr current = m_host.metadataResolverCurrentSuccessor(request.item);
            int64_t index = MVNotFound;
            const int64_t preferred = request.preferredTrackIndex;
            const bool preferredInRange = preferred >= 0 && preferred < int64_t(items.size());
            if (preferredInRange && items[size_t(preferred)] == current) {
                index = preferred;
            } else if (const size_t byIdentity = entry.indexOf(current.get()); byIdentity < items.size()) {
                index = int64_t(byIdentity);
            } else {
                // The track itself is gone: a track of the same file and channel stands in.
                const MVPlaylistItemPtr probe
                    = playlistItemForFileURL(request.fileURL, request.item, request.item, *resolved.record, {});
                if (preferredInRange && MVPlaylistItemMatchesPlaybackIdentity(items[size_t(preferred)], probe)) {
                    index = preferred;
                } else {
                    for (size_t candidate = 0; candidate < items.size(); ++candidate) {
                        if (MVPlaylistItemMatchesPlaybackIdentity(items[candidate], probe)) {
                            index = int64_t(candidate);
                            break;
                        }
                    }
                }
            }
            if (index == MVNotFound) {
                continue;
            }
            // A counted pointer, not a reference into the list: replacing the item below must not
            // free it while it is still being used.
            const MVPlaylistItemPtr target = items[size_t(index)];
            const Prebuilt* prebuilt = nullptr;
            // A prebuilt item was made from the item in the request. If the track holds another by
            // now, using it would undo the change that came between, so the merge is done again
            // from the present item.
            if (target == request.item) {
                for (const Prebuilt& candidate : resolved.prebuilt) {
                    // The file is compared too, since a prebuilt item also carries facts taken
                    // from the URL it was built for.
                    if (candidate.item == target && candidate.fileURL == request.fileURL) {
                        prebuilt = &candidate;
                        break;
                    }
                }
            }
            MVPlaylistItemPtr merged;
            if (prebuilt) {
                merged = prebuilt->merged;
                if (!merged) {
                    continue; // nothing new: no write, no save
                }
            } else {
                merged = mv_mergedItemOnThisThread(request, target, resolved);
                if (!merged || merged == target || merged->isSemanticallyEqualToPlaylistItem(target)) {
                    continue; // nothing new: no write, no save
                }
            }

            entry.playlist->replaceItemAtIndex(size_t(index), merged);
            if (entry.indexed) {
                // The map must follow the replacement, or a later request for the same track would
                // look up the new item and not find it.
                entry.indexByItem.erase(target.get());
                entry.indexByItem[merged.get()] = size_t(index);
            }
            entry.changed = true;
            entry.merged.insert(index);
            // Lets a later request that still names the old item reach the new one through the
            // host's successor lookup.
            m_host.metadataResolverRecordReplacement(target, merged);
            // If the old item were freed now, a new one could be given the same address and be
            // mistaken for it in the maps.
            keptAlive.push_back(target);
            if (entry.playlist == selected) {
                // A track merged twice in one pass (a → b → c) is shown as a → c.
                const auto mergedBefore = originOfMerged.find(target.get());
                // For a → b the maps hold a → b and b came from a. When b then becomes c, the
                // origin found is a, so its entry is overwritten with c and c is noted as coming
                // from a.
                const MVPlaylistItem* origin
                    = mergedBefore == originOfMerged.end() ? target.get() : mergedBefore->second;
                selectedReplacements[origin] = merged;
                originOfMerged[merged.get()] = origin;
                if (request.refreshVisibleTrack) {
                    reloadOrigins.insert(origin);
                }
            }
        }
    }

    // With 10 results and 3 handled, the last 7 go back in front of anything that arrived
    // meanwhile, so their order is kept.
    if (handled < batch.size()) {
        bool wasEmpty = false;
        {
            std::lock_guard lock(m_inboxMutex);
            wasEmpty = m_inbox.empty();
            m_inbox.insert(m_inbox.begin(), std::make_move_iterator(batch.begin() + std::ptrdiff_t(handled)),
                std::make_move_iterator(batch.end()));
        }
        // If results came in during the pass, the first of them has already posted a pass, which
        // will take these as well. Otherwise one is posted here directly, without the usual wait
        // between passes.
        if (wasEmpty) {
            MVDispatchQueue::main()->async([weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->mv_applyResolvedBatch();
                }
            });
        }
    }

    bool changed = false;
    for (const auto& [identifier, entry] : touched) {
        changed = changed || entry.changed;
    }
    // When the pass ends, the replaced items and the records are let go of on the metadata
    // queue: a pass may free a thousand items, which is no work for the interface thread.
    struct Release {
        MVDispatchQueuePtr queue;
        // These are references, so the guard must be declared after the vectors it empties: locals
        // are destroyed in reverse order and its destructor has to run while both still exist.
        std::vector<MVPlaylistItemPtr>& items;
        std::vector<Resolved>& batch;
        size_t handled;
        ~Release()
        {
            // Runs on both ways out below, after the host has been told. Just the handled results
            // are taken, since the rest were moved back to the inbox.
            auto released = std::make_shared<std::pair<std::vector<MVPlaylistItemPtr>, std::vector<Resolved>>>(
                std::move(items), std::vector<Resolved>());
            released->second.reserve(handled);
            std::move(batch.begin(), batch.begin() + std::ptrdiff_t(handled), std::back_inserter(released->second));
            queue->async([released = std::move(released)]() mutable { released.reset(); });
        }
    } release{m_queue, keptAlive, batch, handled};
    // Without a replacement the host is not called, so nothing is saved or redrawn for a pass that
    // found only known facts.
    if (!changed) {
        return;
    }
    if (!selectedReplacements.empty()) {
        std::vector<MVPlaylistItemPtr> reload;
        reload.reserve(reloadOrigins.size());
        for (const MVPlaylistItem* origin : reloadOrigins) {
            // Looked up at the end of the pass, so a track merged twice is reloaded with its final
            // item. Every origin in this set was given a replacement before it was added.
            reload.push_back(selectedReplacements[origin]);
        }
        // Comes before a possible re-sort, so that the host knows the new items before their order
        // changes.
        m_host.metadataResolverDidReplaceSelectedPlaylistItems(selectedReplacements, reload);
        if (m_host.metadataResolverSelectedPlaylistIsSorted()) {
            mv_scheduleResortIfNeeded();
        }
    }
    // The plain pointers are good for the length of the host call, because the touched entries
    // still hold the playlists.
    std::vector<std::pair<const MVPlaylist*, MVIndexSet>> merges;
    for (const auto& [identifier, entry] : touched) {
        if (entry.changed) {
            merges.emplace_back(entry.playlist.get(), entry.merged);
        }
    }
    m_host.metadataResolverDidMergeItems(merges);
}

// New titles or lengths can put a sorted playlist out of order. The first change re-sorts at once,
// and further ones are gathered until the interval has passed, so rows do not jump with each pass.
void MVMetadataResolver::mv_scheduleResortIfNeeded()
{
    if (m_resortScheduled) {
        return; // the re-sort already scheduled takes these items too
    }
    const double now = m_configuration.clock();
    // With an interval of 2 seconds and a last re-sort at 10, a call at 10.5 is put off by 1.5
    // seconds, and one at 12 or later sorts immediately.
    const double due = m_lastResortTime + kSortedPlaylistResortInterval;
    auto resort = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Cleared before the checks, so a re-sort that turns out not to be wanted does not block
        // later ones. The playlist may have been switched or unsorted while this waited.
        self->m_resortScheduled = false;
        if (self->mv_terminating() || !self->m_host.metadataResolverSelectedPlaylistIsSorted()) {
            return;
        }
        self->m_lastResortTime = self->m_configuration.clock();
        ++self->m_resortCount;
        self->m_host.metadataResolverResortSelectedPlaylist();
    };
    if (now >= due) {
        m_lastResortTime = now;
        ++m_resortCount;
        m_host.metadataResolverResortSelectedPlaylist();
        return;
    }
    // Set before the block is handed over: a scheduler that ran it straight away would otherwise
    // have the flag set again after the block cleared it, and no re-sort would follow.
    m_resortScheduled = true;
    m_configuration.scheduler(due - now, std::move(resort));
}

// Refresh

void MVMetadataResolver::refreshStoredMetadataForAllPlaylists()
{
    if (mv_terminating()) {
        return;
    }
    // Taking a new number ends an earlier scan, both its walk on the queue and its slices on the
    // main thread. Requests it has already filed still go ahead.
    const uint64_t scan = ++m_scanGeneration;
    // Only the playlists' item lists are copied here (pointers); the candidates are built and
    // their files located on the metadata queue.
    struct Snapshot {
        std::string playlistIdentifier;
        std::vector<MVPlaylistItemPtr> items;
    };
    auto snapshots = std::make_shared<std::vector<Snapshot>>();
    size_t count = 0;
    for (const MVPlaylistPtr& playlist : m_host.metadataResolverPlaylists()) {
        if (playlist && !playlist->items().empty()) {
            // Copying the list keeps the items alive and the indexes stable for the scan, whatever
            // happens to the playlist. An index out of date by the merge is put right there by the
            // search for the item.
            snapshots->push_back(Snapshot{playlist->playlistID(), playlist->items()});
            count += playlist->items().size();
        }
    }
    if (count == 0) {
        return;
    }
    std::weak_ptr<MVMetadataResolver> weak = weak_from_this();
    m_queue->async([weak, snapshots, scan] {
        auto self = weak.lock();
        if (!self || self->m_shutDown || self->m_scanGeneration != scan) {
            return;
        }
        auto stale = std::make_shared<std::vector<Request>>();
        size_t examined = 0;
        for (const Snapshot& snapshot : *snapshots) {
            for (size_t index = 0; index < snapshot.items.size(); ++index) {
                // The check is made at items 256, 512 and so on, which keeps it cheap while an
                // outdated scan still stops early.
                if ((++examined & 255) == 0 && (self->m_shutDown || self->m_scanGeneration != scan)) {
                    return; // a newer scan took over
                }
                const MVPlaylistItemPtr& item = snapshot.items[index];
                if (!item || !MVPlaylistItemNeedsMetadataRefresh(item)) {
                    continue;
                }
                const std::optional<MVURL> url = item->resolvedFileURL();
                if (!url) {
                    continue;
                }
                stale->push_back(Request{*url, item, snapshot.playlistIdentifier, int64_t(index), true});
            }
        }
        // Lets go of the copied lists on this queue before the result goes to the main thread; the
        // stale requests hold their own items.
        snapshots->clear();
        if (stale->empty()) {
            return;
        }
        MVDispatchQueue::main()->async([weak, stale, scan] {
            if (auto self = weak.lock()) {
                self->mv_enqueueRefreshCandidates(stale, 0, scan);
            }
        });
    });
}

// Files the stale items as background requests, one slice per turn of the main queue. The scan
// number is compared at each turn, so a newer refresh also stops an older one that is halfway
// through.
void MVMetadataResolver::mv_enqueueRefreshCandidates(
    std::shared_ptr<std::vector<Request>> candidates, size_t start, uint64_t scan)
{
    if (mv_terminating() || m_scanGeneration != scan) {
        return;
    }
    // A slice per turn keeps a large library's first refresh from stalling the interface.
    const size_t end = std::min(candidates->size(), start + m_configuration.refreshSliceSize);
    for (size_t index = start; index < end; ++index) {
        const Request& candidate = (*candidates)[index];
        // The last argument marks the request as not interactive: it goes to the metadata queue,
        // or joins a probe of the file already under way, and leaves the interactive queue free
        // for the user.
        mv_enqueue(candidate.fileURL, candidate.item, candidate.playlistIdentifier, candidate.preferredTrackIndex,
            candidate.refreshVisibleTrack, false);
    }
    if (end >= candidates->size()) {
        return;
    }
    MVDispatchQueue::main()->async([weak = weak_from_this(), candidates, end, scan] {
        if (auto self = weak.lock()) {
            self->mv_enqueueRefreshCandidates(candidates, end, scan);
        }
    });
}
