// The one refresh that brings the main window in line with the player, the playlists and the
// controller's state: the now-playing title, the timeline, the control panel (volume, gain and
// transport, drawn by its presenter), the playlist buttons, the status lines and, once the
// window has been shown, the costlier presentation (toolbar, ZUNO Mode, artwork, now playing).
// It only reads state and writes views; a label is written only when its text changes.

#include "app/MVMainWindowController.h"
#include "app/MVPlaylistPlaybackModePresentation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "library/MVTrackDisplayTitles.h"
#include "services/MVThemeManager.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVPanelPresentation.h"

namespace {

std::string text(const std::function<std::string()>& source)
{
    return source ? source() : std::string();
}

void setEnabled(QWidget* view, bool enabled)
{
    if (view != nullptr && view->isEnabled() != enabled) {
        view->setEnabled(enabled);
    }
}

} // namespace

void MVMainWindowController::refreshInterface()
{
    refreshInterfaceAllowExpensivePresentationUpdates(m_hasPresentedMainWindow);
}

void MVMainWindowController::refreshInterfaceAllowExpensivePresentationUpdates(bool expensive)
{
    if (m_preparingForTermination) {
        return;
    }
    ++m_interfaceRefreshCount;
    const int64_t selectedIndex = selectedPlaylistIndex();
    const MVPlaylistPtr selected = playlistAtIndex(selectedIndex);
    const MVPlaylistItemPtr item = currentPlaybackItem();
    const std::optional<MVURL> url = m_player->currentURL();

    // The now-playing title: the item's, else what the player calls the file, else the title
    // primed at launch, else the playlist's name.
    std::string title = item ? MVTrackDisplayTitleForPlaylistItem(item) : std::string();
    if (title.empty() && url) {
        const bool tuningFork
            = m_refreshHooks.currentPlaybackIsTuningFork && m_refreshHooks.currentPlaybackIsTuningFork();
        std::string raw = tuningFork ? MVTuningForkDisplayName() : m_player->displayName();
        if (raw.empty() || MVMetadataStringLooksCorrupted(raw)) {
            raw = url->lastPathComponent();
        }
        title = MVTrackDisplayTitleForRawTitle(raw, url);
    }
    if (!title.empty()) {
        m_primedTitle.reset();
    } else if (m_primedTitle && !m_primedTitle->empty()) {
        title = *m_primedTitle;
    }
    if (title.empty()) {
        title = selected ? selected->name() : MVLocalizedPair("临时歌单", "Temporary Playlist");
    }
    m_resolvedNowPlayingTitle = title;
    updateNowPlayingTitlePresentation();

    emit nowPlayingTitleDidRefresh();
    refreshPlaybackTimelineAllowPositionQuery(expensive, expensive);

    // The transport moves in the playing playlist, else in the selected one.
    int64_t navigationIndex = playlistIndexForCurrentPlayback();
    if (navigationIndex == MVNotFound) {
        navigationIndex = selectedIndex;
    }
    MVMainWindowControlPanelPlaylistState playlists;
    playlists.hasSelectedPlaylist = selected != nullptr;
    playlists.selectedPlaybackMode = selected ? int64_t(selected->playbackMode()) : 0;
    playlists.selectedPlaylistPlayable = playlistHasPlayableTracks(selected);
    playlists.navigationPlaylistPlayable = playlistHasPlayableTracks(playlistAtIndex(navigationIndex));
    m_controlPanel->refreshControlPanelAllowExpensivePresentationUpdates(playlists, expensive);

    const bool single = playlistSelectionCoordinator().selectionIndexes().size() == 1;
    const bool idle = !m_managedLibraryOperation.managedLibraryOperationInProgress;
    const bool editable = selected != nullptr && !selected->isTemporary() && single && idle;
    setEnabled(m_sidebarPanelViews.createPlaylistButton, idle);
    setEnabled(m_sidebarPanelViews.renamePlaylistButton, editable);
    setEnabled(m_sidebarPanelViews.deletePlaylistButton, editable);
    setEnabled(m_sidebarPanelViews.addTracksButton, selected != nullptr && single && idle);

    refreshNowPlayingStatusPresentation();

    if (!expensive) {
        return;
    }
    if (m_refreshHooks.refreshToolbarButtons) {
        m_refreshHooks.refreshToolbarButtons();
    }
    if (m_refreshHooks.setZunoModeEnabled) {
        m_refreshHooks.setZunoModeEnabled(m_appearance.zunoModeEnabled);
    }
    if (m_refreshHooks.refreshDisplayedArtwork) {
        m_refreshHooks.refreshDisplayedArtwork();
    }
    refreshNowPlayingInfo();
}

void MVMainWindowController::refreshNowPlayingStatusPresentation()
{
    if (m_refreshHooks.resolvedTempoStatusTextForSelectedPlaylist) {
        MVUpdateLabelTextIfNeeded(controlPanelViews().tempoStatusLabel,
            m_refreshHooks.resolvedTempoStatusTextForSelectedPlaylist(selectedPlaylist()));
    } else {
        MVUpdateLabelTextIfNeeded(controlPanelViews().tempoStatusLabel, std::string());
    }
    refreshWaveformKeyModulationMarkers();
    refreshPlaybackStatusLabel();
    if (m_refreshHooks.refreshBPMMeterButton) {
        m_refreshHooks.refreshBPMMeterButton();
    }
    refreshSelectedTempoTrackContextPresentation();
}

void MVMainWindowController::refreshPlaybackStatusLabel()
{
    ++m_statusRefreshCount;
    if (!m_statusLabel) {
        return;
    }
    const std::string hover = text(m_refreshHooks.activeHoverHelpText);
    if (!hover.empty()) {
        MVUpdateLabelTextIfNeeded(m_statusLabel, hover);
        return;
    }
    std::optional<std::string> status;
    if (m_refreshHooks.resolvedPlaybackStatusTextForSelectedPlaylist) {
        status = m_refreshHooks.resolvedPlaybackStatusTextForSelectedPlaylist(selectedPlaylist());
    }
    if (!status) {
        std::string message = m_player->statusMessage();
        if (message.empty() && m_suppressColdLaunchPlaybackStatusPlaceholder) {
            // The title primed at launch stands alone until the player says something.
            MVUpdateLabelTextIfNeeded(m_statusLabel, std::string());
            return;
        }
        status = message.empty() ? MVLocalizedPair("就绪。", "Ready.") : message;
    }
    MVUpdateLabelTextIfNeeded(m_statusLabel, mv_waveformLoadingStatusSuffix(*status));
}
