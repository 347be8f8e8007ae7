// The audio intake's wiring: the controller makes the intake presenter (with the library intake's
// parts) once the playlists are loaded, and the wiring answers what the intake asks of the window
// (the refreshes, the error sheets, the primed title, the managed operation's status, the tempo
// analysis a channel split stops).

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "platform/MVURL.h"

struct MVMainWindowController::Parts::AudioIntakeWiring final : Wiring, MVMainWindowAudioIntakeHost {
    explicit AudioIntakeWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    QWidget* audioIntakeWindow() const override { return m_controller.window(); }
    bool audioIntakeHasCompletedFullInterfaceAssembly() const override
    {
        return m_controller.m_hasCompletedFullInterfaceAssembly;
    }
    void audioIntakePerformAfterFullInterfaceAssembly(std::function<void()> block) override
    {
        m_controller.performAfterFullInterfaceAssembly(std::move(block));
    }
    void audioIntakeRefreshInterface(bool allowExpensive) override
    {
        if (allowExpensive) {
            m_controller.refreshInterface();
        } else {
            m_controller.refreshInterfaceAllowExpensivePresentationUpdates(false);
        }
    }
    void audioIntakeRefreshForPlaylistChangesNow() override { m_controller.refreshForPlaylistChangesNow(); }
    void audioIntakeShowError(const std::string& message) override { m_controller.showError(message); }
    void audioIntakeSetPendingErrorMessage(const std::string& message) override
    {
        m_controller.m_parts->errorSheets->setPendingErrorMessage(message);
        m_controller.m_parts->errorSheets->presentPendingErrorMessageIfPossible();
    }
    void audioIntakeDidPrimeNowPlayingTitle(const std::string& title) override
    {
        m_controller.m_resolvedNowPlayingTitle = title;
        m_controller.m_parts->timeline->updateNowPlayingTitlePresentation(m_controller.m_resolvedNowPlayingTitle);
    }
    void audioIntakeManagedOperationDidChange(bool inProgress, const std::optional<std::string>& statusText) override
    {
        MVMainWindowManagedLibraryOperationState& operation = m_controller.m_managedLibraryOperation;
        operation.managedLibraryOperationInProgress = inProgress;
        operation.managedLibraryStatusText = statusText;
        m_controller.refreshInterface();
    }
    void audioIntakeScheduleStoredMetadataRefresh() override
    {
        m_controller.m_parts->storedMetadata->scheduleRefresh(0);
    }
    void audioIntakeRevealInFileManager(const MVURL& url) override
    {
        // The folder itself is shown selected in its parent (FileManager1 ShowItems); nothing runs.
        m_controller.m_parts->commands->revealFileInFileManager(url);
    }
    void audioIntakeCancelTempoAnalysisForPlaylist(const MVPlaylist& playlist) override
    {
        MVMainWindowAnalysisPresenter& analysis = m_controller.analysisPresenter();
        if (analysis.bpmAnalysisRunningInPlaylist(playlist)) {
            analysis.cancelActiveBPMAnalysisTask();
        }
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureAudioIntakePresenter()
{
    Parts::AudioIntakeWiring& wiring = m_parts->addWiring(std::make_unique<Parts::AudioIntakeWiring>(*this));
    m_parts->audioIntake = std::make_unique<MVMainWindowAudioIntakePresenter>(wiring, m_termination, *m_core,
        *m_parts->selection, *m_parts->playback, *m_parts->trackList, *m_parts->sidebar, m_options.openPanelPresenter);
    m_parts->commands->setManagedLibraryCommands(m_parts->audioIntake->libraryIntake());
    m_parts->statusLineSources->setAudioIntake(m_parts->audioIntake.get());
    // The status line shows a long batch's progress (the control panel is made before).
    connect(m_parts->audioIntake.get(), &MVMainWindowAudioIntakePresenter::intakeProgressTextDidChange,
        m_parts->controlPanel.get(), &MVMainWindowControlPanelPresenter::refreshPlaybackStatusLabel);
}
