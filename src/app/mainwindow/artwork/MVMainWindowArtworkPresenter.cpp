/*
 * Shows the playing file's embedded picture on the cover and passes audio levels to the overlay. A
 * refresh chooses the URL, and the request turns it into a cache key, then answers from the cache
 * or queues a read whose result comes back through the main queue. applyArtworkData decides there
 * whether the result is still wanted. A request for another key and a clear both raise the request
 * identifier, which is what makes earlier loads stale.
 */
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"

#include <QVBoxLayout>

#include "app/mainwindow/artwork/MVArtworkLoading.h"
#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "foundation/MVLocalization.h"
#include "media/MVFFmpegDecoder.h"
#include "playback/MVAudioPlayer.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVZunoModeParticleView.h"

namespace {

std::optional<std::vector<uint8_t>> readEmbeddedArtwork(const MVURL& url)
{
    MVResult<std::optional<MVArtworkBytes>> result = MVFFmpegDecoder::embeddedArtworkDataForURL(url);
    // A failed read and a file without a picture both come out as none, so the loader caches
    // either as \"no picture\" and does not retry while that entry lasts.
    if (!result) {
        return std::nullopt;
    }
    return std::move(result.value());
}

constexpr double kArtworkBlockSize = 116;
constexpr double kArtworkBlockCornerRadius = 10;
constexpr int kArtworkImageInset = 4;
// The block's radius of 10 less the inset of 4, which keeps the two rounded outlines concentric.
constexpr double kArtworkInnerCornerRadius = 6;

} // namespace

MVMainWindowArtworkPresenter::MVMainWindowArtworkPresenter(MVMainWindowArtworkPresenterHost& host,
    const MVWindowTermination& termination, MVMainWindowHoverHelpPresenter& hoverHelp, MVZunoModeParticleView* overlay,
    MVDispatchQueuePtr artworkQueue, Reader reader, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_hoverHelp(hoverHelp)
    , m_overlay(overlay)
    , m_reader(reader ? std::move(reader) : Reader(readEmbeddedArtwork))
    , m_artworkDataCache(std::make_shared<MVArtworkDataCache>())
    , m_artworkQueue(artworkQueue ? std::move(artworkQueue) : MVDispatchQueue::createSerial(MVArtworkQueueLabel))
    , m_alive(std::make_shared<MVMainWindowArtworkPresenter*>(this))
{
}

MVMainWindowArtworkPresenter::~MVMainWindowArtworkPresenter()
{
    // Expires the weak pointers held by loads before the members go. Results are delivered on the
    // main queue, so one that runs later fails to lock and touches nothing.
    m_alive.reset();
}

QWidget* MVMainWindowArtworkPresenter::buildCoverArtworkBlock(QWidget* host)
{
    // m_coverContainer is a QPointer: it turns null when the block is destroyed, after which a new
    // one can be built.
    if (host == nullptr || m_coverContainer) {
        return nullptr;
    }
    auto* block = new MVFloatingGlassContainerView(kArtworkBlockCornerRadius, host);
    block->setObjectName("coverArtworkContainerView");
    block->setFixedSize(int(kArtworkBlockSize), int(kArtworkBlockSize));
    auto* cover = new MVArtworkCoverView(block->contentView());
    cover->setObjectName("coverArtworkView");
    cover->setCornerRadius(kArtworkInnerCornerRadius);
    auto* inset = new QVBoxLayout(block->contentView());
    inset->setContentsMargins(kArtworkImageInset, kArtworkImageInset, kArtworkImageInset, kArtworkImageInset);
    inset->addWidget(cover);
    const std::string help = MVLocalizedPair("当前歌曲封面", "Current track artwork");
    cover->setAccessibleName(QString::fromStdString(help));
    m_hoverHelp.setHoverHelpText(cover, help);
    m_coverContainer = block;
    m_cover = cover;
    return block;
}

void MVMainWindowArtworkPresenter::refreshDisplayedArtwork()
{
    const std::optional<MVURL> playerURL = m_host.artworkPresenterPlayerCurrentURL();
    if (m_host.artworkPresenterIsTuningForkPlaybackURL(playerURL)) {
        clearDisplayedArtwork();
        return;
    }
    const MVPlaylistItemPtr item = m_host.artworkPresenterCurrentPlaybackItem();
    std::optional<MVURL> url = item ? item->resolvedFileURL() : std::nullopt;
    // The player's URL stands in when the item has no resolved file, but the signature passed on
    // is still the item's.
    if (!url) {
        url = playerURL;
    }
    requestArtworkForURL(url, item ? item->metadataSignature() : std::nullopt);
}

void MVMainWindowArtworkPresenter::requestArtworkForURL(
    const std::optional<MVURL>& requestedURL, const std::optional<std::string>& requestedSignature)
{
    if (m_termination.isPreparing() || !requestedURL || !requestedURL->isFileURL()
        || m_host.artworkPresenterIsTuningForkPlaybackURL(requestedURL)) {
        clearDisplayedArtwork();
        return;
    }
    const std::optional<MVURL> url = MVNormalizedArtworkFileURL(requestedURL);
    std::string signature = requestedSignature.value_or(std::string());
    // An empty signature counts as missing; the key ends in a bare \"|\" only when none can be
    // computed either.
    if (signature.empty()) {
        signature = MVPlaylistItem::metadataSignatureForFileURL(url).value_or(std::string());
    }
    const std::optional<std::string> key = MVArtworkCacheKeyForURL(url, signature);
    if (!key) {
        clearDisplayedArtwork();
        return;
    }
    const MVArtworkCacheEntryPtr cached = m_artworkDataCache->objectForKey(*key);
    // The same key leaves the cover as it is, so repeated refreshes neither blank it nor queue a
    // second read.
    if (key == m_displayedArtworkCacheKey) {
        // Without an entry a load for this key is in flight, or its entry was evicted while the
        // picture still shows: nothing to do either way.
        if (cached) {
            applyArtworkData(cached, ++m_artworkRequestIdentifier, *key);
        }
        return;
    }
    // The identifier and the displayed key must be set before applyArtworkData is called below,
    // since it drops an entry that does not match both.
    const uint64_t request = ++m_artworkRequestIdentifier;
    m_displayedArtworkCacheKey = key;
    m_requestedArtworkCacheKey.reset();
    if (MVArtworkCoverView* cover = m_cover) {
        // Blanked at once, so the previous track's picture does not stand beside the new track
        // while its own loads.
        cover->setArtworkImage(QImage());
    }
    if (cached) {
        applyArtworkData(cached, request, *key);
        return;
    }
    // Set only while a load is outstanding; the result that lands, or a clear, resets it.
    m_requestedArtworkCacheKey = key;
    ++m_queuedLoads;
    std::weak_ptr<MVMainWindowArtworkPresenter*> weakPresenter = m_alive;
    // The job captures copies and the shared cache, not `this`, so it can finish after the
    // presenter is gone. The weak pointer is locked only back on the main queue.
    m_artworkQueue->async(
        [cache = m_artworkDataCache, reader = m_reader, fileURL = *url, cacheKey = *key, request, weakPresenter] {
            const std::optional<std::vector<uint8_t>> bytes = reader(fileURL);
            // An entry is stored even without bytes or after a failed decode. Its null image costs
            // 0, so only the count limit bounds such entries. A 512 x 512 picture at 32 bits costs
            // 1 MiB, so 32 of them fill the default cost limit well before the count of 96.
            auto entry = std::make_shared<MVArtworkCacheEntry>();
            if (bytes) {
                entry->image = MVDecodeArtworkImage(*bytes);
            }
            // Kept even when stale, so that going back to this track reads nothing.
            cache->setObject(entry, cacheKey, size_t(entry->image.sizeInBytes()));
            MVDispatchQueue::main()->async([weakPresenter, entry = MVArtworkCacheEntryPtr(entry), request, cacheKey] {
                if (const auto alive = weakPresenter.lock()) {
                    (*alive)->applyArtworkData(entry, request, cacheKey);
                }
            });
        });
}

void MVMainWindowArtworkPresenter::applyArtworkData(
    const MVArtworkCacheEntryPtr& entry, uint64_t requestIdentifier, const std::string& cacheKey)
{
    // The key alone would not do: going from A to B and back to A makes the key match the first
    // load again, while its identifier is two behind.
    if (m_termination.isPreparing() || requestIdentifier != m_artworkRequestIdentifier
        || m_displayedArtworkCacheKey != cacheKey) {
        return;
    }
    m_requestedArtworkCacheKey.reset();
    if (MVArtworkCoverView* cover = m_cover) {
        cover->setArtworkImage(entry ? entry->image : QImage());
    }
}

void MVMainWindowArtworkPresenter::clearDisplayedArtwork()
{
    // Loads already queued still run and fill the cache, but the raised identifier keeps them off
    // the cover. Resetting the displayed key makes the next request for the same file start afresh
    // instead of being taken as unchanged.
    ++m_artworkRequestIdentifier;
    m_requestedArtworkCacheKey.reset();
    m_displayedArtworkCacheKey.reset();
    if (MVArtworkCoverView* cover = m_cover) {
        cover->setArtworkImage(QImage());
    }
}

void MVMainWindowArtworkPresenter::setZunoModeEnabled(bool enabled)
{
    if (m_overlay) {
        m_overlay->setZunoModeEnabled(enabled);
    }
}

void MVMainWindowArtworkPresenter::feedAudioReactiveLevels()
{
    // Levels are read only with an appearance, its mode on and a source; otherwise an empty
    // snapshot is still passed on, so that the overlay falls silent instead of keeping the last
    // levels.
    applyAudioReactiveSnapshot(m_appearance != nullptr && m_appearance->zunoModeEnabled && m_levelsSource
            ? std::optional<MVAudioPlayerReactiveSnapshot>(m_levelsSource->currentAudioReactiveSnapshot())
            : std::nullopt);
}

void MVMainWindowArtworkPresenter::applyAudioReactiveSnapshot(
    const std::optional<MVAudioPlayerReactiveSnapshot>& snapshot)
{
    if (m_overlay) {
        m_overlay->applyAudioReactiveSnapshot(snapshot);
    }
    // Emitted even when the overlay is null or already destroyed.
    emit audioReactiveSnapshotApplied(snapshot.has_value());
}
