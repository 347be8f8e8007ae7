// The cover and ZUNO Mode's wiring: it makes their presenter on the window's overlay and the
// artwork queue, and answers what plays; the cover's help text goes to the hover help.

#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "platform/MVURL.h"

struct MVMainWindowController::Parts::ArtworkWiring final : Wiring, MVMainWindowArtworkPresenterHost {
    explicit ArtworkWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>& url) const override
    {
        return m_controller.m_parts->playback->isTuningForkPlaybackURL(url);
    }
    MVPlaylistItemPtr artworkPresenterCurrentPlaybackItem() const override
    {
        return m_controller.m_playbackSession.playingItem();
    }
    std::optional<MVURL> artworkPresenterPlayerCurrentURL() const override
    {
        return m_controller.m_player ? m_controller.m_player->currentURL() : std::nullopt;
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureArtworkPresenter()
{
    Parts::ArtworkWiring& wiring = m_parts->addWiring(std::make_unique<Parts::ArtworkWiring>(*this));
    m_parts->artwork = std::make_unique<MVMainWindowArtworkPresenter>(
        wiring, m_termination, *m_parts->hoverHelp, m_chrome->zunoModeParticleView(), m_queues.artworkQueue);
    // The ZUNO Mode overlay moves with the timeline, fed by the artwork presenter itself.
    m_parts->artwork->setAudioReactiveSource(m_player, &m_appearance);
    connect(m_parts->timeline.get(), &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition,
        m_parts->artwork.get(), &MVMainWindowArtworkPresenter::feedAudioReactiveLevels);
}
