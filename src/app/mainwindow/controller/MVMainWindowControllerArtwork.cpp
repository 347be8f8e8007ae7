// The cover and ZUNO Mode: their presenter is made on the window's overlay and the artwork queue,
// reading what plays from playback itself; the cover's help text goes to the hover help.

#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkSources.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "platform/MVURL.h"

void MVMainWindowController::mv_configureArtworkPresenter()
{
    m_parts->artworkSources
        = std::make_unique<MVMainWindowArtworkSources>(*m_parts->playback, m_playbackSession, m_player);
    m_parts->artwork = std::make_unique<MVMainWindowArtworkPresenter>(*m_parts->artworkSources, m_termination,
        *m_parts->hoverHelp, m_chrome->zunoModeParticleView(), m_queues.artworkQueue);
    // The ZUNO Mode overlay moves with the timeline, fed by the artwork presenter itself.
    m_parts->artwork->setAudioReactiveSource(m_player, &m_appearance);
    connect(m_parts->timeline.get(), &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition,
        m_parts->artwork.get(), &MVMainWindowArtworkPresenter::feedAudioReactiveLevels);
}
