// The controller's side of the audio intake: it makes the intake presenter (with the library
// intake's parts) once the playlists are loaded and answers what the intake asks of the window
// (the refreshes, the error sheets, the primed title, the managed operation's status, the tempo
// analysis a channel split stops).

#include "app/mainwindow/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowLibraryIntake.h"

void MVMainWindowController::mv_configureAudioIntakePresenter()
{
    m_audioIntake = std::make_unique<MVMainWindowAudioIntakePresenter>(static_cast<MVMainWindowAudioIntakeHost&>(*this),
        *m_core, *m_selection, *m_playback, *m_trackList, *m_sidebar, m_options.openPanelPresenter);
    m_commands->setManagedLibraryCommands(m_audioIntake->libraryIntake());
}

QWidget* MVMainWindowController::audioIntakeWindow() const
{
    return window();
}

void MVMainWindowController::audioIntakeRefreshInterface(bool allowExpensive)
{
    if (allowExpensive) {
        refreshInterface();
    } else {
        refreshInterfaceAllowExpensivePresentationUpdates(false);
    }
}

void MVMainWindowController::audioIntakeDidPrimeNowPlayingTitle(const std::string& title)
{
    m_resolvedNowPlayingTitle = title;
    m_timeline->updateNowPlayingTitlePresentation(m_resolvedNowPlayingTitle);
}

void MVMainWindowController::audioIntakeManagedOperationDidChange(
    bool inProgress, const std::optional<std::string>& statusText)
{
    m_managedLibraryOperation.managedLibraryOperationInProgress = inProgress;
    m_managedLibraryOperation.managedLibraryStatusText = statusText;
    refreshInterface();
}

void MVMainWindowController::audioIntakeScheduleStoredMetadataRefresh()
{
    m_storedMetadata->scheduleRefresh(0);
}

void MVMainWindowController::audioIntakeRevealInFileManager(const MVURL& url)
{
    // The folder itself is shown selected in its parent (FileManager1 ShowItems); nothing runs.
    m_commands->revealFileInFileManager(url);
}

void MVMainWindowController::audioIntakeCancelTempoAnalysisForPlaylistAtIndex(int64_t playlistIndex)
{
    MVMainWindowAnalysisPresenter& analysis = analysisPresenter();
    if (analysis.bpmAnalysisRunningInPlaylistAtIndex(playlistIndex)) {
        analysis.cancelActiveBPMAnalysisTask();
    }
}
