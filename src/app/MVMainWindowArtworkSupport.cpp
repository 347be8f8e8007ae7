/*
 * Turns the playing file into a cover picture: it picks a URL and signature, derives a cache key,
 * then applies the cached entry or queues a read. Queued reads end in the same apply method as
 * cached entries. The request counter and the displayed key tie the steps together: a new request
 * or a clear advances the counter, which makes earlier loads stale.
 */
#include "app/MVMainWindowArtworkSupport.h"

#include "app/MVArtworkLoading.h"
#include "media/MVFFmpegDecoder.h"

namespace {

std::optional<std::vector<uint8_t>> readEmbeddedArtwork(const MVURL& url)
{
    // A failed read and a file without a picture both come back as none, so the loader caches
    // either one as an entry with a null image.
    MVResult<std::optional<MVArtworkBytes>> result = MVFFmpegDecoder::embeddedArtworkDataForURL(url);
    if (!result) {
        return std::nullopt;
    }
    return std::move(result.value());
}

} // namespace

// The queue is read from `m_host` because the parameter has already been moved from; this relies
// on `m_host` being declared before `m_artworkQueue`.
MVMainWindowArtworkSupport::MVMainWindowArtworkSupport(Host host, Reader reader)
    : m_host(std::move(host))
    , m_reader(reader ? std::move(reader) : Reader(readEmbeddedArtwork))
    , m_artworkDataCache(std::make_shared<MVArtworkDataCache>())
    , m_artworkQueue(m_host.artworkQueue ? m_host.artworkQueue : MVDispatchQueue::createSerial(MVArtworkQueueLabel))
    , m_alive(std::make_shared<MVMainWindowArtworkSupport*>(this))
{
}

MVMainWindowArtworkSupport::~MVMainWindowArtworkSupport()
{
    // Loads hold only weak references, so this expires them. Destruction belongs on the main
    // thread: a delivery that has locked its reference keeps the stored pointer alive, not the
    // object it points to.
    m_alive.reset();
}

MVArtworkCoverView* MVMainWindowArtworkSupport::mv_cover() const
{
    return m_host.coverArtworkView ? m_host.coverArtworkView() : nullptr;
}

bool MVMainWindowArtworkSupport::mv_preparingForTermination() const
{
    return m_host.preparingForTermination && m_host.preparingForTermination();
}

void MVMainWindowArtworkSupport::refreshDisplayedArtwork()
{
    const std::optional<MVURL> playerURL = m_host.playerCurrentURL ? m_host.playerCurrentURL() : std::nullopt;
    if (m_host.isTuningForkPlaybackURL && m_host.isTuningForkPlaybackURL(playerURL)) {
        clearDisplayedArtwork();
        return;
    }
    const MVPlaylistItemPtr item = m_host.currentPlaybackItem ? m_host.currentPlaybackItem() : nullptr;
    std::optional<MVURL> url = item ? item->resolvedFileURL() : std::nullopt;
    if (!url) {
        url = playerURL;
    }
    requestArtworkForURL(url, item ? item->metadataSignature() : std::nullopt);
}

void MVMainWindowArtworkSupport::requestArtworkForURL(
    const std::optional<MVURL>& requestedURL, const std::optional<std::string>& requestedSignature)
{
    if (mv_preparingForTermination() || !requestedURL || !requestedURL->isFileURL()
        || (m_host.isTuningForkPlaybackURL && m_host.isTuningForkPlaybackURL(requestedURL))) {
        clearDisplayedArtwork();
        return;
    }
    const std::optional<MVURL> url = MVNormalizedArtworkFileURL(requestedURL);
    std::string signature = requestedSignature.value_or(std::string());
    if (signature.empty()) {
        signature = MVPlaylistItem::metadataSignatureForFileURL(url).value_or(std::string());
    }
    const std::optional<std::string> key = MVArtworkCacheKeyForURL(url, signature);
    if (!key) {
        clearDisplayedArtwork();
        return;
    }
    const MVArtworkCacheEntryPtr cached = m_artworkDataCache->objectForKey(*key);
    if (key == m_displayedArtworkCacheKey) {
        // Without an entry a load for this key is in flight, or its entry was evicted while the
        // picture still shows: nothing to do either way.
        if (cached) {
            // An entry can already be cached while its delivery still waits on the main queue. The
            // new identifier makes that delivery stale, and the picture is applied here instead.
            applyArtworkData(cached, ++m_artworkRequestIdentifier, *key);
        }
        return;
    }
    // The identifier and key are set before anything is applied because applyArtworkData compares
    // against both. The cover is blanked next, so the previous track's picture doesn't stay up
    // while the new one loads.
    const uint64_t request = ++m_artworkRequestIdentifier;
    m_displayedArtworkCacheKey = key;
    m_requestedArtworkCacheKey.reset();
    if (MVArtworkCoverView* cover = mv_cover()) {
        cover->setArtworkImage(QImage());
    }
    if (cached) {
        applyArtworkData(cached, request, *key);
        return;
    }
    m_requestedArtworkCacheKey = key;
    ++m_queuedLoads;
    std::weak_ptr<MVMainWindowArtworkSupport*> weakSupport = m_alive;
    // The load captures copies and a share of the cache rather than `this`, so it can outlive this
    // object and still finish.
    m_artworkQueue->async(
        [cache = m_artworkDataCache, reader = m_reader, fileURL = *url, cacheKey = *key, request, weakSupport] {
            const std::optional<std::vector<uint8_t>> bytes = reader(fileURL);
            auto entry = std::make_shared<MVArtworkCacheEntry>();
            if (bytes) {
                entry->image = MVDecodeArtworkImage(*bytes);
            }
            // Kept even when stale, so that going back to this track reads nothing.
            cache->setObject(entry, cacheKey, size_t(entry->image.sizeInBytes()));
            MVDispatchQueue::main()->async([weakSupport, entry = MVArtworkCacheEntryPtr(entry), request, cacheKey] {
                if (const auto alive = weakSupport.lock()) {
                    (*alive)->applyArtworkData(entry, request, cacheKey);
                }
            });
        });
}

void MVMainWindowArtworkSupport::applyArtworkData(
    const MVArtworkCacheEntryPtr& entry, uint64_t requestIdentifier, const std::string& cacheKey)
{
    // If track A is requested as 5 and track B as 6 before A's load ends, A's result arrives
    // carrying 5 and is dropped.
    if (mv_preparingForTermination() || requestIdentifier != m_artworkRequestIdentifier
        || m_displayedArtworkCacheKey != cacheKey) {
        return;
    }
    m_requestedArtworkCacheKey.reset();
    if (MVArtworkCoverView* cover = mv_cover()) {
        cover->setArtworkImage(entry ? entry->image : QImage());
    }
}

void MVMainWindowArtworkSupport::clearDisplayedArtwork()
{
    ++m_artworkRequestIdentifier;
    m_requestedArtworkCacheKey.reset();
    // Without this reset, the next request for the same file would take the same-key branch and,
    // if its entry had been evicted, leave the placeholder showing.
    m_displayedArtworkCacheKey.reset();
    if (MVArtworkCoverView* cover = mv_cover()) {
        cover->setArtworkImage(QImage());
    }
}
