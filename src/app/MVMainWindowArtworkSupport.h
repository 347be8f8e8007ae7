#pragma once

// The main window's now-playing artwork: keeps the control panel's cover showing the picture
// embedded in the file that plays. The current item's file is looked up in the artwork cache
// (key: standardized path, "|", metadata signature); on a miss the picture is read and decoded
// on the serial artwork queue ("com.morvane.player.artwork") and handed back to the main
// queue, where only the newest request may change the cover (request identifier and displayed
// key must both still match). The tuning-fork tone, a missing or non-file URL and files
// without a usable picture show the placeholder; a file's outcome, picture or none, is cached.
//
// Owned by the main window controller, which answers the host's questions. Main thread only;
// loads touch only what they captured, the thread-safe cache and the reader.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MVArtworkDataCache.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "ui/panels/MVArtworkCoverView.h"

inline const std::string MVArtworkQueueLabel = "com.morvane.player.artwork";

class MVMainWindowArtworkSupport {
public:
    // What the controller answers and lends. Every member may be left empty (the neutral
    // answer: not terminating, not the tone, no cover, no item, no URL).
    struct Host {
        std::function<bool()> preparingForTermination;
        std::function<bool(const std::optional<MVURL>&)> isTuningForkPlaybackURL;
        std::function<MVArtworkCoverView*()> coverArtworkView;
        std::function<MVPlaylistItemPtr()> currentPlaybackItem;
        std::function<std::optional<MVURL>()> playerCurrentURL;
        // The controller's serial artwork queue; none: one of our own with the same label.
        MVDispatchQueuePtr artworkQueue;
    };
    // Reads a file's embedded picture bytes (any thread); none when it has none or cannot be
    // read. The default asks the decoder.
    using Reader = std::function<std::optional<std::vector<uint8_t>>(const MVURL&)>;

    explicit MVMainWindowArtworkSupport(Host host, Reader reader = {});
    ~MVMainWindowArtworkSupport();
    MVMainWindowArtworkSupport(const MVMainWindowArtworkSupport&) = delete;
    MVMainWindowArtworkSupport& operator=(const MVMainWindowArtworkSupport&) = delete;

    // Clears the cover while the tone is loaded; otherwise requests the current item's picture
    // (its resolved file, else the player's URL, with its signature).
    void refreshDisplayedArtwork();
    // A missing signature is computed from the file ("" when it cannot be).
    void requestArtworkForURL(const std::optional<MVURL>& url, const std::optional<std::string>& signature);
    // The only way a picture reaches the cover; stale results are dropped.
    void applyArtworkData(const MVArtworkCacheEntryPtr& entry, uint64_t requestIdentifier, const std::string& cacheKey);
    // Makes every load in flight stale and shows the placeholder.
    void clearDisplayedArtwork();

    uint64_t artworkRequestIdentifier() const { return m_artworkRequestIdentifier; }
    const std::optional<std::string>& displayedArtworkCacheKey() const { return m_displayedArtworkCacheKey; }
    const std::optional<std::string>& requestedArtworkCacheKey() const { return m_requestedArtworkCacheKey; }
    MVArtworkDataCache& artworkDataCache() { return *m_artworkDataCache; }
    const MVDispatchQueuePtr& artworkQueue() const { return m_artworkQueue; }
    // Loads queued so far (each reads the file once).
    uint64_t queuedLoadCount() const { return m_queuedLoads; }

private:
    MVArtworkCoverView* mv_cover() const;
    bool mv_preparingForTermination() const;

    Host m_host;
    Reader m_reader;
    std::shared_ptr<MVArtworkDataCache> m_artworkDataCache;
    MVDispatchQueuePtr m_artworkQueue;
    uint64_t m_artworkRequestIdentifier = 0;
    std::optional<std::string> m_displayedArtworkCacheKey;
    std::optional<std::string> m_requestedArtworkCacheKey;
    uint64_t m_queuedLoads = 0;
    // Loads hold this weakly: a result whose support is gone is dropped.
    std::shared_ptr<MVMainWindowArtworkSupport*> m_alive;
};
