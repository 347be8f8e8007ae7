// The one refresh that brings the main window in line with the player, the playlists and the
// controller's state: the now-playing title, the timeline, the control panel (volume, gain and
// transport, drawn by its presenter), the playlist buttons, the status lines and, once the
// window has been shown, the costlier presentation (toolbar, ZUNO Mode, artwork, now playing).
// It only reads state and writes views; a label is written only when its text changes.

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVPlaylistPlaybackModePresentation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "library/MVPlaylist.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVPanelPresentation.h"

void MVMainWindowController::refreshInterface()
{
    refreshInterfaceAllowExpensivePresentationUpdates(m_hasPresentedMainWindow);
}

void MVMainWindowController::refreshInterfaceAllowExpensivePresentationUpdates(bool expensive)
{
    if (m_termination.isPreparing()) {
        return;
    }
    // Asked for in the middle of a change of the playlists (the player's reports of an unload
    // inside a delete, a table selection moved by removed rows): the one refresh after the
    // change shows it.
    if (m_workingSet.isTellingOrHoldingChanges()) {
        m_parts->refreshCoalescer->requestRefresh(false);
        return;
    }
    m_parts->refreshCoalescer->interfaceDidRefresh();
    const int64_t selectedIndex = m_parts->selection->selectedPlaylistIndex();
    const MVPlaylistPtr selected = m_workingSet.playlistAtIndex(selectedIndex);
    const MVPlaylistItemPtr item = m_playbackSession.playingItem();
    const std::optional<MVURL> url = m_player->currentURL();

    // The now-playing title: the item's, else what the player calls the file, else the title
    // primed at launch, else the playlist's name.
    std::string title = item ? MVTrackDisplayTitleForPlaylistItem(item) : std::string();
    if (title.empty() && url) {
        std::string raw
            = m_parts->playback->isTuningForkPlaybackLoaded() ? MVTuningForkDisplayName() : m_player->displayName();
        if (raw.empty() || MVMetadataStringLooksCorrupted(raw)) {
            raw = url->lastPathComponent();
        }
        title = MVTrackDisplayTitleForRawTitle(raw, url);
    }
    if (m_parts->audioIntake && !title.empty()) {
        m_parts->audioIntake->nowPlayingTitleDidResolve();
    } else if (m_parts->audioIntake) {
        title = m_parts->audioIntake->primedColdLaunchNowPlayingTitle().value_or(std::string());
    }
    if (title.empty()) {
        // The Temporary playlist's name is in the interface language of the moment.
        title = selected ? MVPlaylistDisplayName(*selected) : MVLocalizedPair("临时歌单", "Temporary Playlist");
    }
    m_resolvedNowPlayingTitle = title;
    m_parts->timeline->updateNowPlayingTitlePresentation(m_resolvedNowPlayingTitle);
    m_parts->trackList->refreshNowPlayingMark();

    emit nowPlayingTitleDidRefresh();
    m_parts->timeline->refreshPlaybackTimelineAllowPositionQuery(expensive, expensive);

    m_parts->controlPanel->refreshControlPanelAllowExpensivePresentationUpdates(
        mv_controlPanelPlaylistState(), expensive);

    const bool single = m_parts->listCoordinator->playlistSelectionCoordinator().selectionIndexes().size() == 1;
    const bool idle = !m_managedLibraryOperation.managedLibraryOperationInProgress;
    const bool editable = selected != nullptr && !selected->isTemporary() && single && idle;
    m_parts->sidebar->updateActionButtonsEnabled(idle, editable, selected != nullptr && single);

    refreshNowPlayingStatusPresentation();

    if (!expensive) {
        return;
    }
    if (m_parts->toolbar) {
        m_parts->toolbar->refreshToolbarButtons();
    }
    m_parts->artwork->setZunoModeEnabled(m_appearance.zunoModeEnabled);
    m_parts->artwork->refreshDisplayedArtwork();
    refreshNowPlayingInfo();
}

MVMainWindowControlPanelPlaylistState MVMainWindowController::mv_controlPanelPlaylistState() const
{
    return m_parts->transport->controlPanelPlaylistState();
}

void MVMainWindowController::refreshTimelinePresentation()
{
    m_parts->transport->refreshTimeline();
}

void MVMainWindowController::refreshNowPlayingStatusPresentation()
{
    m_parts->transport->refreshNowPlayingStatus();
}
