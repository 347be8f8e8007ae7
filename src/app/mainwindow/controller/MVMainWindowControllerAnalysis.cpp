// The controller's side of the analyses and the context menus: it makes the analysis and
// context menu presenters, answers the menus' questions from the window's parts (their wiring;
// the analyses read the window's state themselves) and connects their requests to the window's
// commands.

#include <QPointer>

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisWindowState.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

struct MVMainWindowController::Parts::AnalysisWiring final : MVMainWindowContextMenuPresenterHost {
    explicit AnalysisWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    MVPlaylistWorkingSet& workingSet() const { return m_controller.m_workingSet; }
    MVMainWindowSelectionPresenter& selectionPresenter() const { return *m_controller.m_parts->selection; }

    // ---- The context menus ----
    void contextMenuPresentPlaylist(int64_t row, const MVIndexSet& selection) override
    {
        selectionPresenter().applyProgrammaticPlaylistSelectionIndexes(selection, row);
        const MVPlaylistPtr playlist = workingSet().playlistAtIndex(row);
        const int64_t remembered = workingSet().storedSelectedTrackIndexForPlaylistAtIndex(row);
        const int64_t visibleRow = remembered == MVNotFound
            ? MVNotFound
            : workingSet().visibleRowForTrackItem(
                MVPlaylistWorkingSet::trackAtIndex(remembered, playlist.get()).get(), playlist.get());
        selectionPresenter().applyProgrammaticTrackSelectionRow(visibleRow, remembered, row);
        m_controller.m_parts->trackList->reloadTrackTable();
        m_controller.refreshInterfaceAllowExpensivePresentationUpdates(false);
    }
    bool contextMenuManagedLibraryOperationInProgress() const override
    {
        const MVMainWindowLibraryIntake* intake = libraryIntake();
        return m_controller.m_managedLibraryOperation.managedLibraryOperationInProgress
            || (intake != nullptr && intake->managedLibraryOperationInProgress());
    }
    std::string contextMenuChannelSplitTitle(int64_t trackIndex, int64_t playlistIndex) const override
    {
        MVMainWindowLibraryIntake* intake = libraryIntake();
        return intake != nullptr ? intake->ruvuVARContextMenuTitle(trackIndex, playlistIndex) : std::string();
    }

    // None until the intake is made with the playlists.
    MVMainWindowLibraryIntake* libraryIntake() const
    {
        return m_controller.m_parts->audioIntake ? m_controller.m_parts->audioIntake->libraryIntake() : nullptr;
    }

    MVMainWindowController& m_controller;
};

// The hosts first, so that they outlive both presenters; the menus, which use the analyses, go
// before them. The analyses read the window's state where it is kept; the menus ask the wiring.
// The analysis presenter provides its commands to the command presenter itself.
class MVMainWindowAnalysisParts {
public:
    MVMainWindowAnalysisParts(MVMainWindowController& controller, const bool& windowPresented,
        const MVListSelectionCoordinator& trackSelection)
        : hosts(controller)
        , windowState(windowPresented, trackSelection)
    {
    }

    MVMainWindowController::Parts::AnalysisWiring hosts;
    MVMainWindowAnalysisWindowState windowState;
    std::unique_ptr<MVMainWindowAnalysisPresenter> analysis;
    std::unique_ptr<MVMainWindowContextMenuPresenter> menus;
};

void MVMainWindowController::Parts::AnalysisPartsDeleter::operator()(MVMainWindowAnalysisParts* parts) const
{
    delete parts;
}

MVMainWindowAnalysisPresenter& MVMainWindowController::analysisPresenter()
{
    return *m_parts->analysis->analysis;
}

MVMainWindowContextMenuPresenter& MVMainWindowController::contextMenuPresenter()
{
    return *m_parts->analysis->menus;
}

void MVMainWindowController::mv_configureAnalysisPresenters()
{
    m_parts->analysis.reset(new MVMainWindowAnalysisParts(
        *this, m_hasPresentedMainWindow, m_parts->selection->trackSelectionCoordinator()));
    m_parts->analysis->analysis = std::make_unique<MVMainWindowAnalysisPresenter>(m_parts->analysis->windowState,
        m_termination, m_workingSet, *m_parts->selection, m_playbackSession, m_parts->trackList->trackFiles(), m_queues,
        *m_parts->errorSheets, *m_parts->hoverHelp, m_interfaceClock, m_chrome->window());
    MVMainWindowAnalysisPresenter* analysis = m_parts->analysis->analysis.get();
    // The analyses refresh their own row; the waveform shows the key results itself, and reads
    // them again with the rest of the now-playing status when the loudness display changes
    // (before the status line, which connects later).
    connect(analysis, &MVMainWindowAnalysisPresenter::keyResultsDidChange, m_parts->timeline.get(),
        &MVMainWindowTimelinePresenter::refreshWaveformKeyModulationMarkers);
    connect(analysis, &MVMainWindowAnalysisPresenter::loudnessDisplayDidChange, m_parts->timeline.get(),
        &MVMainWindowTimelinePresenter::refreshWaveformKeyModulationMarkers);
    // A row's activation that could not play leaves the analysis row on the selected track.
    connect(m_parts->playback.get(), &MVMainWindowPlaybackPresenter::immediatePlaybackDidFail, analysis,
        &MVMainWindowAnalysisPresenter::refreshSelectedTempoTrackContextPresentation);
    m_parts->commands->setAnalysisCommands(analysis);

    m_parts->analysis->menus = std::make_unique<MVMainWindowContextMenuPresenter>(m_parts->analysis->hosts,
        m_termination, m_workingSet, *m_parts->listCoordinator, *m_parts->selection, m_playbackSession, m_player,
        *analysis, *m_parts->subtitles);
    MVMainWindowContextMenuPresenter* menus = m_parts->analysis->menus.get();
    connect(menus, &MVMainWindowContextMenuPresenter::renamePlaylistRequested, this,
        [this] { m_parts->commands->showRenamePlaylistDialog(); });
    connect(menus, &MVMainWindowContextMenuPresenter::playlistDeletionRequested, this,
        [this] { m_parts->commands->confirmDeleteSelectedPlaylist(); });
    // The managed library's commands run as the menu bar's do (nothing before the library is in).
    connect(menus, &MVMainWindowContextMenuPresenter::managedStateToggleRequested, this,
        [this] { m_parts->commands->performMenuAction(MVMenuAction::ToggleSelectedPlaylistManagedState); });
    connect(menus, &MVMainWindowContextMenuPresenter::managedPlaylistFolderOpenRequested, this,
        [this] { m_parts->commands->performMenuAction(MVMenuAction::OpenSelectedManagedPlaylistFolder); });
    connect(menus, &MVMainWindowContextMenuPresenter::revealSelectedTrackRequested, this,
        [this] { m_parts->commands->openSelectedTrackInFinder(); });
    connect(menus, &MVMainWindowContextMenuPresenter::selectedTrackRemovalRequested, this,
        [this] { m_parts->commands->confirmRemoveSelectedTrackFromPlaylist(); });
    connect(menus, &MVMainWindowContextMenuPresenter::playSelectedTrackNextRequested, this,
        [this] { m_parts->commands->queueSelectedTrackAsNext(); });
    connect(menus, &MVMainWindowContextMenuPresenter::channelSplitToggleRequested, this, [this](QObject* sender) {
        if (m_termination.isPreparing() || !m_parts->audioIntake) {
            return;
        }
        int64_t playlistIndex = MVNotFound;
        int64_t row = MVNotFound;
        const MVPlaylistItemPtr item = analysisPresenter().resolvedTrackItemForAnalysisContext(
            MVMainWindowAnalysisPresenter::trackActionContextFromSender(sender), &playlistIndex, &row);
        if (item && row != MVNotFound) {
            m_parts->audioIntake->libraryIntake()->toggleRuvuVARExpansionForTrack(item, playlistIndex);
        }
    });
}
