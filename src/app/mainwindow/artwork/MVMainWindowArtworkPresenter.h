#pragma once

// The main window's now-playing artwork and ZUNO Mode overlay. The control panel's cover shows
// the picture embedded in the file that plays: the current item's file is looked up in the
// artwork cache (key: standardized path, "|", metadata signature); on a miss the picture is read
// and decoded on the serial artwork queue ("com.morvane.player.artwork") and handed back to the
// main queue, where only the newest request may change the cover (request identifier and
// displayed key must both still match). The tuning-fork tone, a missing or non-file URL and
// files without a usable picture show the placeholder; a file's outcome, picture or none, is
// cached. The overlay is switched with the mode and fed the player's levels.
//
// GUI thread only; loads touch only what they captured, the thread-safe cache and the reader. The
// host, the termination and the hover help outlive the presenter; a result that arrives after the
// presenter is gone is dropped.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/artwork/MVArtworkDataCache.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerMeters.h"
#include "ui/panels/MVArtworkCoverView.h"

class MVAudioPlayer;
class MVMainWindowHoverHelpPresenter;
struct MVMainWindowAppearanceState;
class MVWindowTermination;
class MVZunoModeParticleView;

inline const std::string MVArtworkQueueLabel = "com.morvane.player.artwork";

class MVMainWindowArtworkPresenterHost {
public:
    virtual ~MVMainWindowArtworkPresenterHost() = default;
    virtual bool artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>& url) const = 0;
    // What plays (none: nothing), and the URL the player has loaded.
    virtual MVPlaylistItemPtr artworkPresenterCurrentPlaybackItem() const = 0;
    virtual std::optional<MVURL> artworkPresenterPlayerCurrentURL() const = 0;
};

class MVMainWindowArtworkPresenter : public QObject {
    Q_OBJECT

public:
    // Reads a file's embedded picture bytes (any thread); none when it has none or cannot be
    // read. The default asks the decoder.
    using Reader = std::function<std::optional<std::vector<uint8_t>>(const MVURL&)>;

    // `artworkQueue`: the application's serial artwork queue; none: one of our own with the same
    // label. `overlay` (may be null) is the window's ZUNO Mode overlay; the cover's help text goes
    // to `hoverHelp`.
    MVMainWindowArtworkPresenter(MVMainWindowArtworkPresenterHost& host, const MVWindowTermination& termination,
        MVMainWindowHoverHelpPresenter& hoverHelp, MVZunoModeParticleView* overlay,
        MVDispatchQueuePtr artworkQueue = nullptr, Reader reader = {}, QObject* parent = nullptr);
    ~MVMainWindowArtworkPresenter() override;

    // The 116-point glass block with the cover, for the control panel's layout to place; null
    // without a host or once built.
    QWidget* buildCoverArtworkBlock(QWidget* host);
    QWidget* coverArtworkContainerView() const { return m_coverContainer; }
    // The cover the pictures go to, null until one is built or set.
    MVArtworkCoverView* coverArtworkView() const { return m_cover; }
    void setCoverArtworkView(MVArtworkCoverView* cover) { m_cover = cover; }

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

    // ZUNO Mode: the overlay fades in or out with the mode.
    void setZunoModeEnabled(bool enabled);
    // The player whose levels feed the overlay while the window's appearance has ZUNO Mode on.
    void setAudioReactiveSource(
        std::shared_ptr<const MVAudioPlayer> player, const MVMainWindowAppearanceState* appearance)
    {
        m_levelsSource = std::move(player);
        m_appearance = appearance;
    }
    // Feeds the overlay the source's levels now, silence while the mode is off (the timeline
    // calls for it as it moves).
    void feedAudioReactiveLevels();
    // Feeds the overlay the player's levels (none: silence, as while the mode is off).
    void applyAudioReactiveSnapshot(const std::optional<MVAudioPlayerReactiveSnapshot>& snapshot);

signals:
    // The overlay was fed; `withLevels` is false for silence.
    void audioReactiveSnapshotApplied(bool withLevels);

private:
    MVMainWindowArtworkPresenterHost& m_host;
    // Once termination began nothing is requested and no result lands.
    const MVWindowTermination& m_termination;
    MVMainWindowHoverHelpPresenter& m_hoverHelp;
    QPointer<MVZunoModeParticleView> m_overlay;
    std::shared_ptr<const MVAudioPlayer> m_levelsSource;
    const MVMainWindowAppearanceState* m_appearance = nullptr;
    QPointer<QWidget> m_coverContainer;
    QPointer<MVArtworkCoverView> m_cover;
    Reader m_reader;
    std::shared_ptr<MVArtworkDataCache> m_artworkDataCache;
    MVDispatchQueuePtr m_artworkQueue;
    uint64_t m_artworkRequestIdentifier = 0;
    std::optional<std::string> m_displayedArtworkCacheKey;
    std::optional<std::string> m_requestedArtworkCacheKey;
    uint64_t m_queuedLoads = 0;
    // Loads hold this weakly: a result whose presenter is gone is dropped.
    std::shared_ptr<MVMainWindowArtworkPresenter*> m_alive;
};
