/*
 * Looks up file locations in batches on a background queue and keeps the answers by item address.
 * fileURLForItem answers from m_entries or queues the item; mv_scheduleBatch sends one batch at a
 * time, and mv_land stores its results on the main queue and starts the next. Only m_entries is
 * read from other threads, under the mutex; the pending list, request map and counters belong to
 * the GUI thread.
 */
#include "ui/tracktable/MVTrackResolvedFileCache.h"

#include "tracklist/MVTrackDisplayTexts.h"

namespace {
// Items resolved per trip to the background queue: small enough to land results while a long
// list is still being resolved.
constexpr size_t kBatchSize = 256;
} // namespace

std::shared_ptr<MVTrackResolvedFileCache> MVTrackResolvedFileCache::create(Resolver resolver, MVDispatchQueuePtr queue)
{
    // The object must be held by a shared_ptr from the start, because mv_scheduleBatch relies on
    // weak_from_this.
    std::shared_ptr<MVTrackResolvedFileCache> cache(new MVTrackResolvedFileCache());
    cache->m_resolver
        = resolver ? std::move(resolver) : Resolver([](const MVPlaylistItem& item) { return item.resolvedFileURL(); });
    cache->m_queue = queue ? std::move(queue) : MVDispatchQueue::createSerial("com.morvane.player.tracks.files");
    return cache;
}

std::optional<MVURL> MVTrackResolvedFileCache::knownFileURLForItem(const MVPlaylistItem& item) const
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(&item);
        // An expired entry belonged to another item that lived at the same address.
        if (found != m_entries.end() && found->second.moved && !found->second.item.expired()) {
            return found->second.resolved;
        }
    }
    return MVTrackStoredFileURL(&item);
}

bool MVTrackResolvedFileCache::hasResolvedItem(const MVPlaylistItem& item) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(&item);
    return found != m_entries.end() && !found->second.item.expired();
}

std::optional<MVURL> MVTrackResolvedFileCache::fileURLForItem(const MVPlaylistItemPtr& item)
{
    if (!item) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(item.get());
        if (found != m_entries.end() && !found->second.item.expired()) {
            return found->second.moved ? found->second.resolved : MVTrackStoredFileURL(item.get());
        }
    }
    // An item painted several times before its answer lands is queued once. The queue and the
    // batch hold it strongly, so its address cannot be reused meanwhile.
    if (m_requested.emplace(item.get(), true).second) {
        m_pending.push_back(item);
        mv_scheduleBatch();
    }
    return MVTrackStoredFileURL(item.get());
}

void MVTrackResolvedFileCache::removeAll()
{
    // Results of a batch already under way will carry the old number and be dropped by mv_land.
    ++m_generation;
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_pending.clear();
    m_requested.clear();
}

void MVTrackResolvedFileCache::mv_scheduleBatch()
{
    if (m_batchScheduled || m_pending.empty()) {
        return;
    }
    m_batchScheduled = true;
    // The first request leaves at once, alone: 600 new items asked for in one go travel as 1, 256,
    // 256 and 87.
    const size_t count = std::min(kBatchSize, m_pending.size());
    std::vector<MVPlaylistItemPtr> batch(m_pending.begin(), m_pending.begin() + ptrdiff_t(count));
    m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(count));
    const std::weak_ptr<MVTrackResolvedFileCache> weak = weak_from_this();
    const Resolver resolver = m_resolver;
    const uint64_t generation = m_generation;
    // The task works on copies and a weak pointer, so slow disk access neither holds the mutex nor
    // keeps the cache alive.
    m_queue->async([weak, resolver, generation, batch = std::move(batch)] {
        std::vector<std::pair<MVPlaylistItemPtr, std::optional<MVURL>>> results;
        results.reserve(batch.size());
        for (const MVPlaylistItemPtr& item : batch) {
            results.emplace_back(item, resolver(*item));
        }
        MVDispatchQueue::main()->async([weak, generation, results = std::move(results)]() mutable {
            if (const auto cache = weak.lock()) {
                cache->mv_land(generation, std::move(results));
            }
        });
    });
}

void MVTrackResolvedFileCache::mv_land(
    uint64_t generation, std::vector<std::pair<MVPlaylistItemPtr, std::optional<MVURL>>> results)
{
    // Cleared even for an outdated batch; otherwise requests made after removeAll would never be
    // sent.
    m_batchScheduled = false;
    std::vector<MVPlaylistItemPtr> moved;
    if (generation == m_generation) {
        std::lock_guard lock(m_mutex);
        for (auto& [item, url] : results) {
            m_requested.erase(item.get());
            Entry entry;
            entry.item = item;
            // A resolver that finds nothing also counts as moved when a stored URL exists, so
            // callers then get no URL.
            entry.moved = url != MVTrackStoredFileURL(item.get());
            if (entry.moved) {
                entry.resolved = std::move(url);
                moved.push_back(item);
            }
            m_entries[item.get()] = std::move(entry);
        }
        // Entries of items nobody holds any more are dropped now and then.
        if (m_entries.size() >= m_sweepThreshold) {
            std::erase_if(m_entries, [](const auto& entry) { return entry.second.item.expired(); });
            m_sweepThreshold = std::max<size_t>(1024, m_entries.size() * 2);
        }
    }
    mv_scheduleBatch();
    if (!moved.empty()) {
        // Emitted after the mutex is released, so a slot may call back into the cache without
        // deadlock.
        emit itemsResolved(moved);
    }
}
