// The control panel's cover of what plays and the ZUNO Mode overlay, wired into the interface
// refresh and the timeline.

#include <QVBoxLayout>

#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

// Connects cover artwork and the particle overlay to the rest of the window through callbacks, and
// builds the framed cover for the control panel. The artwork support object gets a Host of lambdas
// through which it asks the controller for the player, the current item and the cover view at the
// moment of use. The refresh hooks then lead back into that object and into the overlay.
void MVMainWindowController::mv_configureArtworkAndZunoHooks()
{
    MVMainWindowArtworkSupport::Host host;
    // The queue is the one value read right now, so m_queues must be filled before this method
    // runs. The other entries are lambdas and can be set before the views or the player exist.
    host.artworkQueue = m_queues.artworkQueue;
    host.preparingForTermination = [this] { return m_preparingForTermination; };
    host.isTuningForkPlaybackURL = [this](const std::optional<MVURL>& url) { return isTuningForkPlaybackURL(url); };
    host.coverArtworkView = [this] { return coverArtworkView(); };
    host.currentPlaybackItem = [this] { return currentPlaybackItem(); };
    host.playerCurrentURL = [this] { return m_player ? m_player->currentURL() : std::nullopt; };
    m_artworkSupport = std::make_unique<MVMainWindowArtworkSupport>(std::move(host));

    m_refreshHooks.refreshDisplayedArtwork = [this] { m_artworkSupport->refreshDisplayedArtwork(); };
    m_refreshHooks.setZunoModeEnabled = [this](bool enabled) {
        // The overlay is looked up on every call, because the chrome or its particle view may be
        // absent. The change is then dropped and not kept for later.
        if (MVZunoModeParticleView* overlay = m_chrome ? m_chrome->zunoModeParticleView() : nullptr) {
            overlay->setZunoModeEnabled(enabled);
        }
    };
    m_refreshHooks.applyAudioReactiveSnapshot = [this](const std::optional<MVAudioPlayerReactiveSnapshot>& snapshot) {
        if (MVZunoModeParticleView* overlay = m_chrome ? m_chrome->zunoModeParticleView() : nullptr) {
            overlay->applyAudioReactiveSnapshot(snapshot);
        }
    };
}

namespace {

constexpr double kArtworkBlockSize = 116;
constexpr double kArtworkBlockCornerRadius = 10;
// An inset of 4 on each side leaves 116 - 2 * 4 = 108 for the cover. The inner radius of 6 is the
// outer 10 less the same 4, which keeps the two curves concentric, so change these together.
constexpr int kArtworkImageInset = 4;
constexpr double kArtworkInnerCornerRadius = 6;

} // namespace

QWidget* MVMainWindowController::mv_buildCoverArtworkBlock(QWidget* host)
{
    // A second call returns null and not the block built earlier, so a caller must not take null
    // to mean that there is no cover.
    if (host == nullptr || controlPanelViews().coverArtworkView) {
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
    if (m_refreshHooks.setHoverHelpText) {
        m_refreshHooks.setHoverHelpText(cover, help);
    }
    controlPanelViews().coverArtworkContainerView = block;
    // Storing the cover here is what arms the check at the top against a second build.
    controlPanelViews().coverArtworkView = cover;
    return block;
}
